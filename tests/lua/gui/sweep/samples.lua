-- Objects of every class of ko.gui for the sweep: widgets in a window that is not the main one, nodes of
-- their own trees, bars of a loaded time line, and pointer classes that are empty every other time.
local gui = ko.gui
local font = ko.core.g_Application.GetFontManager().GetItem('blocks')
local function image(name) return ko.graphics.CImage(name) end
local templates = harness.Xml([[<GUITemplates>
  <tree_template id='plain' font='blocks' offset='20' check_texture='expander' background='back'/>
  <button_template id='close' image='strip'/>
  <scroll_template id='v' thumb_image='strip' back_image='vtrack' top_image='strip' bottom_image='strip'/>
  <scroll_template id='h' vertical='false' thumb_image='strip' back_image='htrack' top_image='strip'
    bottom_image='strip'/>
</GUITemplates>]])
local timeLineXml = harness.Xml([[<window>
  <toolbar_widget id='toolbar' width='50' height='20'/>
  <time_line_widget id='tl' width='500' height='200' length='6' frames_per_second='10' step_line='5'
   keypoint_image='kp' anim_image_normal='anim' anim_image_assigned='anim_as' anim_bar_image='bar'
   back_image='back' scale_bar_image='scale' thumb_image='tl_thumb'>
  <named_object name='vertical_scroll'><scroll scroll_template='v'/></named_object>
  <named_object name='horizontal_scroll'><scroll scroll_template='h'/></named_object>
  <button_widget id='button_close' abs_pos='true' button_template='close'/>
  <label_widget id='panel_labels' abs_pos='true'/>
  <label_widget id='panel_main' abs_pos='true' x='80'>
    <label_widget id='panel_scale' abs_pos='true' height='30'/>
    <label_widget id='panel_animations' abs_pos='true'/>
  </label_widget>
  <label_widget id='panel_animation_bar' abs_pos='true' height='20'/>
  </time_line_widget></window>]])

-- A window of its own, never the main one, holding every sample widget.
local elsewhere = gui.CWindowPtrT(gui.CWindow())
elsewhere.Load(timeLineXml, templates)
local function placed(w)
    elsewhere.AddWidget(gui.CWidgetPtrT(w))
    return w
end
local function timeLine() return __cast(elsewhere.GetWidget('tl').get(), 'ko.gui.CTimeLineWidget') end
local function bar()
    local b = timeLine().AddAnimationBar('bar', 0)
    b.InsertKeyPoint(5, false, 0)
    b.InsertKeyPoint(15, true, 0)
    return b
end
local function tree()
    local t = placed(gui.CTreeWidget())
    t.Load(harness.Xml("<tree_widget tree_template='plain'/>"), templates)
    return t
end
local function node()
    local n = tree().AddNode(image('icon'), 'node', 0, 0)
    n.RaiseFlag(gui.CTreeWidget.CNode.FlagGroup)
    return n
end
-- Every other call gives an empty pointer.
local flip = {}
local function pointer(class, make)
    return function()
        flip[class] = not flip[class]
        if flip[class] then return gui[class](nil) end
        return gui[class](make())
    end
end
local function editor(class, make)
    return function()
        flip[class] = not flip[class]
        if flip[class] then return gui.CTimeLineWidget[class](nil) end
        return gui.CTimeLineWidget[class](make())
    end
end

local makers = {
    CCursor = function() return gui.g_Cursor.Instance() end,
    CWidgetManager = function() return ko.core.g_Application.GetWidgetManager() end,
    CPositionChangeEffect = function() return gui.CPositionChangeEffect(ko.misc.FloatVector(1, 1), 10, 1, nil) end,
    CColorChangeEffect = function() return gui.CColorChangeEffect(ko.graphics.Color(), 10, 1, nil) end,
    CBaseWidget = function() return placed(gui.CWidget('base', 0, 0)) end,
    CWidget = function() return placed(gui.CWidget('widget', 0, 0)) end,
    CBaseWindow = function() return gui.CBaseWindow('window') end,
    CWindow = function() return gui.CWindow() end,
    WidgetIteratorT = function() return elsewhere.GetWidgets() end,
    ConstWidgetIteratorT = function() return __const(gui.CWidgetPtrT(gui.CWidget('c', 0, 0))).GetWidgets() end,
    CImageWidget = function() return placed(gui.CImageWidget('icon', 'image', 0, 0)) end,
    CLabelWidget = function() return placed(gui.CLabelWidget(font, 'label', 'label', 0, 0)) end,
    CClipWidget = function() return placed(gui.CClipWidget('clip', 0, 0)) end,
    CButtonWidget = function()
        return placed(gui.CButtonWidget(image('strip'), gui.CLabelWidgetPtrT(nil), 'button', 0, 0))
    end,
    CCheckboxWidget = function()
        return placed(gui.CCheckboxWidget(image('box'), image('mark'), font, 'check', 'checkbox', 0, 0))
    end,
    CComboBoxWidget = function() return placed(gui.CComboBoxWidget('combo', 0, 0)) end,
    CEditWidget = function()
        return placed(gui.CEditWidget(image('box'), image('icon'), 'text', font, gui.FloatInsets(), 'edit', 0, 0))
    end,
    CListWidget = function()
        local l = placed(gui.CListWidget(image('back'), gui.CScrollWidgetPtrT(nil), font, 'list', 0, 0))
        l.AddLine('one')
        return l
    end,
    CScrollWidget = function()
        return placed(gui.CScrollWidget(image('vtrack'), image('strip'), image('strip'), image('strip'), true,
            'scroll', 0, 0))
    end,
    CSliderWidget = function() return placed(gui.CSliderWidget(image('vtrack'), image('icon'), 'slider', 0, 0)) end,
    CTableWidget = function()
        local t = placed(gui.CTableWidget('table', 0, 0))
        t.LoadRow(harness.Xml("<row><cell width='10' height='10'/></row>"), templates)
        return t
    end,
    CTabWidget = function() return placed(gui.CTabWidget('tabs', 0, 0)) end,
    CFlashWidget = function() return placed(gui.CFlashWidget('movie.swf', 8, 8, '', 'flash', 0, 0)) end,
    CRadioButtonGroupWidget = function() return placed(gui.CRadioButtonGroupWidget('', '', font, 'radio', 0, 0)) end,
    CToolbarWidget = function() return __cast(elsewhere.GetWidget('toolbar').get(), 'ko.gui.CToolbarWidget') end,
    CLuaWidget = function() return placed(gui.CLuaWidget('lua', 0, 0)) end,
    CTreeWidget = tree,
    CNode = node,
    SelectedNodesT = function() return gui.CTreeWidget.SelectedNodesT(2, node()) end,
    CTransformationWidget = function() return placed(gui.CTransformationWidget('gizmo')) end,
    CTimeLineWidget = timeLine,
    CAnimationBarWidget = bar,
    CKeyPointWidget = function() return bar().GetKeyPointByFrame(5) end,
    CAnimationWidget = function()
        local it = bar().GetAnimations()
        return it.Get().get()
    end,
    KeyPointIteratorT = function() return bar().GetKeyPoints() end,
    ConstKeyPointIteratorT = function() return __const(bar()).GetKeyPoints() end,
    AnimationIteratorT = function() return bar().GetAnimations() end,
    ConstAnimationIteratorT = function() return __const(bar()).GetAnimations() end,
    AnimationBarIteratorT = function() bar() return timeLine().GetAnimationBars() end,
    ConstAnimationBarIteratorT = function() bar() return __const(timeLine()).GetAnimationBars() end,
    CLua = function() return ko.lua.CLua.GetLua('main') end,
    CSettingsGroup = function() return ko.core.CSettingsGroup('sample') end,
}
for _, class in ipairs({ 'CEffect', 'CPositionChangeEffect', 'CColorChangeEffect', 'CBaseWidget', 'CWidget',
    'CBaseWindow', 'CWindow', 'CImageWidget', 'CLabelWidget', 'CClipWidget', 'CButtonWidget', 'CCheckboxWidget',
    'CComboBoxWidget', 'CEditWidget', 'CListWidget', 'CScrollWidget', 'CSliderWidget', 'CTableWidget',
    'CTabWidget', 'CRadioButtonGroupWidget', 'CProgressBarWidget', 'CToolTipHelperWidget', 'CTreeWidget' }) do
    local make = makers[class] or function() return gui[class]() end
    makers[class .. 'PtrT'] = pointer(class .. 'PtrT', make)
end
local function selection() return gui.CTreeWidget.SelectedNodesT(2, node()) end
makers['CTreeWidget.SelectedNodesT.iterator'] = function() return selection().begin() end
makers['CTreeWidget.SelectedNodesT.const_iterator'] = function() return __const(selection()).begin() end
makers['CTreeWidget.SelectedNodesT.reverse_iterator'] = function() return selection().rbegin() end
makers['CTreeWidget.SelectedNodesT.const_reverse_iterator'] = function() return __const(selection()).rbegin() end
makers.CAnimationBarWidgetPtrT = editor('CAnimationBarWidgetPtrT', bar)
makers.CKeyPointWidgetPtrT = editor('CKeyPointWidgetPtrT', makers.CKeyPointWidget)
makers.CAnimationWidgetPtrT = editor('CAnimationWidgetPtrT', makers.CAnimationWidget)
return makers
