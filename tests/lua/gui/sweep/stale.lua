-- Objects of ko.gui that outlived what they stood for, for the sweep: the cursor and image widgets under
-- the main window after the state that gave them their textures closed (and those widgets' images and
-- textures), and casts of widget iterators the script let go. The test draws frames after the sweep,
-- so what the closed states left behind is drawn too.
local gui = ko.gui
local app = ko.core.g_Application
-- The main window, made when there is none (the harness has none of its own, and the sweep may close
-- one): what the closed states add goes there, and the frames after the sweep draw it.
local function mainWindow()
    if app.GetMainWindow().get() == nil then
        local window = gui.CWindow()
        window.SetSize(1024, 768)
        app.SetMainWindow(gui.CBaseWindowPtrT(window))
        harness.Frame() -- a new main window takes its place at the next frame
    end
    return app.GetMainWindow()
end
local function collect() collectgarbage() collectgarbage() end
local serial = 0
-- Runs chunk in a new bound state, which is closed again before this returns.
local function inClosedState(chunk)
    serial = serial + 1
    local state = ko.lua.CLua('sweep_closed_' .. serial, false)
    ko.lua.BindKO(state)
    assert(state.Run(std.string(chunk)))
    state = nil
    collect()
end
-- Image widgets a closed state added under the main window with textures of its own, made a batch at
-- a time.
local pending = {}
local function closedImageWidget()
    local main = mainWindow()
    if #pending == 0 then
        local first = serial * 100
        inClosedState(string.format([[
            local main = ko.core.g_Application.GetMainWindow()
            for i = %d, %d do
                local image = ko.graphics.CImage(ko.graphics.CTexture())
                main.AddWidget(ko.gui.CWidgetPtrT(ko.gui.CImageWidget(image, 'closed_' .. i, 0, 0)))
            end
        ]], first, first + 15))
        for i = first, first + 15 do pending[#pending + 1] = 'closed_' .. i end
    end
    local widget = main.GetWidget(table.remove(pending), true)
    assert(widget.get(), "a closed state's image widget is missing")
    return __cast(widget.get(), 'ko.gui.CImageWidget')
end
local function closedImage() return closedImageWidget().GetImage() end
local function closedCursor()
    inClosedState([[
        local cursor = ko.gui.g_Cursor.Instance()
        cursor.EnableCustomCursors(true)
        cursor.SetCustomCursor(ko.graphics.CTexture())
        cursor.SetCursor(ko.gui.CCursor.CursorCustom)
    ]])
    return gui.g_Cursor.Instance()
end
local function castOfCollected(class)
    return function()
        local window = gui.CWindowPtrT(gui.CWindow())
        window.AddWidget(gui.CWidgetPtrT(gui.CWidget('one', 0, 0)))
        local it = window.GetWidgets()
        if string.find(class, 'Const') then it = __const(window).GetWidgets() end
        local view = __cast(it, 'ko.gui.CBaseWidget.' .. class)
        it, window = nil, nil
        collect()
        return view
    end
end
return {
    CCursor = closedCursor,
    CImageWidget = closedImageWidget,
    CImageWidgetPtrT = function() return gui.CImageWidgetPtrT(closedImageWidget()) end,
    CImage = closedImage,
    CTexture = function() return closedImage().GetTexture() end,
    WidgetIteratorT = castOfCollected('WidgetIteratorT'),
    ConstWidgetIteratorT = castOfCollected('ConstWidgetIteratorT'),
}
