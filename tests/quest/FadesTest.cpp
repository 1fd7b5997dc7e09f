// Object fades: the transparency over a fade's time, the effects list (newest first, finished ones
// dropped at once), fades started by a group's change of state, and how fades end when their timer
// group, their duration or their level is gone.
#include "quest/QuestFixture.h"

#include "quest/effects/AlphaEffect.h"

#include "core/time/GroupTimer.h"

#include <cmath>
#include <limits>

namespace ko::test
{
namespace
{
using qe::CAlphaEffect;
using qe::CBaseSceneObject;
using qe::CBaseSceneObjectPtrT;
using qe::CEffectsList;

class Fades : public QuestTest
{
protected:
    // Moves the clock by ms in steps the time manager never clamps, then runs the effects once.
    void Run(int ms)
    {
        while (ms > 0)
        {
            const int step = std::min(ms, 250);
            m_Clock.Advance(step);
            core::CTimeManager::Instance().Update();
            ms -= step;
        }
        CEffectsList::Instance().Update();
    }
    static CBaseSceneObjectPtrT Object() { return CBaseSceneObjectPtrT(new qe::CImageObject()); }
};

TEST_F(Fades, TransparencyOverTheFadesTime)
{
    CBaseSceneObjectPtrT out = Object(), in = Object(), held = Object();
    CEffectsList& list = CEffectsList::Instance();
    list.AddEffect(new CAlphaEffect(out, false, false, 1000, nullptr));
    list.AddEffect(new CAlphaEffect(in, true, false, 1000, nullptr));
    list.AddEffect(new CAlphaEffect(held, true, true, 500, nullptr));
    EXPECT_EQ(out->GetTransparency(), -1); // nothing before the first update
    const struct
    {
        int ms;
        float out, in, held;
        unsigned running;
    } steps[] = {{250, 0.75f, 0.25f, 1.0f, 3},
                 {250, 0.5f, 0.5f, 1.0f, 3},
                 {1, 0.499f, 0.501f, -1, 2},
                 {499, 0.0f, 1.0f, -1, 2},
                 {1, -1, -1, -1, 0}};
    for (const auto& s : steps)
    {
        Run(s.ms);
        EXPECT_NEAR(out->GetTransparency(), s.out, 1e-6) << s.ms;
        EXPECT_NEAR(in->GetTransparency(), s.in, 1e-6) << s.ms;
        EXPECT_NEAR(held->GetTransparency(), s.held, 1e-6) << s.ms;
        EXPECT_EQ(list.EnumEffects(), s.running) << s.ms;
    }
}

// Newest first; a finished effect is erased while the list is walked, the others run on.
TEST_F(Fades, NewestFirstAndErasedWhileWalked)
{
    struct Probe : qe::CBaseEffect
    {
        Probe(std::string* log, char name, int runs) : log(log), name(name), runs(runs) {}
        bool Update() override
        {
            *log += name;
            return --runs > 0;
        }
        std::string* log;
        char name;
        int runs;
    };
    std::string log;
    CEffectsList& list = CEffectsList::Instance();
    list.AddEffect(new Probe(&log, 'a', 3));
    list.AddEffect(new Probe(&log, 'b', 1));
    list.AddEffect(new Probe(&log, 'c', 2));
    list.AddEffect(qe::CBaseEffectPtrT());
    for (int i = 0; i < 4; ++i) list.Update();
    EXPECT_EQ(log, "cba"
                   "ca"
                   "a");
    EXPECT_EQ(list.EnumEffects(), 0u);
    EXPECT_FALSE(qe::CBaseEffect().Update());
}

// A group's change of state fades the new state in and the old one out; only the first fade of the
// call takes the hold switch. A hidden child stays drawn while it fades out.
TEST_F(Fades, GroupStateChangesFade)
{
    LogCapture quiet;
    auto group = Make<qe::CSceneGroup>(
        "<group id='g'><object type='image' id='a'/><object type='image' id='b' object_flags='2'/>"
        "<object type='image' id='c'/></group>");
    CBaseSceneObject* a = group->GetChildList()[0].get();
    CBaseSceneObject* b = group->GetChildList()[1].get();
    CBaseSceneObject* c = group->GetChildList()[2].get();
    group->SetCurrent(StringA88("b"), true, 0.5f * 1000, nullptr);
    EXPECT_EQ(CEffectsList::Instance().EnumEffects(), 3u);
    EXPECT_TRUE(a->ReadObjectFlag(CBaseSceneObject::ObjectFlagHidden));
    EXPECT_FALSE(b->ReadObjectFlag(CBaseSceneObject::ObjectFlagHidden));
    Run(100);
    // Walked from the last child: c's fade-out came first and holds; b fades in, a fades out.
    EXPECT_FLOAT_EQ(c->GetTransparency(), 1.0f);
    EXPECT_FLOAT_EQ(b->GetTransparency(), 0.2f);
    EXPECT_FLOAT_EQ(a->GetTransparency(), 0.8f);
    EXPECT_TRUE(a->IsFading());
    Run(401);
    EXPECT_EQ(a->GetTransparency(), -1);
    EXPECT_EQ(CEffectsList::Instance().EnumEffects(), 0u);

    // A visible state chosen again, and a hidden one left hidden, start nothing.
    group->SetCurrent(StringA88("b"), false, 500, nullptr);
    EXPECT_EQ(CEffectsList::Instance().EnumEffects(), 0u);
}

TEST_F(Fades, FadesThatCannotRunEndAtTheirFirstUpdate)
{
    core::CGroupTimer* timers = core::CTimeManager::Instance().AttachGroupTimer(StringA24("fades"));
    ASSERT_NE(timers, nullptr);
    CBaseSceneObjectPtrT grouped = Object(), nan = Object(), negative = Object(), tiny = Object();
    CEffectsList& list = CEffectsList::Instance();
    list.AddEffect(new CAlphaEffect(grouped, false, false, 1000, timers));
    list.AddEffect(new CAlphaEffect(nan, false, false, std::numeric_limits<float>::quiet_NaN(), nullptr));
    list.AddEffect(new CAlphaEffect(negative, true, true, -5, nullptr));
    list.AddEffect(new CAlphaEffect(tiny, false, false, 0.1f, nullptr));
    grouped->SetTransparency(0.3f);
    nan->SetTransparency(0.3f);
    negative->SetTransparency(0.3f);
    Run(0);
    EXPECT_EQ(nan->GetTransparency(), -1);
    EXPECT_EQ(negative->GetTransparency(), -1);
    EXPECT_EQ(tiny->GetTransparency(), -1); // 0.1 or less sets nothing while it runs
    EXPECT_FLOAT_EQ(grouped->GetTransparency(), 1.0f);
    EXPECT_EQ(list.EnumEffects(), 2u);
    Run(1);
    EXPECT_EQ(list.EnumEffects(), 1u); // the short one is over
    core::CTimeManager::Instance().RemoveGroupTimer(timers);
    Run(16);
    EXPECT_EQ(grouped->GetTransparency(), -1); // its timer went with the group
    EXPECT_EQ(list.EnumEffects(), 0u);
}

// Clear ends each fade at its end: no object is left half-transparent, drawn though hidden.
TEST_F(Fades, ClearEndsEveryFade)
{
    CBaseSceneObjectPtrT o = Object();
    o->RaiseObjectFlag(CBaseSceneObject::ObjectFlagHidden);
    CEffectsList::Instance().AddEffect(new CAlphaEffect(o, false, false, 1000, nullptr));
    Run(300);
    EXPECT_FLOAT_EQ(o->GetTransparency(), 0.7f);
    CEffectsList::Instance().Clear();
    EXPECT_EQ(o->GetTransparency(), -1);
    EXPECT_FALSE(o->IsFading());
    EXPECT_EQ(CEffectsList::Instance().EnumEffects(), 0u);
    // Dropping the list ends what is left too.
    CEffectsList::Instance().AddEffect(new CAlphaEffect(o, false, false, 1000, nullptr));
    Run(300);
    CEffectsList::ResetForTests();
    EXPECT_EQ(o->GetTransparency(), -1);
}

// A level going away ends only its own objects' fades: dropping a temporary level (a partial form read
// from a save, a clone) leaves the live level's fade running.
TEST_F(Fades, ADroppedLevelEndsOnlyItsOwnFades)
{
    LoadFixtureQuest();
    CBaseSceneObjectPtrT key = HallObject("key");
    CEffectsList::Instance().AddEffect(new CAlphaEffect(key, false, false, 1000, nullptr));
    {
        qe::CLevelPtrT temporary(new qe::CLevel());
        temporary->Load(&Xml("<level id='hall'><scene id='hall'><objects><object type='image' id='key'/>"
                             "</objects></scene></level>"),
                        true);
        CBaseSceneObjectPtrT copy =
            temporary->FindObjectById(StringA88("hall"), StringA88("key"), false, false);
        ASSERT_TRUE(copy);
        CEffectsList::Instance().AddEffect(new CAlphaEffect(copy, true, false, 1000, nullptr));
        qe::CLevelPtrT clone(Hall().Clone());
        Run(100);
        EXPECT_EQ(CEffectsList::Instance().EnumEffects(), 2u);
        temporary.reset();
        clone.reset();
        EXPECT_EQ(copy->GetTransparency(), -1);
    }
    EXPECT_EQ(CEffectsList::Instance().EnumEffects(), 1u);
    Run(100);
    EXPECT_FLOAT_EQ(key->GetTransparency(), 0.8f);
    // The live level itself going ends its fade.
    m_Quest.reset();
    EXPECT_EQ(key->GetTransparency(), -1);
    EXPECT_EQ(CEffectsList::Instance().EnumEffects(), 0u);
}

} // namespace
} // namespace ko::test
