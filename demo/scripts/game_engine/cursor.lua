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

-- The Lua widget on top of the game window: it draws the hint's sparkle and the game cursor.
function cursor_lua_widget.__CreateInstance() return '' end

function cursor_lua_widget.DoDraw(widget, renderer)
    if quest.sparkle then quest.sparkle.Render(renderer) end
    qe.g_Cursor.Instance().Draw(renderer)
    return false
end
