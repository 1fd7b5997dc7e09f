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

local function Localized(text)
    text = tostring(text)
    if string.sub(text, 1, 1) == '$' then return strings.FormatByStringsID(text) end
end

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
