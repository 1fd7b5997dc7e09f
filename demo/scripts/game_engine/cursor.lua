-- The game window's top Lua widget, run in the level's state "qe_level". The window makes the widget as
-- it loads, before the level binds the quest engine and loads quest.lua: the table is loaded first, and
-- its functions look the engine up only when they run.

cursor_lua_widget = {}

-- The system cursor shows a hand over anything that reacts to a click.
function cursor_lua_widget.SetGameCursor(full_id)
    ko.gui.g_Cursor.Instance().SetCursor(ko.gui.CCursor.CursorHand)
end

function cursor_lua_widget.DropGameCursor()
    ko.gui.g_Cursor.Instance().SetCursor(ko.gui.CCursor.CursorPointer)
end

function cursor_lua_widget.AllowChangeCursor() end

-- The Lua widget on top of the game window: it draws the hint's sparkle, the game cursor, the name of
-- the object under the mouse and the level's short messages (quest.Say).
function cursor_lua_widget.__CreateInstance() return '' end

local WHITE = ko.graphics.Color(255, 245, 225, 255)
local BACKING = ko.graphics.Color(20, 14, 8, 210)
local OUTLINE = ko.graphics.Color(0, 0, 0, 255)
local NONE = ko.graphics.Color(0, 0, 0, 0)

-- A text on a dark backing with a dark rim, readable on any picture: on the cream letter as on the night
-- sky. Kept inside the scene.
local function Caption(renderer, text, x, y)
    local font = ko.core.g_Application.GetFontManager().GetItem('default')
    if not font then return end
    local width, height = font.GetStringWidth(text), font.PixHeight
    x = math.max(10, math.min(x, 1014 - width))
    y = math.max(6, math.min(y, 634 - height))
    renderer.RenderFilledPoly4(screens.Poly(x - 8, y - 4, x + width + 8, y + height + 4), BACKING)
    for _, d in ipairs({{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) do
        renderer.RenderString(font, text, x + d[1], y + d[2], -1, -1, 1, OUTLINE, NONE)
    end
    renderer.RenderString(font, text, x, y, -1, -1, 1, WHITE, NONE)
end

function cursor_lua_widget.DoDraw(widget, renderer)
    if quest.sparkle then quest.sparkle.Render(renderer) end
    local cursor = qe.g_Cursor.Instance()
    -- The name is drawn here, on its backing: the cursor draws only what it carries.
    local hints = cursor.GetDisableHints()
    cursor.SetDisableHints(true)
    cursor.Draw(renderer)
    cursor.SetDisableHints(hints)
    -- A dialog over the level takes the names away: they would cover it, and outlive it.
    local dialog = quest.window and quest.window.GetChildWindow()
    if dialog and dialog.get() then
        if tostring(cursor.GetHintText()) ~= '' then cursor.SetHintText('', false) end
        return false
    end
    local name = cursor.GetHintText()
    if not hints and cursor.GetShowHints() and tostring(name) ~= '' then
        local pos = ko.gui.g_Cursor.Instance().GetPosition()
        local offset = cursor.GetHintOffset()
        Caption(renderer, name, pos.X + offset.X + 16, pos.Y + offset.Y + 20)
    end
    if quest.said and quest.said.text then Caption(renderer, quest.said.text, quest.said.x, quest.said.y) end
    return false
end
