/*
 * Exercises the singleton CTimeManager and its tree of group timers and timers, driven by a
 * ManualClock that only moves when a test moves it. Each frame advances the clock and then calls
 * Update. Update clamps the frame delta to 500 ms and multiplies it by the speed factor K of each
 * group down the path, clamping each product to 16 bits and each running time to 32 bits. Pause
 * counts on timers, groups and the manager stop that flow. CLifeHandle reports removal, and the
 * CTimerWrapper and CGroupTimerWrapper handles remove what they hold and clone it on copy. Every
 * test starts from ResetForTests, then sets the clock, then builds the instance, in that order.
 */
#include "core/time/GroupTimerWrapper.h"
#include "core/time/TimeManager.h"
#include "core/time/TimerWrapper.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using namespace ko::core;
using ko::StringA24;

namespace
{

class TimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset comes before the clock is set, so the next Manager() call builds a fresh instance
        // that reads the new time.
        CTimeManager::ResetForTests();
        // Past the initial 20 ms offset, so the first frame the test makes is a plain one.
        m_Clock.Set(1000.0);
        // Building the instance here fixes its start at 1000 ms. The first frame is then measured
        // against that start plus the 20 ms offset that
        // FirstUpdateSoonAfterConstructionSeesTheInitialOffset shows.
        Manager();
        m_Clock.Advance(20.0);
        Manager().Update();
        ASSERT_EQ(Manager().GetFrameDelta(), 0);
    }
    // Resetting here as well keeps one test's groups and pauses out of the next test.
    void TearDown() override { CTimeManager::ResetForTests(); }

    static CTimeManager& Manager() { return CTimeManager::Instance(); }
    // The manager only sees clock movement on Update, so each call makes exactly one frame of the
    // given length.
    void Frame(double ms)
    {
        m_Clock.Advance(ms);
        Manager().Update();
    }

    ko::test::ManualClock m_Clock;
};

TEST_F(TimeTest, LongFrameIsClampedAndScaledAlongTheGroupPath)
{
    CGroupTimer* outer = Manager().AttachGroupTimer(StringA24("outer"));
    outer->SetK(2);
    CGroupTimer* inner = outer->AttachGroupTimer(StringA24("inner"));
    inner->SetK(3);
    CTimer* backwards = inner->AttachTimer();
    backwards->SetK(-1);
    CTimer* plain = Manager().AttachTimer(nullptr);

    // The 2000 ms frame is clamped to 500. Outer gets 500×2=1000, inner 1000×3=3000 and backwards
    // 3000×-1=-3000. All of these still fit 16 bits.
    Frame(2000.0);
    EXPECT_EQ(Manager().GetFrameDelta(), 500);
    EXPECT_EQ(Manager().GetAppTime(), 500);
    EXPECT_EQ(plain->GetTime(), 500);
    EXPECT_EQ(outer->GetTime(), 1000);
    EXPECT_EQ(inner->GetTime(), 3000);
    EXPECT_EQ(backwards->GetTime(), -3000);
    EXPECT_EQ(backwards->GetFrameDelta(), -3000);

    // 16 ms is under the clamp, so plain reaches 500+16=516 and inner gains 16×2×3=96, reaching
    // 3096.
    Frame(16.0);
    EXPECT_EQ(Manager().GetFrameDelta(), 16);
    EXPECT_EQ(plain->GetTime(), 516);
    EXPECT_EQ(inner->GetTime(), 3096);
}

TEST_F(TimeTest, PausesNestAndAPausedGroupStopsEverythingBelowIt)
{
    CGroupTimer* group = Manager().AttachGroupTimer(StringA24("g"));
    CTimer* inGroup = group->AttachTimer();
    CTimer* timer = Manager().AttachTimer();

    // Pauses count: two pauses and one resume leave the timer paused, with a count of one.
    timer->Pause(true);
    timer->Pause(true);
    timer->Pause(false);
    group->Pause(true);
    // The paused group stops its delta, so inGroup gets nothing even though its own pause count
    // stays zero.
    Frame(10.0);
    EXPECT_TRUE(timer->IsPaused());
    EXPECT_EQ(timer->GetTime(), 0);
    EXPECT_EQ(timer->GetFrameDelta(), 0);
    EXPECT_EQ(group->GetFrameDelta(), 0);
    EXPECT_EQ(inGroup->GetTime(), 0);
    EXPECT_FALSE(inGroup->IsPaused());

    timer->Pause(false);
    // This resume does not drive the count below zero, so the single Pause(true) below pauses the
    // timer again at once.
    timer->Pause(false); // resuming a running timer changes nothing
    group->Pause(false);
    Frame(10.0);
    EXPECT_FALSE(timer->IsPaused());
    EXPECT_EQ(timer->GetTime(), 10);
    EXPECT_EQ(inGroup->GetTime(), 10);
    timer->Pause(true);
    EXPECT_TRUE(timer->IsPaused());
}

TEST_F(TimeTest, PauseCountSaturatesInsteadOfWrappingToRunning)
{
    CTimer* timer = Manager().AttachTimer();
    // The count stops at 255, so the 256th pause adds nothing.
    for (int i = 0; i < 256; ++i) timer->Pause(true);
    EXPECT_TRUE(timer->IsPaused());
    Frame(10.0);
    EXPECT_EQ(timer->GetTime(), 0);
    // 255 resumes bring the saturated count back to zero. If the count had wrapped at 256, the
    // timer would have read as running before any resume.
    for (int i = 0; i < 255; ++i) timer->Pause(false);
    EXPECT_FALSE(timer->IsPaused());
}

TEST_F(TimeTest, ApplicationPauseDropsThePausedSpan)
{
    CTimer* timer = Manager().AttachTimer();
    Frame(16.0);
    Frame(16.0);
    const int32_t time = Manager().GetTime();
    const int32_t app = Manager().GetAppTime();
    ASSERT_EQ(app, 32);

    Manager().Pause(true);
    m_Clock.Advance(10000.0); // deactivated: no updates
    Manager().Pause(false);
    EXPECT_EQ(Manager().GetTime(), time);
    // The 10000 ms spent paused is dropped instead of being clamped to 500, so this frame's delta
    // is only 17. The timer's time is then 16+16+17=49.
    Frame(17.0);
    EXPECT_EQ(Manager().GetFrameDelta(), 17);
    EXPECT_EQ(Manager().GetTime(), time + 17);
    EXPECT_EQ(Manager().GetAppTime(), app + 17);
    EXPECT_EQ(timer->GetTime(), 49);
}

TEST_F(TimeTest, UpdatesWhilePausedAdvanceNothingAndPausesNest)
{
    CTimer* timer = Manager().AttachTimer();
    Manager().Pause(true);
    Manager().Pause(true);
    // Paused twice, so this 100 ms frame gives a delta of 0.
    Frame(100.0);
    EXPECT_EQ(Manager().GetFrameDelta(), 0);
    Manager().Pause(false);
    // One resume still leaves one pause, so this frame gives 0 as well.
    Frame(100.0);
    EXPECT_EQ(Manager().GetFrameDelta(), 0);
    EXPECT_EQ(timer->GetTime(), 0);
    Manager().Pause(false);
    Manager().Pause(false); // resuming a running root changes nothing
    // The 200 ms spent paused do not carry into this frame, which reads exactly 16.
    Frame(16.0);
    EXPECT_EQ(Manager().GetFrameDelta(), 16);
    EXPECT_EQ(timer->GetTime(), 16);
}

TEST_F(TimeTest, SpeedFactorsAreTruncatedAndClampedToTheirField)
{
    struct Case
    {
        float k;
        float stored;
        int32_t timeAfter10ms;
    };
    // K is truncated toward zero (0.9 and 0.5 give 0, -1.7 gives -1), clamped to the signed 8-bit
    // range -128..127, and NaN gives 0. The time after 10 ms at group K 1 is the stored value ×10.
    const Case cases[] = {
        {1.0f, 1.0f, 10},          {2.0f, 2.0f, 20},         {0.9f, 0.0f, 0},        {0.5f, 0.0f, 0},
        {-1.0f, -1.0f, -10},       {-1.7f, -1.0f, -10},      {127.0f, 127.0f, 1270}, {300.0f, 127.0f, 1270},
        {-300.0f, -128.0f, -1280}, {std::nanf(""), 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.k);
        CGroupTimer* group = Manager().AttachGroupTimer(StringA24());
        CTimer* timer = group->AttachTimer();
        timer->SetK(c.k);
        // The group is given the same factor so its stored value can be checked. It is then set
        // back to 1 so that only the timer's own factor scales the frame.
        group->SetK(c.k);
        EXPECT_EQ(timer->GetK(), c.stored);
        EXPECT_EQ(group->GetK(), c.stored);
        group->SetK(1.0f);
        Frame(10.0);
        EXPECT_EQ(timer->GetTime(), c.timeAfter10ms);
        // Removing the group with its timer keeps the cases from piling up under the root.
        group->Destroy();
    }
}

TEST_F(TimeTest, DeltaProductThatOverflowsSixteenBitsIsClamped)
{
    CGroupTimer* fast = Manager().AttachGroupTimer(StringA24("fast"));
    fast->SetK(127);
    CTimer* forward = fast->AttachTimer();
    forward->SetK(127);
    CTimer* backward = fast->AttachTimer();
    backward->SetK(-128);

    Frame(600.0); // 500 after the clamp; 500 x 127 does not fit 16 bits
    // 500×127=63500 clamps to 32767 at the group. Forward's 32767×127 clamps again to 32767, and
    // backward's ×-128 clamps to -32768.
    EXPECT_EQ(fast->GetFrameDelta(), std::numeric_limits<int16_t>::max());
    EXPECT_EQ(fast->GetTime(), 32767);
    EXPECT_EQ(forward->GetTime(), 32767);
    EXPECT_EQ(backward->GetTime(), -32768);

    // A 32-bit time at its limit stays there instead of overflowing.
    forward->SetTime(std::numeric_limits<int32_t>::max() - 5);
    backward->SetTime(std::numeric_limits<int32_t>::min() + 5);
    // The group delta is 16×127=2032, and ×127 for forward clamps to 32767 again. Adding that to
    // max-5 (or subtracting it from min+5) saturates at the int32 bound.
    Frame(16.0);
    EXPECT_EQ(forward->GetTime(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(backward->GetTime(), std::numeric_limits<int32_t>::min());
}

TEST_F(TimeTest, TimeStaysExactPastTwoToTheTwentyFourMilliseconds)
{
    // 2^24 is where a float stops holding every whole millisecond. Only the system time is read as
    // float here, and the frame deltas below must still come out exact past that point.
    static_assert(std::is_same_v<decltype(Manager().GetSystemTime()), float>, "exposed as float");
    CTimer* timer = Manager().AttachTimer();
    // Jump the clock to about 4.7 hours of uptime (one long, clamped frame).
    Frame(16777216.0 + 3.0);
    // The jump frame was clamped to 500 ms, so only the clock, not the manager's time, sits past
    // 2^24.
    const int32_t start = Manager().GetTime();
    const int32_t timerStart = timer->GetTime();
    for (int i = 0; i < 50; ++i)
    {
        Frame(1.0);
        ASSERT_EQ(Manager().GetFrameDelta(), 1) << "frame " << i;
    }
    EXPECT_EQ(Manager().GetTime(), start + 50);
    EXPECT_EQ(timer->GetTime(), timerStart + 50);

    // Fractional frames: the residue carries over, so the sum of deltas follows the clock.
    int64_t sum = 0;
    for (int i = 0; i < 60; ++i)
    {
        // 1000/60 is about 16.67 ms. Deltas come out as 16 or 17 while the fraction carries
        // forward, so 60 frames sum to about 1000.
        Frame(1000.0 / 60.0);
        sum += Manager().GetFrameDelta();
    }
    EXPECT_NEAR(static_cast<double>(sum), 1000.0, 1.0);
    EXPECT_EQ(Manager().GetTime(), start + 50 + sum);
}

TEST_F(TimeTest, FirstUpdateSoonAfterConstructionSeesTheInitialOffset)
{
    CTimeManager::ResetForTests();
    m_Clock.Set(5000.0);
    Manager();
    m_Clock.Advance(5.0);
    Manager().Update();
    // The instance starts 20 ms ahead of the clock, so an update 5 ms after construction gives
    // 5-20=-15, and GetNowCopy reports the same value.
    EXPECT_EQ(Manager().GetFrameDelta(), -15);
    EXPECT_EQ(Manager().GetTime(), -15);
    EXPECT_EQ(CTimeManager::GetNowCopy(), -15);
}

TEST_F(TimeTest, GroupIndexKeepsTheLatestGroupAndRemovalErasesItsOwnId)
{
    CGroupTimer* first = Manager().AttachGroupTimer(StringA24("main"));
    CGroupTimer* second = Manager().AttachGroupTimer(StringA24("main"));
    // A second group with the same id replaces the first in the index. An empty id and an unknown
    // id both give null.
    EXPECT_EQ(Manager().GetTimer(StringA24("main")), second);
    EXPECT_EQ(Manager().GetTimer(StringA24()), nullptr);
    EXPECT_EQ(Manager().GetTimer(StringA24("absent")), nullptr);

    // The older group leaves the id to the newer one.
    ko::misc::CLifeHandle<CGroupTimer> kept(second);
    // Destroying the older group leaves the index entry alone, because that entry now names the
    // newer group.
    first->Destroy();
    EXPECT_EQ(Manager().GetTimer(StringA24("main")), second);
    EXPECT_EQ(kept.Get(), second);
    // Destroying the group that the entry names erases the entry.
    second->Destroy();
    EXPECT_EQ(Manager().GetTimer(StringA24("main")), nullptr);
    second = Manager().AttachGroupTimer(StringA24("main"));
    // The root's own child lookup by id finds the new group. An empty id finds nothing there too.
    EXPECT_EQ(Manager().GetRootGroup()->GetChildGroupTimer(StringA24("main")), second);
    EXPECT_EQ(Manager().GetRootGroup()->GetChildGroupTimer(StringA24()), nullptr);
}

TEST_F(TimeTest, RemovingAGroupRemovesItsSubtreeAndUnknownRemovalsAreIgnored)
{
    CGroupTimer* group = Manager().AttachGroupTimer(StringA24("g"));
    CGroupTimer* child = group->AttachGroupTimer(StringA24("c"));
    CTimer* timer = child->AttachTimer();
    CTimer* other = Manager().AttachTimer();
    const ko::misc::CLifeHandle<CGroupTimer> groupHandle(group), childHandle(child);
    const ko::misc::CLifeHandle<CTimer> timerHandle(timer), otherHandle(other);
    const ko::misc::CLifeHandle<CGroupTimer> rootHandle(Manager().GetRootGroup());

    // Removing a group expires the handles of everything below it and drops the child's "c" id
    // from the index.
    Manager().RemoveGroupTimer(group);
    EXPECT_TRUE(groupHandle.Expired());
    EXPECT_TRUE(childHandle.Expired());
    EXPECT_TRUE(timerHandle.Expired());
    EXPECT_EQ(Manager().GetTimer(StringA24("c")), nullptr);
    EXPECT_TRUE(Manager().GetRootGroup()->GetChildGroups().empty());

    Manager().RemoveGroupTimer(nullptr);
    Manager().RemoveTimer(nullptr);
    // Null arguments and the root itself are ignored. The frame below shows the tree still runs
    // afterward.
    Manager().RemoveGroupTimer(Manager().GetRootGroup()); // the root stays
    other->Destroy();
    EXPECT_TRUE(otherHandle.Expired());
    EXPECT_EQ(rootHandle.Get(), Manager().GetRootGroup());
    Frame(16.0);
    EXPECT_EQ(Manager().GetAppTime(), 16);
}

TEST_F(TimeTest, CloneCopiesStateTimersAndChildren)
{
    CGroupTimer* group = Manager().AttachGroupTimer(StringA24("g"));
    CGroupTimer* child = group->AttachGroupTimer(StringA24("c"));
    child->SetK(3);
    CTimer* timer = child->AttachTimer();
    timer->SetK(2);
    Frame(10.0);
    group->Pause(true);
    timer->Pause(true);

    // With no parent given, the clone goes under the root. It has no id, but it copies pause
    // state, time and K.
    CGroupTimer* copy = group->Clone();
    EXPECT_EQ(copy->GetParent(), Manager().GetRootGroup());
    EXPECT_TRUE(copy->GetId().empty());
    EXPECT_TRUE(copy->IsPaused());
    EXPECT_EQ(copy->GetTime(), 10);
    ASSERT_EQ(copy->GetChildGroups().size(), 1u);
    CGroupTimer* childCopy = *copy->GetChildGroups().begin();
    EXPECT_NE(childCopy, child);
    EXPECT_EQ(childCopy->GetK(), 3.0f);
    // Child K 3 over the 10 ms frame gives 30, and timer K 2 on top of that gives 60.
    EXPECT_EQ(childCopy->GetTime(), 30);
    ASSERT_EQ(childCopy->GetTimers().size(), 1u);
    CTimer* timerCopy = *childCopy->GetTimers().begin();
    EXPECT_EQ(timerCopy->GetTime(), 60);
    EXPECT_EQ(timerCopy->GetK(), 2.0f);
    EXPECT_TRUE(timerCopy->IsPaused());
    // Clones do not take over the index, so "c" still finds the original child.
    EXPECT_EQ(Manager().GetTimer(StringA24("c")), child);

    // Cloning a group under itself copies the subtree as it stood and ends.
    CGroupTimer* self = group->Clone(group);
    EXPECT_EQ(self->GetParent(), group);
    // The copy holds only the one child that existed before cloning, so the new group does not
    // copy itself in.
    EXPECT_EQ(self->GetChildGroups().size(), 1u);
    EXPECT_EQ(group->GetChildGroups().size(), 2u);
}

TEST_F(TimeTest, MovingTimersAndGroups)
{
    CGroupTimer* a = Manager().AttachGroupTimer(StringA24("a"));
    CGroupTimer* b = Manager().AttachGroupTimer(StringA24("b"));
    CGroupTimer* bChild = b->AttachGroupTimer(StringA24("bc"));
    // K 0 freezes a and everything that is later placed under a.
    a->SetK(0);
    CTimer* timer = a->AttachTimer();
    timer->SetGroup(b);
    EXPECT_TRUE(a->GetTimers().empty());
    EXPECT_EQ(b->GetTimers().count(timer), 1u);
    Frame(10.0);
    // b runs at K 1, so the moved timer gets the full 10 ms.
    EXPECT_EQ(timer->GetTime(), 10);

    b->SetParent(a);
    EXPECT_EQ(b->GetParent(), a);
    Frame(10.0);
    EXPECT_EQ(timer->GetTime(), 10); // a is frozen

    a->SetParent(bChild); // would cut the subtree off: refused
    EXPECT_EQ(a->GetParent(), Manager().GetRootGroup());
    // A group cannot become its own parent either.
    a->SetParent(a);
    EXPECT_EQ(a->GetParent(), Manager().GetRootGroup());
}

// n groups in a chain below parent, top first.
std::vector<CGroupTimer*> Chain(CGroupTimer* parent, int n)
{
    // The chain stops at the first refused attach, so a short result shows the bound was hit.
    std::vector<CGroupTimer*> chain;
    for (int i = 0; i < n; ++i)
    {
        parent = parent->AttachGroupTimer(StringA24());
        if (!parent) break;
        chain.push_back(parent);
    }
    return chain;
}

// A tree has at most 256 levels, the root's counted: a group attached, copied or moved past that is
// refused with one line, and the tree below the bound still runs and goes.
TEST_F(TimeTest, GroupsNestNoDeeperThanTheBound)
{
    enum Way
    {
        Attach,
        Copy,
        Move
    };
    struct Case
    {
        const char* name;
        Way way;
        int parentLevel; // 0: the subtree's own bottom group
        int subtreeLevels;
        bool fits;
    };
    // The root is level 1. A parent at level 255 takes an attach at 256. A 200-level subtree under
    // level 56 spans 57..256. A 127-level subtree copied under its own bottom (level 128) spans
    // 129..255, while 128 levels would span 130..257.
    const Case cases[] = {
        {"attach at the last level", Attach, 255, 1, true},
        {"attach past it", Attach, 256, 1, false},
        {"copy filling the bound", Copy, 56, 200, true},
        {"copy past it", Copy, 57, 200, false},
        {"copy under its own bottom filling the bound", Copy, 0, 127, true},
        {"copy under its own bottom past it", Copy, 0, 128, false},
        {"move filling the bound", Move, 56, 200, true},
        {"move past it", Move, 57, 200, false},
    };
    CGroupTimer* root = Manager().GetRootGroup();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<CGroupTimer*> subtree = Chain(root, c.subtreeLevels);
        ASSERT_EQ(int(subtree.size()), c.subtreeLevels);
        std::vector<CGroupTimer*> above;
        CGroupTimer* parent = subtree.back();
        // With parentLevel 0 the parent is the subtree's own bottom group; otherwise a separate
        // chain of parentLevel-1 groups sets it at that level.
        if (c.parentLevel)
        {
            above = Chain(root, c.parentLevel - 1);
            ASSERT_EQ(int(above.size()), c.parentLevel - 1);
            parent = above.back();
        }
        // This timer shows that the tree still runs after a refused or accepted placement.
        CTimer* bottomTimer = subtree.back()->AttachTimer();

        ko::test::LogCapture log;
        CGroupTimer* placed = nullptr;
        switch (c.way)
        {
        case Attach:
            placed = parent->AttachGroupTimer(StringA24("last"));
            break;
        case Copy:
            placed = subtree.front()->Clone(parent);
            break;
        case Move:
            subtree.front()->SetParent(parent);
            placed = subtree.front()->GetParent() == parent ? subtree.front() : nullptr;
            break;
        }
        EXPECT_EQ(placed != nullptr, c.fits);
        if (placed)
        {
            EXPECT_EQ(placed->GetParent(), parent);
        }
        EXPECT_EQ(log.Count("would nest timer groups deeper than 256; refused"), c.fits ? 0u : 1u);
        if (!c.fits)
        {
            // A refusal adds nothing at all, not even a partial copy.
            EXPECT_TRUE(parent->GetChildGroups().empty());
        }

        const int before = bottomTimer->GetTime();
        Frame(10.0);
        EXPECT_EQ(bottomTimer->GetTime(), before + 10);
        // Both chains are removed so the next case starts with the root childless.
        if (!above.empty()) Manager().RemoveGroupTimer(above.front());
        Manager().RemoveGroupTimer(subtree.front());
        EXPECT_TRUE(root->GetChildGroups().empty());
    }
}

TEST_F(TimeTest, TimerHandlesOwnTheirTimers)
{
    CGroupTimer* group = Manager().AttachGroupTimer(StringA24("g"));
    CTimer* raw = nullptr;
    ko::misc::CLifeHandle<CTimer> rawHandle;
    {
        CTimerWrapper handle(group->AttachTimer());
        raw = handle.Get();
        raw->SetK(2);
        Frame(10.0);
        raw->Pause(true);

        // Copying a wrapper clones its timer into the same group with the same time, K and pause
        // state.
        CTimerWrapper copy(handle);
        ASSERT_NE(copy.Get(), nullptr);
        EXPECT_NE(copy.Get(), raw);
        EXPECT_EQ(copy->GetGroup(), group);
        EXPECT_EQ(copy->GetTime(), 20);
        EXPECT_EQ(copy->GetK(), 2.0f);
        EXPECT_TRUE(copy->IsPaused());
        EXPECT_EQ(group->GetTimers().size(), 2u);

        CTimerWrapper empty;
        // Assigning an empty wrapper removes the held timer without cloning anything.
        copy = empty; // the held timer goes, nothing is cloned
        EXPECT_EQ(copy.Get(), nullptr);
        EXPECT_EQ(group->GetTimers().size(), 1u);

        const ko::misc::CLifeHandle<CTimer> replaced(raw);
        // Reset removes the timer held before and takes ownership of the new one. Leaving the
        // scope then removes that one too.
        handle.Reset(Manager().AttachTimer());
        EXPECT_TRUE(replaced.Expired());
        raw = handle.Get();
        rawHandle.Reset(raw);
    }
    EXPECT_TRUE(rawHandle.Expired());
    EXPECT_TRUE(group->GetTimers().empty());

    CTimer* removedEarly = Manager().AttachTimer();
    CTimerWrapper late(removedEarly);
    removedEarly->Destroy();
    // A timer removed from outside leaves the wrapper empty, so its Reset has nothing of its own
    // to remove.
    EXPECT_FALSE(late);
    EXPECT_EQ(late.Get(), nullptr);
    late.Reset(); // nothing of its own left to remove
}

TEST_F(TimeTest, GroupHandlesOwnTheirGroups)
{
    CGroupTimer* raw = nullptr;
    ko::misc::CLifeHandle<CGroupTimer> rawHandle;
    {
        CGroupTimerWrapper handle(Manager().AttachGroupTimer(StringA24("owned")));
        raw = handle.Get();
        raw->AttachTimer();
        // The copy is a clone that carries the timer. The index keeps "owned" on the original, as
        // with other clones.
        CGroupTimerWrapper copy(handle);
        EXPECT_NE(copy.Get(), raw);
        EXPECT_EQ(copy->GetTimers().size(), 1u);
        EXPECT_EQ(Manager().GetTimer(StringA24("owned")), raw);
        rawHandle.Reset(raw);
    }
    EXPECT_TRUE(rawHandle.Expired());
    EXPECT_TRUE(Manager().GetRootGroup()->GetChildGroups().empty());
}

// Owners (clip objects, sound types) may outlive the group their timer lived in; copying such an owner
// must not reach into the removed timer or group.
TEST_F(TimeTest, CopiesOfHandlesWhoseGroupWasRemovedHoldNothing)
{
    CGroupTimer* level = Manager().AttachGroupTimer(StringA24("level"));
    CTimerWrapper timer(level->AttachTimer());
    CGroupTimerWrapper child(level->AttachGroupTimer(StringA24("child")));
    // Destroying the level removes both the timer and the child that the wrappers hold.
    level->Destroy();

    CTimerWrapper timerCopy(timer);
    EXPECT_EQ(timerCopy.Get(), nullptr);
    CTimerWrapper assigned(Manager().AttachTimer());
    // Assigning from an emptied wrapper still removes the timer that assigned held before, which
    // is why the root ends with no timers.
    assigned = timer;
    EXPECT_EQ(assigned.Get(), nullptr);

    CGroupTimerWrapper childCopy(child);
    EXPECT_EQ(childCopy.Get(), nullptr);
    CGroupTimerWrapper childAssigned(Manager().AttachGroupTimer(StringA24("other")));
    childAssigned = child;
    EXPECT_EQ(childAssigned.Get(), nullptr);
    EXPECT_TRUE(Manager().GetRootGroup()->GetChildGroups().empty());
    EXPECT_EQ(Manager().GetRootGroup()->GetTimers().size(), 0u);
}

// A group or timer removed while someone kept a handle to it: the handle reads as none from then on,
// so what it hands the manager is none, and none stands for the root group.
TEST_F(TimeTest, HandlesOfRemovedGroupsAndTimersGiveNone)
{
    const ko::misc::CLifeHandle<CGroupTimer> gone(Manager().AttachGroupTimer(StringA24("gone")));
    const ko::misc::CLifeHandle<CTimer> goneTimer(gone.Get()->AttachTimer());
    CGroupTimer* moved = Manager().AttachGroupTimer(StringA24("moved"));
    CTimer* movedTimer = moved->AttachTimer();
    Manager().RemoveGroupTimer(gone.Get());
    EXPECT_EQ(gone.Get(), nullptr);
    EXPECT_EQ(goneTimer.Get(), nullptr);
    EXPECT_TRUE(gone.Expired());

    CGroupTimer* root = Manager().GetRootGroup();
    // The expired handle gives null, and a null group argument places the new timer under the
    // root.
    CTimer* timer = Manager().AttachTimer(gone.Get());
    EXPECT_EQ(timer->GetGroup(), root);
    EXPECT_EQ(root->GetTimers().count(timer), 1u);
    CGroupTimer* group = Manager().AttachGroupTimer(StringA24("child"), gone.Get());
    EXPECT_EQ(group->GetParent(), root);
    // Moving to a null group or parent also lands on the root.
    movedTimer->SetGroup(gone.Get());
    EXPECT_EQ(movedTimer->GetGroup(), root);
    moved->SetParent(gone.Get());
    EXPECT_EQ(moved->GetParent(), root);

    CTimerWrapper timerHandle(goneTimer.Get());
    EXPECT_EQ(timerHandle.Get(), nullptr);
    CGroupTimerWrapper groupHandle(gone.Get());
    EXPECT_EQ(groupHandle.Get(), nullptr);

    // A handle copied from one whose timer went holds nothing either.
    ko::misc::CLifeHandle<CTimer> copy = goneTimer;
    EXPECT_TRUE(copy.Expired());
    EXPECT_EQ(copy.Get(), nullptr);
}

TEST(TimeHelpers, ClampTakesEitherBoundOrder)
{
    EXPECT_EQ(Clamp(5.0f, 0, 10), 5.0f);
    EXPECT_EQ(Clamp(-5.0f, 0, 10), 0.0f);
    // The bounds are taken in either order, so 10,0 clamps to the same 0..10 range as 0,10.
    EXPECT_EQ(Clamp(50.0f, 10, 0), 10.0f);
    EXPECT_EQ(Clamp(-50.0f, 10, 0), 0.0f);
}

} // namespace
