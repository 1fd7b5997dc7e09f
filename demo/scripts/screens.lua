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

-- The window of the id from properties/gui.xml. One the data lacks is an error said where the script
-- opens it (level: the opener's call, as error counts it), naming the file that should hold it: an empty
-- window in its place would leave the player a screen without a way on, and no word of why.
local function LoadWindow(id, level)
    local settings = ko.core.g_Application.GetSettings()
    local element = settings.GetChildByAttributeRef('window', 'id', id, true)
    if not element then error('properties/gui.xml has no window "' .. tostring(id) .. '"', level + 1) end
    local window = ko.gui.CWindow()
    window.Load(element, settings.GetChild('GUITemplates', true))
    screens.Localize(window)
    return window
end

function screens.Load(id)
    local window = LoadWindow(id, 2)
    return window
end

function screens.Widget(parent, id, class)
    local held = parent.GetWidget(id, true)
    return held and __cast(held.get(), class)
end

-- Opens the window over the given one; it closes itself with screens.Close.
function screens.Open(parent, id)
    local window = LoadWindow(id, 2)
    screens.ResetHighlight(id)
    parent.AddChildWindow(ko.gui.CBaseWindowPtrT(window))
    return window
end

-- Marked dead, the window leaves at its parent's next update, never inside its own handlers. The pointer
-- that moved over it has not moved over the parent: the parent's highlight stays with the keys.
function screens.Close(window)
    window.AddFlags(ko.gui.CBaseWidget.FlagDead)
    local parent = window.GetParentWindow()
    if parent then screens.KeysLead(parent) end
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

-- ---- the keyboard highlight ---------------------------------------------------------------------------

-- One highlight over a window's buttons, which the keys and the pointer share (the last used leads): Up and
-- Down move it, stopping at the ends (unless a list of the window takes them), Tab too, round from the last
-- to the first (with Shift the other way), and Enter presses the highlighted button as a click does. A rim
-- around the button shows it (the table key_highlight below). While the pointer leads, the button under it
-- is the highlight, and off the buttons the highlight is where the keys left it; the keys move it on from
-- where it is shown and take the hover look from every other button, so one button is highlighted at a
-- time. The pointer leads once it moves over the window; a pointer that has not, since the window opened,
-- since a dialog over it closed or since the keys last moved the highlight, leads nothing: however it
-- rests, Enter presses the button the highlight starts on.
local highlights = {} -- by window id: what screens.Highlight was given, and where the highlight is

local OVER = ko.gui.CButtonWidget.StateOver
local AWAY = ko.misc.IntVector(-30000, -30000) -- a point no button holds
local STEPS = {[ko.gui.KO_UP] = -1, [ko.gui.KO_DOWN] = 1}

local function AsButton(widget) return widget and __cast(widget, 'ko.gui.CButtonWidget') end

local function Config(window) return window and highlights[tostring(window.GetId())] end

local function Pointer()
    local p = ko.gui.g_Cursor.Instance().GetPosition()
    return p.X, p.Y
end

-- The keys lead from here: until the pointer moves, its resting place says nothing.
local function Rest(config)
    config.rest_x, config.rest_y = Pointer()
    config.hover = nil
end

-- The window's shown buttons of the highlight in order, and the place of the highlighted one among them:
-- the one under the leading pointer, else the keys' one, else the one it starts on.
local function Buttons(window, config)
    local default = config.first
    if type(default) == 'function' then default = default(window) end
    local buttons, hover, at, first = {}, nil, nil, nil
    for _, ids in ipairs(config.buttons) do
        local button = AsButton(screens.ShownButton(window, ids))
        if button then
            buttons[#buttons + 1] = button
            local id = tostring(button.GetId())
            if id == config.hover then hover = #buttons end
            if id == config.at then at = #buttons end
            if id == default then first = #buttons end
        end
    end
    return buttons, hover or at or first or 1
end

-- The hover look leaves every button but the highlighted one.
local function Unhover(buttons, at)
    for i, button in ipairs(buttons) do
        if i ~= at and button.GetButtonState() == OVER then button.OnMouseMove(AWAY, 0, true) end
    end
end

-- The window of the id gets a highlight. keys: buttons (their ids in order; an entry may be a list of ids
-- of which the shown one counts), first (the button it starts on: an id, or a function of the window that
-- gives one; else the first shown), escape (the button Escape presses), list (the id of a list that takes
-- Up and Down).
function screens.Highlight(id, keys)
    highlights[id] = keys
end

-- The highlight goes back to where it starts, and the pointer's resting place leads nothing.
function screens.ResetHighlight(id)
    local config = highlights[id]
    if not config then return end
    config.at = nil
    Rest(config)
end

-- The keys lead the window's highlight (screens.Close).
function screens.KeysLead(window)
    local config = Config(window)
    if config then Rest(config) end
end

-- Up, Down, Tab and Enter on the window's highlight: true when the key was one of them.
function screens.HighlightKey(window, key, modifiers)
    local config = Config(window)
    if not config then return false end
    local buttons, at = Buttons(window, config)
    if #buttons == 0 then return false end
    if key == ko.gui.KO_RETURN then
        buttons[at].OnButtonPressed()
        return true
    end
    local to
    if STEPS[key] and not config.list then
        to = math.max(1, math.min(#buttons, at + STEPS[key]))
    elseif key == ko.gui.KO_TAB then
        local back = math.floor(modifiers / ko.gui.CBaseWidget.ShiftPressed) % 2 == 1
        to = (at - 1 + (back and -1 or 1)) % #buttons + 1
    else
        return false
    end
    config.at = tostring(buttons[to].GetId())
    Rest(config)
    Unhover(buttons, to)
    return true
end

-- Each frame: a pointer that moved over the window leads, and the button it is over is the highlight; one
-- that rests leaves the keys leading, and a button it is over shows no hover. The pointer moving over a
-- dialog above the window moves nothing here.
local function FollowPointer(window)
    local config = Config(window)
    if not config then return end
    if screens.HasDialog(window) then return Rest(config) end
    local x, y = Pointer()
    if x == config.rest_x and y == config.rest_y then return Unhover(Buttons(window, config)) end
    config.rest_x, config.rest_y, config.hover = nil, nil, nil
    for _, button in ipairs(Buttons(window, config)) do
        if button.GetButtonState() == OVER then config.hover = tostring(button.GetId()) end
    end
end

-- The screen's window (with no dialog over it) takes the keys of its highlight (screens.Highlight with
-- the window's id): Escape presses its escape button, Up and Down move in its list if it has one, and other
-- keys go their usual way.
function screens.KeysPress(screen, id)
    function screen.OnKeyDown(window, key, modifiers, data, broadcast)
        local config = highlights[id]
        if screens.HasDialog(window) or not config then return window.SuperOnKeyDown(key, modifiers, data, broadcast) end
        if key == ko.gui.KO_ESC and config.escape then
            local button = AsButton(screens.ShownButton(window, config.escape))
            if button then button.OnButtonPressed() end
            return true
        end
        if screens.HighlightKey(window, key, modifiers) then return true end
        if config.list and screens.StepList(screens.Widget(window, config.list, 'ko.gui.CListWidget'), key) then
            return true
        end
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

-- The highlight's rim: a Lua widget with this table, laid over the whole window as its last widget, draws
-- it around the highlighted button, and follows the pointer each frame.
key_highlight = {}

function key_highlight.__CreateInstance() return '' end

local HIGHLIGHT_RIM = ko.graphics.Color(255, 218, 120, 255)

local function HighlightWindow(widget)
    local parent = widget.GetParentWidget()
    return parent and __cast(parent, 'ko.gui.CBaseWindow')
end

function key_highlight.DoUpdate(widget)
    local window = HighlightWindow(widget)
    if window then FollowPointer(window) end
    return false
end

function key_highlight.DoDraw(widget, renderer)
    local window = HighlightWindow(widget)
    local config = Config(window)
    -- Under a dialog only the dialog's rim shows: Enter is the dialog's, and a second rim would read as a
    -- second choice.
    if not config or screens.HasDialog(window) then return false end
    local buttons, at = Buttons(window, config)
    local button = buttons[at]
    if not button then return false end
    local origin, pos, size = widget.GetAbsPos(true), button.GetAbsPos(true), button.GetSize()
    local x, y = pos.X - origin.X, pos.Y - origin.Y
    screens.DrawRim(renderer, x - 3, y - 3, x + size.X + 3, y + size.Y + 3, 3, HIGHLIGHT_RIM)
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
