-- The time line from a script: bars, key points, the animations between them, their removal, each
-- iterator and the bar-and-label pair, walks that change the lists under them, an iterator kept across
-- frames, and bars and key points held past their time line.
local gui = ko.gui
local TL = gui.CTimeLineWidget
local app = ko.core.g_Application
local function collect() collectgarbage() collectgarbage() end

local templates = harness.Xml([[<GUITemplates>
  <button_template id='close' image='strip'/>
  <scroll_template id='v' thumb_image='strip' back_image='vtrack' top_image='strip' bottom_image='strip'/>
  <scroll_template id='h' vertical='false' thumb_image='strip' back_image='htrack' top_image='strip'
    bottom_image='strip'/>
</GUITemplates>]])
local window = gui.CWindow()
window.Load(harness.Xml([[<window id='main' width='1024' height='768'>
  <time_line_widget id='tl' x='100' y='100' width='500' height='200' length='6' frames_per_second='10'
   step_line='5' keypoint_image='kp' anim_image_normal='anim' anim_image_assigned='anim_as'
   anim_bar_image='bar' back_image='back' scale_bar_image='scale' thumb_image='tl_thumb'>
  <named_object name='vertical_scroll'><scroll scroll_template='v'/></named_object>
  <named_object name='horizontal_scroll'><scroll scroll_template='h'/></named_object>
  <button_widget id='button_close' abs_pos='true' button_template='close'/>
  <label_widget id='panel_labels' abs_pos='true'/>
  <label_widget id='panel_main' abs_pos='true' x='80'>
    <label_widget id='panel_scale' abs_pos='true' height='30'/>
    <label_widget id='panel_animations' abs_pos='true'/>
  </label_widget>
  <label_widget id='panel_animation_bar' abs_pos='true' height='20'/>
  </time_line_widget></window>]]), templates)
app.SetMainWindow(gui.CBaseWindowPtrT(window))
harness.Frame()

local tl = __cast(window.GetWidget('tl').get(), 'ko.gui.CTimeLineWidget')
check_eq(tl.GetTotalFrames(), 60)
check_eq(tl.GetFramesPerSecond(), 10)
check_eq(tl.FrameToTime(10), 1000)
check_eq(tl.TimeToFrame(500), 5)
check_eq(tl.GetFrameByPos(tl.GetPosByFrame(12)), 12)
tl.SetCurrentFrame(7, false)
check_eq(tl.GetCurrentFrame(), 7)
tl.SetDraggable(false)
check(not tl.IsDraggable())
-- Scrolling a time line without bars.
tl.SetScrollValue(true, 50)
tl.SetScrollValue(false, 1e30)
check_eq(tl.GetScrollValue(true), 0)

local function frames(bar)
    local out, it = {}, bar.GetKeyPoints()
    while not it.IsEnd() do
        out[#out + 1] = it.Get().GetFrame()
        it.Next()
    end
    return table.concat(out, ',')
end

local first = tl.AddAnimationBar('first', 11)
local second = tl.AddAnimationBar('second', 22)
check_eq(tl.EnumAnimationBars(), 2)
check_eq(__get_type(first), 'ko.gui.CTimeLineWidget.CAnimationBarWidget')
check_eq(tl.GetAnimationBarByUserData(22).GetUserData(), 22)
check(tl.GetAnimationBarByUserData(99) == nil)
for _, f in ipairs({ 10, 30, 20 }) do first.InsertKeyPoint(f, false, f) end
second.InsertKeyPoint(5, true, 0)
harness.Frame(2)
check_eq(first.EnumKeyPoints(), 3)
check_eq(frames(first), '10,20,30')
check_eq(first.GetKeyPointByFrame(20).GetFrame(), 20)
check(first.GetKeyPointByFrame(21) == nil)
check_eq(first.GetNearestKeyPointByFrame(24).GetFrame(), 20)
check(second.GetKeyPointByFrame(5).IsInterpolate())

-- The animations run between neighbouring key points.
local spans = {}
local anims = first.GetAnimations()
while not anims.IsEnd() do
    local a = anims.Get()
    spans[#spans + 1] = a.GetLeft().GetFrame() .. '-' .. a.GetRight().GetFrame()
    anims.Next()
end
check_eq(table.concat(spans, ' '), '10-20 20-30')

-- The bar iterator gives the bar-and-label pairs.
local bars = tl.GetAnimationBars()
local pair = bars.Get()
check_eq(pair.first.GetUserData(), 11)
check_eq(pair.second.GetText().c_str(), 'first')
-- Setting first in the pair changes the walk's copy, not the time line.
pair.first = TL.CAnimationBarWidgetPtrT(second)
check_eq(bars.Get().first.GetUserData(), 22)
check_eq(tl.GetAnimationBars().Get().first.GetUserData(), 11)
local cbars = __const(tl).GetAnimationBars()
__const(tl, false)
check_eq(__get_type(cbars), 'ko.gui.CTimeLineWidget.ConstAnimationBarIteratorT')
check_eq(cbars.Get().second.GetText().c_str(), 'first')
check_eq(__get_type(TL[__get_type(pair):match('CTimeLineWidget%.(.*)$')]()), __get_type(pair))

-- Key-point members; a locked key point keeps its frame.
local kp = first.GetKeyPointByFrame(30)
kp.SetLock(true)
kp.SetFrame(40, false)
check_eq(kp.GetFrame(), 30)
check(kp.IsLock())
kp.SetLock(false)
kp.SetInterpolate(true)
kp.SetState(1)
kp.AddStateImage(1, 'mark')
kp.AddStateImage(2, 'no such texture')
kp.AddStateImage(3, nil)
kp.ClearStates()
check(not kp.IsSelected())
check(not first.IsKeyPointSelected())
check(first.GetSelectedKeyPoint() == nil)
check(tl.GetSelectedAnimation() == nil)

-- Selecting a key point with a click (frame f lies at x = 200 + 5 f, the first bar at y 130).
harness.Click(200 + 5 * 20 - 2, 136)
harness.Frame()
check(first.IsKeyPointSelected())
check_eq(tl.GetSelectedKeyPoint().GetFrame(), 20)

-- Inserting and removing during a walk: the iterator walks the list as it was.
local it = first.GetKeyPoints()
local walked = {}
while not it.IsEnd() do
    local k = it.Get()
    walked[#walked + 1] = k.GetFrame()
    first.RemoveKeyPoint(k.get())
    first.InsertKeyPoint(50 + #walked, false, 0)
    collect()
    it.Next()
end
check_eq(table.concat(walked, ','), '10,20,30')
check_eq(frames(first), '51,52,53')
-- A removed key point stays whole while held; removing it again answers false.
local removed = first.GetKeyPointByFrame(51)
check(first.RemoveKeyPoint(removed))
check(not first.RemoveKeyPoint(removed))
check(not first.RemoveKeyPoint(nil))
collect()
check_eq(removed.GetFrame(), 51)

-- An iterator kept across frames and a Clear.
local kept = second.GetKeyPoints()
local keptAnims = first.GetAnimations()
harness.Frame(3)
tl.Clear()
harness.Frame()
collect()
check_eq(tl.EnumAnimationBars(), 0)
check_eq(kept.Get().GetFrame(), 5)
kept.Next()
check(kept.IsEnd())
while not keptAnims.IsEnd() do
    check(keptAnims.Get().GetLeft() ~= nil)
    keptAnims.Next()
end
-- Bars out of their time line: their own members answer, inserting gives nil.
check_eq(second.GetUserData(), 22)
check(second.InsertKeyPoint(3, false, 0) == nil)
check(not tl.RemoveAnimationBar(second))
second.Clear()
check_eq(second.EnumKeyPoints(), 0)

-- RemoveAnimationBar during a walk of the bars.
for k = 1, 3 do tl.AddAnimationBar('b' .. k, k) end
local walk = tl.GetAnimationBars()
local n = 0
while not walk.IsEnd() do
    check(tl.RemoveAnimationBar(walk.Get().first.get()))
    n = n + 1
    walk.Next()
end
check_eq(n, 3)
check_eq(tl.EnumAnimationBars(), 0)

-- The time line's end: a held bar and key point stay whole.
local last = tl.AddAnimationBar('last', 5)
local lastKey = last.InsertKeyPoint(8, false, 0)
local lastIt = last.GetKeyPoints()
window.RemoveAllWidgets()
tl, window, pair, bars, cbars, walk = nil, nil, nil, nil, nil, nil
app.SetMainWindow(gui.CBaseWindowPtrT(nil))
harness.Frame()
collect()
check_eq(last.GetUserData(), 5)
check(last.InsertKeyPoint(9, false, 0) == nil)
check_eq(lastKey.GetFrame(), 8)
check_eq(lastIt.Get().GetFrame(), 8)
last.RemoveKeyPoint(lastKey) -- a defined answer, whichever
collect()
check_eq(lastKey.GetFrame(), 8)
