-- The game window's Lua widgets, run in the level's state "qe_level": the list of objects to find and the
-- top layer. The window makes the widgets as it loads, before the level binds the quest engine and loads
-- quest.lua: the tables are loaded first, and their functions look the engine up only when they run.

cursor_lua_widget = {}

-- The system cursor shows a hand over what reacts to a click in a way of its own (the chest, the drawer),
-- with its name beside it; an object still to find is found by eye, under the plain arrow and no name.
-- While the scene takes no clicks after a run of misses it shows the hourglass, over the scene only.
local function Busy()
    return quest and quest.IsBusy and quest.IsBusy()
end

-- The pointer off the window has a position off the screen.
local function IsAway(pos)
    return pos.X < 0 or pos.Y < 0
end

local function InScene(pos)
    local size = quest.scene_widget.GetSize()
    return not IsAway(pos) and pos.X < size.X and pos.Y < size.Y
end

-- The scene is under the pointer, with no dialog over the level.
local function OverScene()
    return quest and quest.scene_widget and not screens.HasDialog(quest.window) and
               InScene(ko.gui.g_Cursor.Instance().GetPosition())
end

local reacts = false -- the object under the pointer reacts to a click

local function Choose()
    local Cursor = ko.gui.CCursor
    local kind = reacts and Cursor.CursorHand or Cursor.CursorPointer
    if Busy() and OverScene() then kind = Cursor.CursorHourglass end
    ko.gui.g_Cursor.Instance().SetCursor(kind)
end

-- Called at every move and frame while the pointer stays on an object: each move makes the pointer again.
function cursor_lua_widget.SetGameCursor(full_id)
    reacts = quest ~= nil and quest.Reacts ~= nil and quest.Reacts(full_id)
    Choose()
end

-- Off the scene the widgets under the pointer chose at its move (the Menu button its hand): they keep it.
function cursor_lua_widget.DropGameCursor()
    reacts = false
    if OverScene() or (quest and quest.window and screens.HasDialog(quest.window)) then Choose() end
end

-- The name shown beside the pointer: that of what reacts to a click, none over an object to find.
function cursor_lua_widget.Name()
    if not reacts then return '' end
    return qe.g_Cursor.Instance().GetHintText()
end

function cursor_lua_widget.AllowChangeCursor() end

-- The Lua widget on top of the game window: it draws the hint's sparkle, the game cursor, the name of
-- the object under the mouse and the level's short messages (quest.Say).
function cursor_lua_widget.__CreateInstance() return '' end

local WHITE = ko.graphics.Color(255, 245, 225, 255)
local BACKING = ko.graphics.Color(20, 14, 8, 210)
-- A caption's backing hides what lies under it: a word through its letters would be read as one.
local CAPTION_BACKING = ko.graphics.Color(20, 14, 8, 255)
local OUTLINE = ko.graphics.Color(0, 0, 0, 255)
local NONE = ko.graphics.Color(0, 0, 0, 0)

-- A text on an opaque dark backing with a dark rim, readable on any picture: on the cream letter as on the night
-- sky. Kept inside the scene, or above the given bottom.
local function Caption(renderer, text, x, y, bottom)
    local font = ko.core.g_Application.GetFontManager().GetItem('default')
    if not font then return end
    local width, height = font.GetStringWidth(text), font.PixHeight
    x = math.max(10, math.min(x, 1014 - width))
    y = math.max(6, math.min(y, (bottom or 634) - height))
    renderer.RenderFilledPoly4(screens.Poly(x - 8, y - 4, x + width + 8, y + height + 4), CAPTION_BACKING)
    for _, d in ipairs({{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) do
        renderer.RenderString(font, text, x + d[1], y + d[2], -1, -1, 1, OUTLINE, NONE)
    end
    renderer.RenderString(font, text, x, y, -1, -1, 1, WHITE, NONE)
end

-- The whole window fades to black once the moment of every object found has passed, the box bar too,
-- behind the word on what comes next.
local FADE_MS = 1200

local function DrawFade(widget, renderer)
    if not quest.done_at then return end
    local now = qe.g_LuaThreadManager.Instance().GetElapsedTime()
    local k = math.max(0, math.min(1, (now - quest.done_at - quest.DONE_MOMENT_MS) / FADE_MS))
    local size = widget.GetSize()
    renderer.RenderFilledPoly4(screens.Poly(0, 0, size.X, size.Y),
                               ko.graphics.Color(0, 0, 0, math.floor(255 * k + 0.5)))
end

-- What lies under the pointer changes without a move: an object opens or goes, a dialog comes over the
-- level, the pointer leaves the scene or the window. The name and the hand follow at every frame.
local was_busy = false

function cursor_lua_widget.DoUpdate(widget)
    if not quest or not quest.level or not quest.scene_widget then return false end
    -- The pause begins and ends without a move: the cursor follows, and the hand comes back over an
    -- object as the pause ends.
    local busy = Busy()
    if busy ~= was_busy then
        was_busy = busy
        quest.level.UpdateFocusedObject(nil)
        cursor_lua_widget.DropGameCursor()
    end
    -- Every move makes the pointer again; while the pause lasts the hourglass is set at every frame over
    -- the scene.
    if busy and OverScene() then ko.gui.g_Cursor.Instance().SetCursor(ko.gui.CCursor.CursorHourglass) end
    if OverScene() then
        quest.scene_widget.UpdateFocusedObject()
    else
        quest.level.UpdateFocusedObject(nil)
    end
    return false
end

-- The mark of a miss: a small cross where the click fell, shrinking and fading within MARK_MS. The arrow
-- points at the click from below right and is drawn over everything: the cross stands just above and left
-- of its tip, wholly in view. Its arms are broad strokes, a light core in a dark rim, so that a screen
-- scaled up for full screen still shows them plainly.
local MARK_MS = 450
local MARK = {255, 236, 190}
local MARK_SHIFT = 12
local MARK_RIM, MARK_CORE = 2.5, 1.25 -- half widths of the strokes

-- A straight stroke from (x0, y0) to (x1, y1), half as wide as given either side of the line.
local function Stroke(renderer, x0, y0, x1, y1, half, color)
    local length = math.sqrt((x1 - x0) ^ 2 + (y1 - y0) ^ 2)
    if length <= 0 then return end
    local nx, ny = -(y1 - y0) / length * half, (x1 - x0) / length * half
    renderer.RenderFilledPoly4(
        screens.Quad({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}), color)
end

local function DrawMissMark(renderer)
    local mark = quest.miss_mark
    if not mark then return end
    local k = (qe.g_LuaThreadManager.Instance().GetElapsedTime() - mark.at) / MARK_MS
    if k >= 1 or k < 0 then
        quest.miss_mark = nil
        return
    end
    local r, alpha = 9 - 4 * k, math.floor(230 * (1 - k) + 0.5)
    local rim, light = ko.graphics.Color(28, 18, 8, alpha), ko.graphics.Color(MARK[1], MARK[2], MARK[3], alpha)
    local x, y = mark.x - MARK_SHIFT, mark.y - MARK_SHIFT
    for _, layer in ipairs({{MARK_RIM, rim, 1}, {MARK_CORE, light, 0}}) do
        local half, color, over = layer[1], layer[2], layer[3]
        Stroke(renderer, x - r - over, y - r - over, x + r + over, y + r + over, half, color)
        Stroke(renderer, x - r - over, y + r + over, x + r + over, y - r - over, half, color)
    end
end

function cursor_lua_widget.DoDraw(widget, renderer)
    if quest.DrawFlights then quest.DrawFlights(renderer) end
    DrawMissMark(renderer)
    if quest.done_sparkle then quest.done_sparkle.Render(renderer) end
    DrawFade(widget, renderer)
    if quest.sparkle then quest.sparkle.Render(renderer) end
    local cursor = qe.g_Cursor.Instance()
    local pos = ko.gui.g_Cursor.Instance().GetPosition()
    -- The name is drawn here, on its backing: the cursor draws only what it carries, and nothing while
    -- the pointer is off the window.
    local hints = cursor.GetDisableHints()
    if not IsAway(pos) then
        cursor.SetDisableHints(true)
        cursor.Draw(renderer)
        cursor.SetDisableHints(hints)
    end
    -- A dialog over the level takes the names away: they would cover it, and outlive it.
    local dialog = quest.window and quest.window.GetChildWindow()
    if dialog and dialog.get() then
        if tostring(cursor.GetHintText()) ~= '' then cursor.SetHintText('', false) end
        return false
    end
    local name = cursor_lua_widget.Name()
    if not hints and cursor.GetShowHints() and tostring(name) ~= '' and not IsAway(pos) then
        local offset = cursor.GetHintOffset()
        Caption(renderer, name, pos.X + offset.X + 16, pos.Y + offset.Y + 20)
    end
    if quest.said and quest.said.text then Caption(renderer, quest.said.text, quest.said.x, quest.said.y, quest.said.bottom) end
    return false
end

-- The list of objects to find, on a dark panel in the scene's corner under the count (the label "found"
-- of the game window): their names, each found one dimmed and struck through, each still locked away (the
-- ring in the chest, the letter in the drawer) in a cool grey until it can be found.
objects_list_widget = {}

function objects_list_widget.__CreateInstance() return '' end

local LIST_TOP, LINE_HEIGHT, INDENT = 36, 24, 16
local RIM = ko.graphics.Color(200, 160, 90, 255)
local FOUND = ko.graphics.Color(150, 135, 115, 255)
local STRIKE = ko.graphics.Color(190, 150, 90, 255)
local LOCKED = ko.graphics.Color(125, 140, 165, 255)

function objects_list_widget.DoDraw(widget, renderer)
    if not quest or not quest.ObjectList then return false end
    local font = ko.core.g_Application.GetFontManager().GetItem('default')
    if not font then return false end
    local list = quest.ObjectList()
    local width = widget.GetSize().X
    local height = LIST_TOP + #list * LINE_HEIGHT + 8
    renderer.RenderFilledPoly4(screens.Poly(0, 0, width, height), BACKING)
    for _, edge in ipairs({{0, 0, width, 1}, {0, height - 1, width, height}, {0, 0, 1, height},
                           {width - 1, 0, width, height}, {8, LIST_TOP - 5, width - 8, LIST_TOP - 4}}) do
        renderer.RenderFilledPoly4(screens.Poly(edge[1], edge[2], edge[3], edge[4]), RIM)
    end
    for i, entry in ipairs(list) do
        local y = LIST_TOP + (i - 1) * LINE_HEIGHT
        local color = entry.found and FOUND or entry.locked and LOCKED or WHITE
        renderer.RenderString(font, entry.name, INDENT, y, -1, -1, 1, color, NONE)
        if entry.found then
            local middle = y + math.floor(font.PixHeight / 2) - 1
            local right = INDENT + font.GetStringWidth(entry.name)
            renderer.RenderFilledPoly4(screens.Poly(INDENT - 3, middle, right + 3, middle + 2), STRIKE)
        end
    end
    return false
end

-- Set last: a file cut short still runs what it has, and main.lua tells it from a whole one by this.
cursor_lua_widget.loaded = true
