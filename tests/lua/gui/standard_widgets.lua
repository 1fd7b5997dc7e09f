-- The standard widgets on the harness: a window built from XML and templates as the main window, a
-- modal dialog that a click ends, every widget kind made by its constructor, and the state scripts read
-- after real clicks and typing.
local gui = ko.gui
local app = ko.core.g_Application
local font = app.GetFontManager().GetItem('blocks')
local function image(name) return ko.graphics.CImage(name) end
local function text(w) return w.c_str() end
local function collect() collectgarbage() collectgarbage() end

local templates = harness.Xml([[<GUITemplates>
  <window_template id='w' background='back'/>
  <button_template id='plain' image='strip'/>
  <label_template id='caption' font='blocks'/>
  <edit_template id='plain' font='blocks' cursor_image='icon' back_image='box'>
    <named_object name='insets'><insets left='2' top='2' right='2' bottom='2'/></named_object>
  </edit_template>
  <scroll_template id='bar' thumb_image='strip' back_image='vtrack' top_image='strip' bottom_image='strip'/>
  <list_template id='plain' font='blocks' background='back' scroll_template='bar'/>
  <combobox_template id='combo' button_template='plain' label_template='caption' list_template='plain'
    back_image='box'/>
  <checkbox_template id='radio' box_image='box' check_image='mark' font='blocks'/>
  <tab_template id='top' button_template='plain' back_image='back'/>
</GUITemplates>]])

local main = gui.CWindow()
main.Load(harness.Xml([[<window id='main' window_template='w' x='0' y='0' width='1024' height='768'>
  <button_widget id='ok' button_template='plain' x='10' y='10' width='40' height='20'/>
  <edit_widget id='name' edit_template='plain' x='100' y='10' width='200' height='24'/>
  <combobox_widget id='combo' combobox_template='combo' x='400' y='10' width='100'>
    <named_object name='strings'><strings><string text='red'/><string text='green'/>
      <string text='blue'/></strings></named_object>
  </combobox_widget>
  <radio_group_widget id='radio' checkbox_template='radio' x='600' y='10'>
    <buttons><b caption='one'/><b caption='two'/><b caption='three'/></buttons>
  </radio_group_widget>
  <tab_widget id='tabs' tab_template='top' x='10' y='300'>
    <named_object name='tabs'><tabs><tab caption='A' id='first'/><tab caption='B' id='second'/></tabs>
    </named_object>
  </tab_widget>
</window>]]), templates)
check_eq(main.GetId().c_str(), 'main')
app.SetMainWindow(gui.CBaseWindowPtrT(main))
harness.Frame()
check(app.GetMainWindow().get() ~= nil)

-- Widgets found in the loaded window come as CWidgetPtrT; casts give their own classes.
local ok = __cast(main.GetWidget('ok').get(), 'ko.gui.CButtonWidget')
check(ok ~= nil)
check_eq(ok.GetButtonState(), gui.CButtonWidget.StateNormal)
-- The button's state after real input, read both ways.
harness.Move(20, 15)
harness.Frame()
check_eq(ok.GetButtonState(), gui.CButtonWidget.StateOver)
harness.Press(20, 15)
harness.Frame()
check_eq(ok.GetButtonState(), gui.CButtonWidget.StatePressed)
check_eq(ok.GetButtonStateInt(), ok.GetButtonState())
harness.Release(20, 15)
harness.Frame()
check_eq(ok.GetButtonStateInt(), ok.GetButtonState())
ok.DisableButton(true)
check_eq(ok.GetButtonState(), gui.CButtonWidget.StateDisabled)
check_eq(ok.GetButtonStateInt(), 3)
ok.DisableButton(false)

-- Typing into the edit field. The text is a copy: one taken before keeps what it was.
local name = __cast(main.GetWidget('name').get(), 'ko.gui.CEditWidget')
local typed = name.GetText()
check_eq(text(typed), '')
harness.Click(150, 20)
harness.Char('abc')
harness.Frame()
check_eq(text(name.GetText()), 'abc')
check_eq(text(typed), '')
harness.Key(8) -- backspace
harness.Frame()
check_eq(text(name.GetText()), 'ab')
name.SetMaxChars(3)
harness.Char('xyz')
harness.Frame()
check_eq(text(name.GetText()), 'abx')

-- Selections: combo box, radio group, tabs.
local combo = __cast(main.GetWidget('combo').get(), 'ko.gui.CComboBoxWidget')
check_eq(combo.EnumLines(), 3)
check_eq(combo.GetSelectedLine(), 0) -- a loaded combo box shows its first line
combo.SelectLine(1, false)
check_eq(combo.GetSelectedLine(), 1)
check_eq(text(combo.GetLine(1)), 'green')
check_eq(combo.FindLine('blue'), 2)
check_eq(combo.FindLine('none'), 4294967295)
combo.SetLine(0, 'crimson')
check_eq(text(combo.GetLine(0)), 'crimson')
combo.RemoveLine(0)
check_eq(combo.EnumLines(), 2)
check_eq(text(combo.GetLine(7)), '')

local radio = __cast(main.GetWidget('radio').get(), 'ko.gui.CRadioButtonGroupWidget')
check_eq(radio.GetChecked(), -1)
radio.Check(2)
check_eq(radio.GetChecked(), 2)
radio.Check(9) -- past the last button: none checked
check_eq(radio.GetChecked(), -1)
radio.Check(-5) -- refused
check_eq(radio.GetChecked(), -1)

local tabs = __cast(main.GetWidget('tabs').get(), 'ko.gui.CTabWidget')
check_eq(tabs.EnumPanels(), 2)
tabs.SelectPanel(1)
check_eq(tabs.GetSelectedPanel(), 1)
check_eq(tabs.GetPanelContent(1).GetId().c_str(), 'second')
check_eq(tabs.GetPanelContent('first').GetId().c_str(), 'first')
check(tabs.GetPanelContent(5) == nil)
check(tabs.GetPanelContent('none') == nil)
-- A panel's content outlives its tab widget while a script holds it.
local panel = tabs.GetPanelContent(0)
main.RemoveWidget(tabs)
tabs = nil
harness.Frame()
collect()
check_eq(panel.GetId().c_str(), 'first')
panel = nil

-- A modal dialog that a click ends: its button's press reaches a Lua widget that ends it.
local dialog = gui.CWindow()
dialog.SetOffset(300, 300)
dialog.SetSize(200, 100)
local closer = gui.CLuaWidget('closer', 0, 0)
closer.SetSize(200, 100)
closer.SetLua('main')
closer_handlers = {}
function closer_handlers.__CreateInstance() return 'closer_handlers' end
function closer_handlers.OnMouseUp(w, pos, button, modifiers, broadcast)
    if broadcast then return false end
    dialog.EndModal(7)
    return true
end
closer.SetOverloadTable('closer_handlers')
dialog.AddWidget(gui.CWidgetPtrT(closer))
harness.Click(350, 350)
check_eq(main.DoModal(gui.CBaseWindowPtrT(dialog)), 7)
harness.Frame()
check(main.GetChildWindow().get() == nil)
closer_handlers = nil

-- Each kind made by its constructor, in a plain parent.
local box = gui.CWidget('box', 0, 0)
main.AddWidget(gui.CWidgetPtrT(box))

local picture = gui.CImageWidget('icon', 'picture', 0, 0)
check_eq(picture.GetImage().GetTextureSize().X, 8)
picture.SetImage(image('box'))
check_eq(picture.GetImage().GetTextureSize().X, 16)
picture.SetStretchType(gui.CImageWidget.StretchNo)
check_eq(picture.GetStretchType(), 3)
local byImage = gui.CImageWidget(image('back'), 'byImage', 0, 0)
check_eq(byImage.GetImage().GetTextureSize().Y, 48)
check_eq(__const(gui.CImageWidget(image('back'), 'const', 0, 0)).GetImage().GetTextureSize().Y, 48)

local label = gui.CLabelWidget(font, 'caption', 'label', 0, 0)
label.SetText('changed')
check_eq(text(label.GetText()), 'changed')
label.SetJustifications(gui.JustifyRight, gui.JustifyBottom)
label.SetFontScale(2)
label.ResizeToFitText(true)
check(label.GetSize().X > 0)
label.SetWordBreak(true)

local clip = gui.CClipWidget('clip', 0, 0)
check(clip.GetClip() ~= nil)

local button = gui.CButtonWidget(image('strip'), gui.CLabelWidgetPtrT(gui.CLabelWidget()), 'button', 0, 0)
button.SetText('press')
check_eq(text(button.GetText()), 'press')
button.SetLabelColor(gui.CButtonWidget.StatePressed, ko.graphics.Color(1, 2, 3, 4))

local checkbox = gui.CCheckboxWidget(image('box'), image('mark'), font, 'check', 'checkbox', 0, 0)
check(not checkbox.IsChecked())
checkbox.Check(true, false)
check(checkbox.IsChecked())
checkbox.SetUnspecifiedState()
check(not checkbox.IsChecked())

local plainCombo = gui.CComboBoxWidget('combo2', 0, 0)
plainCombo.AddLine('x')
check_eq(plainCombo.GetSelectedLine(), -1)

local edit = gui.CEditWidget(image('box'), image('icon'), 'start', font, gui.FloatInsets(1, 1, 1, 1), 'edit',
    0, 0)
check_eq(text(edit.GetText()), 'start')
edit.SelectText(1, 3)
edit.SetEditColors(2, ko.graphics.Color(0, 0, 255, 255))
edit.SetTextJustification(gui.JustifyCenterH)

local scroll = gui.CScrollWidget(image('vtrack'), image('strip'), image('strip'), image('strip'), true, 'scroll',
    0, 0)
scroll.SetMaxValue(100)
scroll.SetPageSize(10)
scroll.SetValue(95)
check_eq(scroll.GetValue(), 90)
check_eq(scroll.GetMaxValue(), 100)
check_eq(scroll.GetPageSize(), 10)
scroll.SetButtonValue(5)

local list = gui.CListWidget(image('back'), gui.CScrollWidgetPtrT(scroll), font, 'list', 0, 0)
list.AddLine('first')
list.AddLine('second')
check_eq(list.EnumLines(), 2)
list.SelectLine(1, false)
check_eq(list.GetSelectedLine(), 1)
check_eq(text(list.GetLine(0)), 'first')
check(list.CalcHeightToFitLines(2) > 0)
list.SetListColors(gui.CListWidget.ListColorSelection, ko.graphics.Color(255, 0, 0, 255))
list.SetListColors(99, ko.graphics.Color(255, 0, 0, 255))

local slider = gui.CSliderWidget(image('vtrack'), image('icon'), 'slider', 0, 0)
slider.SetValue(0.25, false)
check_eq(slider.GetValue(), 0.25)
slider.SetValue(7, false)
check_eq(slider.GetValue(), 1)

local table = gui.CTableWidget('table', 0, 0)
table.LoadRow(harness.Xml("<row><cell width='10' height='10'/><cell width='20' height='10'/></row>"),
    harness.Xml('<GUITemplates/>'))
table.LoadRow(harness.Xml("<row><cell width='10' height='10'/><cell width='20' height='10'/></row>"),
    harness.Xml('<GUITemplates/>'))
table.FitCells()
check_eq(table.GetCellsCount().X, 2)
check_eq(table.GetCellsCount().Y, 2)
table.SelectRow(1)
check(table.GetCell(1, 1) ~= nil)
check(table.GetCell(5, 5) == nil)
check(table.GetCell(-1, 0) == nil)
-- A cell held past ClearTable stays whole.
local cell = table.GetCell(0, 0)
table.ClearTable()
collect()
check_eq(table.GetCellsCount().Y, 0)
check(cell.GetParentWidget() == nil)
cell = nil

local ownTabs = gui.CTabWidget('tabs2', 0, 0)
check_eq(ownTabs.EnumPanels(), 0)
ownTabs.SelectPanel(0)
check_eq(ownTabs.GetSelectedPanel(), -1)

-- The Flash widget works without a control: the movie's calls answer nothing.
local flash = gui.CFlashWidget('movie.swf', 64, 32, '', 'flash', 0, 0)
check_eq(flash.GetSize().X, 64)
flash.LoadMovie('other.swf', 16, 8, '')
local movie = flash.GetFlash()
movie.Play()
check_eq(text(movie.GetVariable('x')), '')

local ownRadio = gui.CRadioButtonGroupWidget('a', 'b', font, 'radio2', 0, 0)
check_eq(ownRadio.GetChecked(), -1)

local progress = gui.CProgressBarWidget()
check_eq(progress.GetId().c_str(), '')
progress.SetImages(image('box'), image('mark'))
progress.SetValue(0.5)
local named = gui.CProgressBarWidget('progress', 0, 0)
check_eq(named.GetId().c_str(), 'progress')

-- The toolbar has no constructor.
check(not pcall(gui.CToolbarWidget))

local helper = gui.CToolTipHelperWidget()
helper.StopShowToolTip()

for _, w in ipairs({ picture, byImage, label, clip, button, checkbox, plainCombo, edit, scroll, list, slider,
    table, ownTabs, flash, ownRadio, progress, named, helper }) do
    box.AddWidget(gui.CWidgetPtrT(w))
end
harness.Frame()
box.RemoveAllWidgets()
harness.Frame()
collect()
-- The views taken before stay valid after their widgets left the tree and the collector ran.
check_eq(picture.GetImage().GetTextureSize().X, 16)
check_eq(text(label.GetText()), 'changed')
check(movie ~= nil)
app.SetMainWindow(gui.CBaseWindowPtrT(nil))
harness.Frame()
collect()
check_eq(text(typed), '')
