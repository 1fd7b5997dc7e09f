// Time line bars through real window messages: the key-point and animation chain under inserts and
// removals, selection, dragging a key point between its neighbours, the ripple of Control and Alt drags,
// and scripts that remove bars and key points while pointers to them are held.
#include "gui/TimeLineFixture.h"

#include <climits>

namespace ko::test
{
namespace
{
typedef TL::CKeyPointWidget KeyPoint;

TEST_F(TimeLineTest, InsertSplitAndRemoveKeepTheChain)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& bar = *Bar(u"a", {});
    struct Step
    {
        const char* what;
        std::function<void()> run;
        std::vector<int> frames;
    };
    TL::CAnimationWidget* firstAnimation = nullptr;
    const Step steps[] = {
        {"one key point, no animation", [&] { bar.InsertKeyPoint(10, false, 0); }, {10}},
        {"a second makes the first animation",
         [&]
         {
             bar.InsertKeyPoint(30, false, 0);
             firstAnimation = bar.GetAnimations().front().get();
         },
         {10, 30}},
        {"between two splits their animation",
         [&]
         {
             bar.InsertKeyPoint(20, false, 0);
             // The old animation keeps its right key point and now starts at the new one.
             EXPECT_EQ(bar.GetAnimations()[1].get(), firstAnimation);
             EXPECT_EQ(firstAnimation->GetLeft()->GetFrame(), 20);
         },
         {10, 20, 30}},
        {"before the first", [&] { bar.InsertKeyPoint(0, false, 0); }, {0, 10, 20, 30}},
        {"after the last", [&] { bar.InsertKeyPoint(40, false, 0); }, {0, 10, 20, 30, 40}},
        {"at a taken frame returns the key point unchanged",
         [&]
         {
             KeyPoint* k = bar.GetKeyPointByFrame(20);
             k->SetValue(4);
             EXPECT_EQ(bar.InsertKeyPoint(20, true, 9), k);
             EXPECT_FALSE(k->IsInterpolate());
             EXPECT_EQ(k->GetValue(), 4);
         },
         {0, 10, 20, 30, 40}},
        {"removing a middle one joins its animations",
         [&] { EXPECT_TRUE(bar.RemoveKeyPoint(bar.GetKeyPointByFrame(20))); },
         {0, 10, 30, 40}},
        {"removing the first",
         [&] { EXPECT_TRUE(bar.RemoveKeyPoint(bar.GetKeyPointByFrame(0))); },
         {10, 30, 40}},
        {"removing the last", [&] { EXPECT_TRUE(bar.RemoveKeyPoint(bar.GetKeyPointByFrame(40))); }, {10, 30}},
        {"one of two removes the only animation",
         [&] { EXPECT_TRUE(bar.RemoveKeyPoint(bar.GetKeyPointByFrame(10))); },
         {30}},
        {"the last one", [&] { EXPECT_TRUE(bar.RemoveKeyPoint(bar.GetKeyPointByFrame(30))); }, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.run();
        Frames(2);
        EXPECT_EQ(KeyFrames(bar), step.frames);
        ExpectChained(bar);
        // Key points lie in front of animations, later ones in front of earlier ones.
        uint32_t below = 0;
        for (const auto& a : bar.GetAnimations())
            EXPECT_GT(a->GetLayer(), std::exchange(below, a->GetLayer()));
        for (const auto& k : bar.GetKeyPoints())
            EXPECT_GT(k->GetLayer(), std::exchange(below, k->GetLayer()));
    }
}

TEST_F(TimeLineTest, KeyPointLookupsAndGeometry)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& bar = *Bar(u"a", {10, 20});
    EXPECT_EQ(bar.GetNearestKeyPointByFrame(5), nullptr);
    EXPECT_EQ(bar.GetNearestKeyPointByFrame(10)->GetFrame(), 10);
    EXPECT_EQ(bar.GetNearestKeyPointByFrame(15)->GetFrame(), 10);
    EXPECT_EQ(bar.GetNearestKeyPointByFrame(99)->GetFrame(), 20);
    EXPECT_EQ(bar.GetKeyPointByFrame(15), nullptr);
    // Key points are centred on their frame at the top of the bar; the animation runs from the left
    // one's centre, as long as the distance between them.
    const KeyPoint& k = *bar.GetKeyPointByFrame(10);
    EXPECT_EQ(k.GetOffset(), misc::FloatVector(65, 0));
    EXPECT_EQ(k.GetSize(), misc::FloatVector(10, 12));
    const TL::CAnimationWidget& a = *bar.GetAnimations().front();
    EXPECT_EQ(a.GetOffset(), misc::FloatVector(70, 0));
    EXPECT_EQ(a.GetSize(), misc::FloatVector(50, 8));
    // Interpolating the left key point shows the animation as assigned, and the other way round.
    bar.GetKeyPointByFrame(10)->SetInterpolate(true);
    Frame();
    EXPECT_TRUE(a.IsAssigned());
    bar.GetAnimations().front()->SetAssigned(false);
    EXPECT_FALSE(k.IsInterpolate());
}

// A pressed key point is selected, becomes the current frame and moves in whole frames between its
// neighbours, also while the pointer is outside the bar; the release ends the drag.
TEST_F(TimeLineTest, DragBetweenNeighbours)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& bar = *Bar(u"a", {10, 20, 30});
    KeyPoint* k = bar.GetKeyPointByFrame(20);
    Press(KeyX(20), BarY(0));
    Frame();
    EXPECT_TRUE(k->IsSelected());
    EXPECT_EQ(timeLine->GetSelectedKeyPoint(), k);
    EXPECT_EQ(timeLine->GetCurrentFrame(), 20);
    EXPECT_EQ(log->actions, (Actions{"value_changed tl", "key_point_selected tl"}));
    log->actions.clear();
    for (const auto& [x, y, frame] : std::vector<std::tuple<int, int, int>>{
             {MoveX(23), BarY(0), 23}, {MoveX(45), 500, 29}, {MoveX(0), 500, 11}, {MoveX(11), 10, 11}})
    {
        Move(x, y, platform::MK_LBUTTON);
        Frame();
        EXPECT_EQ(k->GetFrame(), frame) << x << "," << y;
    }
    Release(MoveX(11), 600);
    Frame();
    EXPECT_EQ(log->actions, (Actions{"key_point_changed tl", "key_point_changed tl", "key_point_changed tl",
                                     "key_point_changing_ended tl"}));
    EXPECT_FALSE(bar.IsDragging());
    Move(MoveX(15), BarY(0));
    Frame();
    EXPECT_EQ(k->GetFrame(), 11);
    ExpectChained(bar);
}

// The drag's upper bound is the next key point; when a script removes it mid-drag the bound becomes the
// end of the time line.
TEST_F(TimeLineTest, UpperNeighbourRemovedMidDrag)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& bar = *Bar(u"a", {10, 20, 30});
    KeyPoint* k = bar.GetKeyPointByFrame(20);
    Press(KeyX(20), BarY(0));
    Move(MoveX(25), BarY(0), platform::MK_LBUTTON);
    Frame();
    EXPECT_EQ(bar.GetUpperKeyPoint(), bar.GetKeyPointByFrame(30));
    EXPECT_TRUE(bar.RemoveKeyPoint(bar.GetKeyPointByFrame(30)));
    EXPECT_EQ(bar.GetUpperKeyPoint(), nullptr);
    Frames(2);
    Move(MoveX(45), BarY(0), platform::MK_LBUTTON);
    Frame();
    EXPECT_EQ(k->GetFrame(), 45);
    Release(MoveX(45), BarY(0));
    Frame();
    ExpectChained(bar);
}

// A key point with neighbours one frame away on each side, or a locked one, stays where it is; the drag
// still ends with "key_point_changing_ended".
TEST_F(TimeLineTest, KeyPointsThatCannotMove)
{
    struct Case
    {
        const char* what;
        std::vector<int> frames;
        int pressed;
        bool lock;
    } cases[] = {
        {"neighbours adjacent", {10, 11, 12}, 11, false},
        {"locked", {10, 20, 30}, 20, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (timeLine) log->RemoveWidget(timeLine.get());
        MakeTimeLine();
        TL::CAnimationBarWidget& bar = *Bar(u"a", c.frames);
        KeyPoint* k = bar.GetKeyPointByFrame(c.pressed);
        k->SetLock(c.lock);
        log->actions.clear();
        DragTo(KeyX(c.pressed), BarY(0), {{MoveX(c.pressed + 5), BarY(0)}, {MoveX(c.pressed - 5), 400}});
        EXPECT_EQ(k->GetFrame(), c.pressed);
        EXPECT_EQ(KeyFrames(bar), c.frames);
        EXPECT_EQ(log->actions,
                  (Actions{"value_changed tl", "key_point_selected tl", "key_point_changing_ended tl"}));
    }
}

// Neighbours moved together by a script, or a time line without frames under a Control drag, leave an
// empty range: the key point stays.
TEST_F(TimeLineTest, EmptyDragRangeLeavesTheKeyPoint)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& bar = *Bar(u"a", {10, 20, 30});
    KeyPoint* k = bar.GetKeyPointByFrame(20);
    Press(KeyX(20), BarY(0));
    Frame();
    bar.GetKeyPointByFrame(30)->SetFrame(11, false);
    Move(MoveX(25), BarY(0), platform::MK_LBUTTON);
    Frame();
    EXPECT_EQ(k->GetFrame(), 20);
    Release(MoveX(25), BarY(0));
    Frame();

    log->RemoveWidget(timeLine.get());
    MakeTimeLine(TimeLineXml("length='0'"));
    TL::CAnimationBarWidget& empty = *Bar(u"a", {0});
    SetKeyDown(platform::VK_CONTROL, true);
    DragTo(KeyX(0) + 1, BarY(0), {{MoveX(3), BarY(0)}});
    SetKeyDown(platform::VK_CONTROL, false);
    EXPECT_EQ(KeyFrames(empty), std::vector<int>{0});
}

// Selecting in one bar clears the selection of every other bar.
TEST_F(TimeLineTest, SelectionIsOneAcrossBars)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& a = *Bar(u"a", {10, 20});
    TL::CAnimationBarWidget& b = *Bar(u"b", {10, 30});
    Click(KeyX(10), BarY(0));
    Frame();
    EXPECT_TRUE(a.IsKeyPointSelected());
    // The animation strip between b's key points, clear of both key points.
    Click(FrameX(20), BarY(1) - 2);
    Frame();
    EXPECT_FALSE(a.IsKeyPointSelected());
    EXPECT_FALSE(a.GetKeyPointByFrame(10)->IsSelected());
    EXPECT_EQ(timeLine->GetSelectedKeyPoint(), nullptr);
    EXPECT_EQ(timeLine->GetSelectedAnimation(), b.GetAnimations().front().get());
    EXPECT_EQ(log->actions.back(), "animation_selected tl");
}

// Control-drags move the later key points of the bar by the same frames, with Alt those of every bar;
// the dragged key point may not go left of where a first follower would touch its predecessor.
TEST_F(TimeLineTest, Ripple)
{
    struct Case
    {
        const char* what;
        bool alt;
        int to;
        std::vector<int> first, second;
    } cases[] = {
        {"Control: this bar's later key points", false, 23, {10, 23, 33, 43}, {18, 25, 35}},
        {"Control past the neighbour, unclamped followers", false, 55, {10, 55, 65, 75}, {18, 25, 35}},
        {"Control and Alt: every bar", true, 23, {10, 23, 33, 43}, {18, 28, 38}},
        // The gap left of the first follower in the second bar is 7 frames: 20 - 7 is the limit.
        {"the lower limit holds", true, 0, {10, 14, 24, 34}, {18, 19, 29}},
        {"the lower limit in one bar", false, 0, {10, 11, 21, 31}, {18, 25, 35}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (timeLine) log->RemoveWidget(timeLine.get());
        MakeTimeLine();
        TL::CAnimationBarWidget& a = *Bar(u"a", {10, 20, 30, 40});
        TL::CAnimationBarWidget& b = *Bar(u"b", {18, 25, 35});
        SetKeyDown(platform::VK_CONTROL, true);
        SetKeyDown(platform::VK_MENU, c.alt);
        Press(KeyX(20), BarY(0));
        Frame();
        SetKeyDown(platform::VK_CONTROL, false);
        SetKeyDown(platform::VK_MENU, false);
        Move(MoveX(c.to), BarY(0), platform::MK_LBUTTON);
        Frame();
        Release(MoveX(c.to), BarY(0));
        Frame();
        EXPECT_EQ(KeyFrames(a), c.first);
        EXPECT_EQ(KeyFrames(b), c.second);
        EXPECT_EQ(timeLine->GetSelectedKeyPoint(), a.GetKeyPoints()[1].get());
        EXPECT_EQ(log->actions.back(), "key_point_changing_ended tl");
        ExpectChained(a);
        ExpectChained(b);
    }
}

// The followers move bar by bar in list order, each reported while it is the selected key point, and
// the dragged key point's own change is reported last.
TEST_F(TimeLineTest, RippleReportsInBarOrder)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& a = *Bar(u"a", {10, 20, 30, 40});
    Bar(u"b", {18, 25, 35});
    Bar(u"c", {5, 50});
    std::vector<int> reported;
    log->onAction = [&](const std::string& action)
    {
        if (action == "key_point_changed") reported.push_back(timeLine->GetSelectedKeyPoint()->GetFrame());
    };
    SetKeyDown(platform::VK_CONTROL, true);
    SetKeyDown(platform::VK_MENU, true);
    Press(KeyX(20), BarY(0));
    Frame();
    SetKeyDown(platform::VK_CONTROL, false);
    SetKeyDown(platform::VK_MENU, false);
    for (int run = 0; run < 2; ++run)
    {
        reported.clear();
        Move(MoveX(23 + run), BarY(0), platform::MK_LBUTTON);
        Frame();
        EXPECT_EQ(reported, (std::vector<int>{33 + run, 43 + run, 28 + run, 38 + run, 53 + run, 23 + run}));
    }
    Release(MoveX(24), BarY(0));
    Frame();
    log->onAction = nullptr;
    EXPECT_EQ(timeLine->GetSelectedKeyPoint(), a.GetKeyPoints()[1].get());
}

// Each follower's move is reported to the parent; a parent that removes bars or key points then must
// not bring the ripple down. Neither may removals between two moves of the drag.
TEST_F(TimeLineTest, RemovalsDuringARipple)
{
    struct Case
    {
        const char* what;
        bool inReport; // while the ripple reports, or between two moves
        std::function<void(TL&, TL::CAnimationBarWidget&, TL::CAnimationBarWidget&)> remove;
    } cases[] = {
        {"a follower's bar", true, [](TL& t, auto&, auto& b) { t.RemoveAnimationBar(b); }},
        {"a follower", true, [](TL&, auto& a, auto&) { a.RemoveKeyPoint(a.GetKeyPointByFrame(40)); }},
        {"the dragged key point", true,
         [](TL&, auto& a, auto&) { a.RemoveKeyPoint(a.GetKeyPoints()[1].get()); }},
        {"the dragged key point's bar", true, [](TL& t, auto& a, auto&) { t.RemoveAnimationBar(a); }},
        {"everything", true, [](TL& t, auto&, auto&) { t.Clear(); }},
        {"a follower's bar, between moves", false, [](TL& t, auto&, auto& b) { t.RemoveAnimationBar(b); }},
        {"a follower bar's key points, between moves", false, [](TL&, auto&, auto& b) { b.Clear(); }},
        {"a follower, between moves", false,
         [](TL&, auto& a, auto&) { a.RemoveKeyPoint(a.GetKeyPointByFrame(40)); }},
        {"the dragged key point, between moves", false,
         [](TL&, auto& a, auto&) { a.RemoveKeyPoint(a.GetKeyPoints()[1].get()); }},
        {"everything, between moves", false, [](TL& t, auto&, auto&) { t.Clear(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (timeLine) log->RemoveWidget(timeLine.get());
        MakeTimeLine();
        TL::CAnimationBarWidget& a = *Bar(u"a", {10, 20, 30, 40});
        TL::CAnimationBarWidget& b = *Bar(u"b", {18, 25, 35});
        const TL::AnimationBarPtr holdA(&a), holdB(&b);
        bool removed = false;
        auto removeOnce = [&]
        {
            if (removed) return;
            removed = true;
            c.remove(*timeLine, a, b);
        };
        if (c.inReport)
            log->onAction = [&](const std::string& action)
            {
                if (action == "key_point_changed") removeOnce();
            };
        SetKeyDown(platform::VK_CONTROL, true);
        SetKeyDown(platform::VK_MENU, true);
        Press(KeyX(20), BarY(0));
        Frame();
        SetKeyDown(platform::VK_CONTROL, false);
        SetKeyDown(platform::VK_MENU, false);
        for (int to : {22, 25})
        {
            Move(MoveX(to), BarY(0), platform::MK_LBUTTON);
            Frame();
            if (!c.inReport) removeOnce();
            // The removed widgets leave their parents and, unheld, are freed.
            Frame();
        }
        Release(MoveX(25), BarY(0));
        Frames(2);
        log->onAction = nullptr;
        EXPECT_TRUE(removed);
        ExpectChained(a);
        ExpectChained(b);
    }
}

// RemoveKeyPoint of another bar's key point, InsertKeyPoint on a removed bar and removing a bar twice are
// refused; a bar that outlives its time line makes nothing and reports nothing.
TEST_F(TimeLineTest, BarsOutsideTheirTimeLine)
{
    MakeTimeLine();
    TL::CAnimationBarWidget& a = *Bar(u"a", {10, 20});
    TL::AnimationBarPtr b(Bar(u"b", {15}));
    EXPECT_FALSE(a.RemoveKeyPoint(b->GetKeyPointByFrame(15)));
    EXPECT_FALSE(a.RemoveKeyPoint(nullptr));
    EXPECT_EQ(KeyFrames(*b), std::vector<int>{15});

    EXPECT_TRUE(timeLine->RemoveAnimationBar(*b));
    EXPECT_FALSE(timeLine->RemoveAnimationBar(*b));
    EXPECT_EQ(b->GetTimeLine(), nullptr);
    EXPECT_EQ(b->InsertKeyPoint(30, false, 0), nullptr);
    Frame();

    // The time line goes while a script still holds one of its bars.
    const TL::AnimationBarPtr held(&a);
    log->RemoveWidget(timeLine.get());
    timeLine.reset();
    Frames(2);
    log->actions.clear();
    EXPECT_EQ(held->GetTimeLine(), nullptr);
    EXPECT_EQ(held->InsertKeyPoint(30, false, 0), nullptr);
    held->GetKeyPointByFrame(10)->SetFrame(12, true);
    EXPECT_TRUE(held->RemoveKeyPoint(held->GetKeyPointByFrame(20)));
    held->Update();
    EXPECT_EQ(KeyFrames(*held), std::vector<int>{12});
    EXPECT_EQ(log->actions, Actions{});
}

} // namespace
} // namespace ko::test
