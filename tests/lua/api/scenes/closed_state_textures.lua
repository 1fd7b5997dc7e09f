-- Textures made in a script-made state and shown by natives that outlive it: the custom cursor, and an
-- image widget that state put under a window of this one. The state is collected; the test then draws
-- frames, and both still show their textures.
local gui = ko.gui
local app = ko.core.g_Application

window = gui.CWindow()
app.SetMainWindow(gui.CBaseWindowPtrT(window)) -- the main window from the next frame on

function show_from_level()
    local level = ko.lua.CLua('textures_level', false)
    ko.lua.BindKO(level)
    check(level.Run(std.string([[
        local gui, g = ko.gui, ko.graphics
        local cursor = gui.g_Cursor.Instance()
        cursor.EnableCustomCursors(true)
        cursor.SetCustomCursor(g.CTexture())
        local picture = gui.CImageWidget(g.CImage(g.CTexture()), 'picture', 0, 0)
        picture.SetSize(20, 20)
        ko.core.g_Application.GetMainWindow().AddWidget(gui.CWidgetPtrT(picture))
    ]])))
    level = nil
    collectgarbage()
    collectgarbage()
    check_eq(ko.lua.CLua.GetLua('textures_level'), nil)
    local reports = take_reports()
    check_eq(#reports, 0, table.concat(reports, ' | '))
end

function shown()
    check(window.GetWidget('picture', false).get() ~= nil)
end
