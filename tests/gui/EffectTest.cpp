// Widget effects on the manual clock: the position time line, colour fades, flag changes, effects
// killed by others, and timers whose group a script removed.
#include "gui/ColorChangeEffect.h"
#include "gui/FlagsChangeEffect.h"
#include "gui/PositionChangeEffect.h"
#include "support/GuiHarness.h"

namespace ko::test
{
namespace
{

using core::CTimeManager;
using graphics::Color;
using gui::CBaseWidget;
using gui::CEffectPtr;
using misc::FloatVector;
// Intrusive pointer to the harness probe widget, so a test keeps its own reference while the root
// holds another.
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;

// Each test gets a fresh probe widget named "w" under the root, and effects are added to that
// widget.
class Effects : public GuiTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because it provides the root that the probe is added to.
        GuiTest::SetUp();
        m_Widget = new ProbeWidget("w");
        m_Root->AddWidget(m_Widget);
    }
    void TearDown() override
    {
        // Effects hold timers: they go before the time manager does.
        m_Root.reset();
        // The test's own reference goes as well, so no effect on the widget outlives the teardown
        // of the base fixture.
        m_Widget.reset();
        GuiTest::TearDown();
    }
    ProbePtr m_Widget;
};

TEST_F(Effects, PositionFollowsTheTimeLine)
{
    CEffectPtr e(new gui::CPositionChangeEffect(FloatVector(100, 0), 1000, 500));
    m_Widget->AddEffect(e);
    // One row per tick: how far the manual clock moves, then the x offset and dead state expected
    // afterwards.
    struct Step
    {
        double advance;
        float x;
        bool dead;
    };
    // The delay is 500 and the duration is 1000, and the clock totals are cumulative. At 750 the
    // move is 250 into its run, so x = 100 × 250 / 1000 = 25. At 1499 x is 99.9, and only at 1500
    // does it reach exactly 100 and die.
    const Step steps[] = {{250, 0, false},  {250, 0, false},     {250, 25, false},
                          {250, 50, false}, {499, 99.9f, false}, {1, 100, true}};
    for (const Step& s : steps)
    {
        Tick(s.advance);
        // Streaming the clock's time labels which step failed.
        EXPECT_NEAR(m_Widget->GetOffset().x, s.x, 1e-4) << m_Clock.Now();
        EXPECT_EQ(e->IsDead(), s.dead) << m_Clock.Now();
    }
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(100, 0));
    EXPECT_EQ(m_Widget->GetEffects().size(), 1u); // dropped at the next update
    // After the dead effect is dropped, the offset stays at its target instead of snapping back.
    Tick(500);
    EXPECT_TRUE(m_Widget->GetEffects().empty());
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(100, 0));
}

TEST_F(Effects, ColourFadesChannelByChannelToExactlyTheTarget)
{
    m_Widget->SetColor(Color(255, 255, 255, 255));
    CEffectPtr e(new gui::CColorChangeEffect(Color(10, 20, 30, 0), 1000, 0));
    m_Widget->AddEffect(e);
    Tick(250);
    // 255 + (target - 255) x 0.25, truncated toward zero.
    EXPECT_EQ(m_Widget->GetColor(), Color(193, 196, 198, 191));
    // At 750 elapsed the factor is 0.75. Red is 255 + (10 − 255) × 0.75 = 71.25, which gives 71,
    // and alpha is 255 − 191.25 = 63.75, which gives 63.
    Tick(500);
    EXPECT_EQ(m_Widget->GetColor(), Color(71, 78, 86, 63));
    Tick(250);
    // At exactly the full duration every channel lands on the target, with no truncation left
    // over.
    EXPECT_EQ(m_Widget->GetColor(), Color(10, 20, 30, 0));
    EXPECT_TRUE(e->IsDead());

    // A duration of 0 jumps once the delay is over.
    CEffectPtr jump(new gui::CColorChangeEffect(Color(1, 2, 3, 4), 0, 100));
    m_Widget->AddEffect(jump);
    // Halfway through the 100 delay nothing moves, so the colour is still the previous fade's
    // target.
    Tick(50);
    EXPECT_EQ(m_Widget->GetColor(), Color(10, 20, 30, 0));
    Tick(50);
    EXPECT_EQ(m_Widget->GetColor(), Color(1, 2, 3, 4));
}

// Test effect that marks another effect dead each time it updates, without touching the widget.
class KillerEffect : public gui::CEffect
{
public:
    explicit KillerEffect(CEffectPtr victim) : m_Victim(std::move(victim)) {}
    void UpdateWidget(CBaseWidget&) override { m_Victim->SetDead(true); }

private:
    CEffectPtr m_Victim;
};

TEST_F(Effects, AnEffectKilledByAnotherGoesAtTheNextFrame)
{
    CEffectPtr victim(new gui::CPositionChangeEffect(FloatVector(50, 50), 1000, 0));
    // The killer is added ahead of its victim, so the victim is marked dead within the same frame
    // it updates in.
    m_Widget->AddEffect(new KillerEffect(victim));
    m_Widget->AddEffect(victim);
    Tick(100);
    EXPECT_TRUE(victim->IsDead());
    // Both effects are still listed because a dead effect is only removed at the following update.
    EXPECT_EQ(m_Widget->GetEffects().size(), 2u);
    // 100 of 1000 gives 50 × 0.1 = 5 on each axis.
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(5, 5)); // it still ran in this frame
    Tick(100);
    // Only the killer remains, since nothing ever marks it dead.
    EXPECT_EQ(m_Widget->GetEffects().size(), 1u);
    // The offset no longer advances once the victim is gone.
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(5, 5));
}

TEST_F(Effects, FlagsChangeAfterTheDelayAndEnd)
{
    m_Widget->AddFlags(CBaseWidget::FlagHidden);
    // Clears the hidden flag after a delay of 300.
    CEffectPtr e(new gui::CFlagsChangeEffect(CBaseWidget::FlagHidden, false, 300));
    m_Widget->AddEffect(e);
    // One unit short of the delay, so the flag is still set.
    Tick(299);
    EXPECT_TRUE(m_Widget->GetFlags() & CBaseWidget::FlagHidden);
    Tick(1);
    EXPECT_FALSE(m_Widget->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_TRUE(e->IsDead());
    // With a delay of 0 the flag is set on the first update.
    m_Widget->AddEffect(new gui::CFlagsChangeEffect(CBaseWidget::FlagDisabled, true, 0));
    Tick(1);
    EXPECT_TRUE(m_Widget->GetFlags() & CBaseWidget::FlagDisabled);
}

TEST_F(Effects, EffectsRunOnTheirGroupsClock)
{
    CTimeManager& time = CTimeManager::Instance();
    core::CGroupTimer* fx = time.AttachGroupTimer(StringA24("fx"));
    CEffectPtr byPointer(new gui::CPositionChangeEffect(FloatVector(100, 0), 1000, 0, fx));
    m_Widget->AddEffect(byPointer);
    // With K set to 2, 250 on the clock is 500 on the group, so the move is half done: 100 × 500 /
    // 1000 = 50.
    fx->SetK(2); // the group runs at double speed
    Tick(250);
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(50, 0));

    ProbePtr other(new ProbeWidget("other"));
    m_Root->AddWidget(other);
    // Naming the group "fx" reaches the same group as passing its pointer. This effect starts at
    // this point, so its next 250 likewise gives 50.
    other->AddEffect(new gui::CPositionChangeEffect(FloatVector(0, 100), 1000, 0, "fx"));
    Tick(250);
    EXPECT_EQ(other->GetOffset(), FloatVector(0, 50));
}

TEST_F(Effects, ARemovedGroupEndsItsEffectsAtTheirTargets)
{
    CTimeManager& time = CTimeManager::Instance();
    core::CGroupTimer* fx = time.AttachGroupTimer(StringA24("fx"));
    // Life handle on the group, used below to show that it yields null once the group is removed.
    const misc::CLifeHandle<core::CGroupTimer> held(fx);
    CEffectPtr move(new gui::CPositionChangeEffect(FloatVector(100, 0), 1000, 0, "fx"));
    CEffectPtr fade(new gui::CColorChangeEffect(Color(0, 0, 0, 0), 1000, 0, fx));
    CEffectPtr hide(new gui::CFlagsChangeEffect(CBaseWidget::FlagHidden, true, 5000, fx));
    for (const CEffectPtr& e : {move, fade, hide}) m_Widget->AddEffect(e);
    Tick(100);
    // The group still runs at K = 1 here: 100 × 100 / 1000 = 10.
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(10, 0));
    time.RemoveGroupTimer(fx); // as a script may
    // On the next update each effect on the removed group jumps to its end state and dies, even
    // the flag change whose 5000 delay had not passed.
    Tick(100);
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(100, 0));
    EXPECT_EQ(m_Widget->GetColor(), Color(0, 0, 0, 0));
    EXPECT_TRUE(m_Widget->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_TRUE(move->IsDead() && fade->IsDead() && hide->IsDead());

    // An effect made with the removed group (a handle of it gives none), or with a name no group has,
    // runs on the root group.
    ASSERT_EQ(held.Get(), nullptr);
    // It moves from 100 toward 0 on the root clock, so after 50 of 100 the offset is halfway, at
    // 50.
    CEffectPtr late(new gui::CPositionChangeEffect(FloatVector(0, 0), 100, 0, held.Get()));
    CEffectPtr unnamed1(new gui::CPositionChangeEffect(FloatVector(0, 0), 100, 0, "nowhere"));
    // Two effects are made with the same unknown name, yet the warning appears only once.
    CEffectPtr unnamed2(new gui::CPositionChangeEffect(FloatVector(0, 0), 100, 0, "nowhere"));
    m_Widget->AddEffect(late);
    Tick(50);
    EXPECT_EQ(m_Widget->GetOffset(), FloatVector(50, 0));
    EXPECT_EQ(CountLog("timer group \"nowhere\" does not exist"), 1);
}

} // namespace
} // namespace ko::test
