-- Helpers of the screens, loaded into both the main state and the level state: a window from
-- properties/gui.xml with its texts taken from the string table, and a widget of it by id.

screens = {}

local strings = ko.misc.g_StringTable.Instance()

-- A text "$" and an id becomes the string of that id; FormatString fills in numbers and names.
function screens.Text(id, ...)
    local text = strings.FormatByStringsID('$' .. id)
    if select('#', ...) > 0 then text = FormatString(text, ...) end
    return text
end

-- The string of a text "$" and an id; nil for any other text.
function screens.Localized(text)
    text = tostring(text)
    if string.sub(text, 1, 1) == '$' then return strings.FormatByStringsID(text) end
end
local Localized = screens.Localized

-- Every label and button below the widget whose text is a string id shows that string.
function screens.Localize(widget)
    for _, class in ipairs({'ko.gui.CLabelWidget', 'ko.gui.CButtonWidget'}) do
        local typed = __cast(widget, class)
        local text = typed and Localized(typed.GetText())
        if text then typed.SetText(text) end
    end
    local children = widget.GetWidgets()
    while not children.IsEnd() do
        screens.Localize(children.Get().get())
        children.Next()
    end
end

function screens.Load(id)
    local settings = ko.core.g_Application.GetSettings()
    local window = ko.gui.CWindow()
    window.Load(settings.GetChildByAttribute('window', 'id', id, true), settings.GetChild('GUITemplates', true))
    screens.Localize(window)
    return window
end

function screens.Widget(parent, id, class)
    local held = parent.GetWidget(id, true)
    return held and __cast(held.get(), class)
end

-- Opens the window over the given one; it closes itself with screens.Close.
function screens.Open(parent, id)
    local window = screens.Load(id)
    parent.AddChildWindow(ko.gui.CBaseWindowPtrT(window))
    return window
end

-- Marked dead, the window leaves at its parent's next update, never inside its own handlers.
function screens.Close(window)
    window.AddFlags(ko.gui.CBaseWidget.FlagDead)
end

-- Whether a dialog is open over the window: keys and letters are its own then.
function screens.HasDialog(window)
    local child = window.GetChildWindow()
    return child ~= nil and child.get() ~= nil
end

-- The first shown button of the ids (one id, or a list of them).
function screens.ShownButton(window, ids)
    if type(ids) ~= 'table' then ids = {ids} end
    for _, id in ipairs(ids) do
        local held = window.GetWidget(id, true)
        local button = held and held.get()
        if button and math.floor(button.GetFlags() / ko.gui.CBaseWidget.FlagHidden) % 2 == 0 then return button end
    end
end

local LIST_STEPS = {[ko.gui.KO_UP] = -1, [ko.gui.KO_DOWN] = 1}

-- Up and Down choose the row above or below the chosen one in the list, as a click on it does (reported
-- as "line_selected"), and stop at the ends; with none chosen either chooses the first. False for other
-- keys.
function screens.StepList(list, key)
    local step = LIST_STEPS[key]
    if not step or not list then return false end
    local count = list.EnumLines()
    if count == 0 then return true end
    local line = list.GetSelectedLine()
    local target = 0
    if line >= 0 and line < count then target = math.max(0, math.min(count - 1, line + step)) end
    if target ~= line then list.SelectLine(target, true) end
    return true
end

-- In the screen's window (with no dialog over it) Escape presses the button escape, as its Close or Cancel,
-- and Enter the default button enter (an id, or ids of which the shown one counts); Up and Down move in
-- the list of the id list, if given; other keys go their usual way.
function screens.KeysPress(screen, escape, enter, list)
    function screen.OnKeyDown(window, key, modifiers, data, broadcast)
        if screens.HasDialog(window) then return window.SuperOnKeyDown(key, modifiers, data, broadcast) end
        local ids = ({[ko.gui.KO_ESC] = escape, [ko.gui.KO_RETURN] = enter})[key]
        if ids then
            local button = screens.ShownButton(window, ids)
            if button then screen.OnChildAction(window, 'pressed', button) end
            return true
        end
        if list and screens.StepList(screens.Widget(window, list, 'ko.gui.CListWidget'), key) then return true end
        return window.SuperOnKeyDown(key, modifiers, data, broadcast)
    end
end

-- Four corners {x, y}, in turn round the edge, as the renderer's four-cornered polygon.
function screens.Quad(corners)
    local poly = ko.misc.Poly4()
    for i, corner in ipairs(corners) do
        local point = poly.Point(i - 1)
        point.X, point.Y = corner[1], corner[2]
    end
    return poly
end

-- A rectangle as the renderer's four-cornered polygon.
function screens.Poly(left, top, right, bottom)
    return screens.Quad({{left, top}, {right, top}, {right, bottom}, {left, bottom}})
end

-- A rim of the given width around a rectangle (left, top, right, bottom), outside it.
function screens.DrawRim(renderer, left, top, right, bottom, width, color)
    for _, side in ipairs({{left - width, top - width, right + width, top},
                           {left - width, bottom, right + width, bottom + width},
                           {left - width, top, left, bottom}, {right, top, right + width, bottom}}) do
        renderer.RenderFilledPoly4(screens.Poly(side[1], side[2], side[3], side[4]), color)
    end
end

-- The row of a list under the pointer shows it: a Lua widget with this table, laid over the list (its id
-- is the list's id and "_hover"), draws a rim around the row the list colours as under the pointer. The
-- rows lie one line height apart from the list's top inset, across the list's whole width.
list_hover = {}

function list_hover.__CreateInstance() return '' end

local HOVER_RIM = ko.graphics.Color(240, 196, 110, 255)

function list_hover.DoDraw(widget, renderer)
    local parent = widget.GetParentWidget()
    local id = string.gsub(tostring(widget.GetId()), '_hover$', '')
    local list = parent and screens.Widget(parent, id, 'ko.gui.CListWidget')
    local window = parent and __cast(parent, 'ko.gui.CBaseWindow')
    if not list or (window and screens.HasDialog(window)) then return false end
    local pointer, at, size = ko.gui.g_Cursor.Instance().GetPosition(), list.GetAbsPos(true), list.GetSize()
    local x, y = pointer.X - at.X, pointer.Y - at.Y
    local insets = list.GetInsets()
    local line = list.CalcHeightToFitLines(1) - list.CalcHeightToFitLines(0)
    if line <= 0 or x < 0 or x >= size.X or y < insets.Top then return false end
    local row = math.floor((y - insets.Top) / line)
    local top = insets.Top + row * line
    -- Only a row there is, wholly inside the list's frame.
    if row >= list.EnumLines() or top + line > size.Y - insets.Bottom then return false end
    screens.DrawRim(renderer, insets.Left + 2, top + 2, size.X - insets.Right - 2, top + line - 2, 2, HOVER_RIM)
    return false
end

-- A dialog's panel picture lets a little of what lies behind show through: the dialogs draw an opaque
-- fill inside the panel's rim first (their tables' DoDraw, which runs before the window draws).
local FILL = ko.graphics.Color(40, 26, 17, 255)
local RIM = 10

function screens.DrawBacking(window, renderer)
    local size = window.GetSize()
    renderer.RenderFilledPoly4(screens.Poly(RIM, RIM, size.X - RIM, size.Y - RIM), FILL)
end

-- Set last: a file cut short still runs what it has, and main.lua tells it from a whole one by this.
screens.loaded = true
