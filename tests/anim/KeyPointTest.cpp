// Key-point animation on a clock the test moves: the animation time of each type and direction, the
// walk over key points, interpolation, stopped and paused objects, and the clocks the walk cannot
// take as they are (negative, without a period).
#include "ClipFixture.h"

#include "anim/ClipViewObject.h"
#include "anim/ImageObject.h"
#include "anim/PathObject.h"
#include "core/time/Timer.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace ko::anim_test
{
namespace
{

using graphics::Color;
using misc::FloatVector;
using misc::anim::CClipViewObject;
using misc::anim::CImageObject;
using misc::anim::CPathObject;

// Three key points at 0, 500 and 1000 ms: along the top edge, then down; black at 500.
std::string ThreeKeyPoints(const std::string& attributes)
{
    // The caller's attributes go into the image tag, so each test picks the animation type and
    // direction. Only the first two key points carry a polygon, and flip flags, custom flags and
    // angle step 1/2/3, 4/8/16 and 0/1/2 so that each key point's values are easy to tell apart.
    return "<Clip id=\"k\" w=\"100\" h=\"100\"><image id=\"o\" vis=\"true\" " + attributes +
           ">"
           "<kp t=\"0\" p=\"0 0\" c=\"-1\" itpl=\"true\" fl=\"1\" cf=\"4\" a=\"0\" py=\"0 0 10 0 10 10 0 "
           "10\"/>"
           "<kp t=\"500\" p=\"100 0\" c=\"-16777216\" itpl=\"true\" fl=\"2\" cf=\"8\" a=\"1\" py=\"0 0 30 0 "
           "30 20 0 20\"/>"
           "<kp t=\"1000\" p=\"100 100\" c=\"-1\" itpl=\"true\" fl=\"3\" cf=\"16\" a=\"2\"/>"
           "<sd k=\"1000\" id=\"s1000\"/><sd k=\"0\" id=\"s0\"/><sd k=\"0\" id=\"second\"/></image></Clip>";
}

// Fixture for clips holding one object. Every helper loads into m_Clip, and the tests drive time
// either through SetTime/MoveTime or through Tick followed by m_Clip.Update.
class KeyPointTest : public ClipsTest
{
protected:
    // Compiles the XML, loads clip "k" into m_Clip and expects exactly one object. It returns
    // nullptr when the clip has no objects, so callers stop at their ASSERT_NE instead of
    // dereferencing a bad pointer.
    CClipObject* LoadOne(const std::string& clipXml)
    {
        LoadXml(clipXml);
        EXPECT_TRUE(m_Clip.Load("k"));
        EXPECT_EQ(m_Clip.GetObjects().size(), 1u);
        return m_Clip.GetObjects().empty() ? nullptr : m_Clip.GetObjects()[0];
    }
    // Types and directions are written as plain numbers, so the tests can also pass values outside
    // the valid range.
    CClipObject* Three(int type, int direction)
    {
        return LoadOne(
            ThreeKeyPoints("at=\"" + std::to_string(type) + "\" ad=\"" + std::to_string(direction) + "\""));
    }

    // The clip whose objects the tests inspect; each LoadOne call reloads it.
    CClip m_Clip;
};

// Worked cases for type 0 (once), 1 (loop) and 2 (ping-pong) over key points ending at 1000. Once
// clamps: 1200 gives 1000, and backward 300 gives 1000 - 300 = 700. Loop wraps, but a period's end
// stays at the end: 1000 gives 1000, 1001 gives 1, and backward 1001 gives 999. Ping-pong returns
// after 1000: 1500 gives 1000 - 500 = 500, 2000 gives 0, and 2100 gives 100.
TEST_F(KeyPointTest, AnimationTimeFollowsTypeAndDirection)
{
    const struct
    {
        int type, direction, clock, time;
    } cases[] = {
        {0, 0, 300, 300},   {0, 0, 1200, 1000}, {0, 1, 300, 700},   {0, 1, 1200, 0},   {1, 0, 0, 0},
        {1, 0, 1000, 1000}, {1, 0, 1001, 1},    {1, 0, 2000, 1000}, {1, 1, 1001, 999}, {1, 1, 1000, 0},
        {2, 0, 700, 700},   {2, 0, 1500, 500},  {2, 0, 2000, 0},    {2, 0, 2100, 100}, {2, 1, 1500, 500},
        {2, 1, 700, 300},   {2, 1, 2000, 1000},
    };
    // Each case loads a fresh object, so no walk state carries over from the previous case.
    for (const auto& c : cases)
    {
        CClipObject* o = Three(c.type, c.direction);
        ASSERT_NE(o, nullptr);
        // The second argument is false here, and only the computed time is checked; the walk tests
        // pass true and read positions.
        o->SetTime(c.clock, false);
        EXPECT_EQ(o->GetTime(), c.time) << c.type << "/" << c.direction << " at " << c.clock;
    }
    // A once object's period is its last key point's time. Ping-pong's period covers the way there
    // and back, 2 × 1000.
    EXPECT_EQ(Three(0, 0)->GetPeriodTime(), 1000);
    EXPECT_EQ(Three(2, 0)->GetPeriodTime(), 2000);
}

// Positions follow from the times above. Once at 250 is halfway from (0,0) to (100,0). Backward
// once at 300 is time 700, 0.4 of the way from (100,0) to (100,100), giving (100,40). Loop at 1001
// is time 1, 1/500 of 100, giving x 0.2. Backward ping-pong at 1250 is time 250, giving (50,0).
TEST_F(KeyPointTest, TheWalkShowsTheStateOfItsTime)
{
    const struct
    {
        int type, direction, clock;
        FloatVector pos;
    } cases[] = {
        {0, 0, 250, {50, 0}},
        {0, 0, 500, {100, 0}},
        {0, 0, 750, {100, 50}},
        {0, 1, 300, {100, 40}},
        {1, 0, 1001, {0.2f, 0}},
        // At a period's end the first key point of the next one is applied last.
        {1, 0, 1000, {0, 0}},
        {1, 1, 250, {100, 50}},
        {2, 0, 1500, {100, 0}},
        {2, 0, 1750, {50, 0}},
        {2, 1, 1500, {100, 0}},
        {2, 1, 1250, {50, 0}},
    };
    for (const auto& c : cases)
    {
        CClipObject* o = Three(c.type, c.direction);
        ASSERT_NE(o, nullptr);
        o->SetTime(c.clock, true);
        EXPECT_NEAR(o->GetPos().x, c.pos.x, 1e-4) << c.type << "/" << c.direction << " at " << c.clock;
        EXPECT_NEAR(o->GetPos().y, c.pos.y, 1e-4) << c.type << "/" << c.direction << " at " << c.clock;
    }
    // Set past its end, a once object keeps what it showed: only key points exactly at the new time
    // apply. Moved there, it passes them all.
    CClipObject* o = Three(0, 0);
    // Time 100 is a fifth of the way to the key point at 500, so the object shows (20,0).
    o->SetTime(100, true);
    o->SetTime(1200, true);
    EXPECT_EQ(o->GetPos(), FloatVector(20, 0));
    o->SetTime(100, true);
    // MoveTime walks from 100 to 1200, applying the key points at 500 and 1000 on the way. SetTime
    // to 1200 applies neither.
    o->MoveTime(1200, true);
    EXPECT_EQ(o->GetPos(), FloatVector(100, 100));
}

// In loop mode, 900 is 0.8 of the way from (100,0) to (100,100), giving (100,80). Moving to 1100
// crosses the period end, and time 100 is 100/500 of the first segment, giving (20,0).
TEST_F(KeyPointTest, MovingThroughAPeriodEndAppliesItsKeyPointsInOrder)
{
    CClipObject* o = Three(1, 0);
    ASSERT_NE(o, nullptr);
    o->SetTime(900, true);
    EXPECT_EQ(o->GetPos(), FloatVector(100, 80));
    o->MoveTime(1100, true);
    // The key point at 1000, then the one at 0 of the next period, then on toward 500.
    EXPECT_EQ(o->GetPos(), FloatVector(20, 0));
    EXPECT_EQ(o->GetSegmentStart(), 0);
    EXPECT_EQ(o->GetSegmentEnd(), 1);
    EXPECT_EQ(o->GetTime(), 100);
}

// Interpolate is called directly with a fraction between key points 0 and 1, with no clock
// involved. Position, angle and the polygon scale linearly. Color channels drop their fraction:
// 255 × 0.5 = 127.5 shows as 127, and 255 × 0.75 = 191.25 shows as 191.
TEST_F(KeyPointTest, InterpolationBetweenTwoKeyPoints)
{
    CClipObject* o = Three(0, 0);
    ASSERT_NE(o, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float x;
        FloatVector pos;
        int flip, custom;
        Color color;
        float angle;
    } cases[] = {
        {0.5f, {50, 0}, 1, 0, {127, 127, 127, 255}, 0.5f},
        {0.9995f, {99.95f, 0}, 2, 8, {0, 0, 0, 255}, 0.9995f},
        {0.0005f, {0.05f, 0}, 1, 4, {254, 254, 254, 255}, 0.0005f},
        {0.25f, {25, 0}, 1, 0, {191, 191, 191, 255}, 0.25f},
        // Outside 0..1 (and NaN) the ends hold.
        {-1.0f, {0, 0}, 1, 4, {255, 255, 255, 255}, 0},
        {2.0f, {100, 0}, 2, 8, {0, 0, 0, 255}, 1},
        {nan, {0, 0}, 1, 4, {255, 255, 255, 255}, 0},
    };
    // The same object is reused, so each expected state must follow from x and the two key points
    // alone, not from the previous case.
    for (const auto& c : cases)
    {
        o->Interpolate(c.x, 0, 1);
        const ClipObjectBase::KeyPoint& k = o->GetCurrent();
        EXPECT_NEAR(k.pos.x, c.pos.x, 1e-3) << c.x;
        EXPECT_NEAR(k.pos.y, c.pos.y, 1e-3) << c.x;
        EXPECT_EQ(k.flipFlags, c.flip) << c.x;
        EXPECT_EQ(k.customFlags, c.custom) << c.x;
        EXPECT_EQ(k.color, c.color) << c.x;
        EXPECT_NEAR(k.angle, c.angle, 1e-5) << c.x;
        // Corner 2 goes from (10, 10) to (30, 20) with the position.
        const float x = c.pos.x / 100;
        EXPECT_NEAR(k.poly.points[2].x, 10 + 20 * x, 1e-3) << c.x;
        EXPECT_NEAR(k.poly.points[2].y, 10 + 10 * x, 1e-3) << c.x;
        EXPECT_EQ(k.poly.points[0], FloatVector(0, 0)) << c.x;
    }
}

// At exactly 500 the second key point is applied whole: black, flip 2 and angle 1, all read back
// through the object's getters.
TEST_F(KeyPointTest, KeyPointsAreAppliedThroughTheObjectsSetters)
{
    CClipObject* o = Three(0, 0);
    ASSERT_NE(o, nullptr);
    o->SetTime(500, true);
    EXPECT_EQ(o->GetPos(), FloatVector(100, 0));
    EXPECT_EQ(o->GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(o->GetFlipFlags(), 2);
    EXPECT_NEAR(o->GetAngle(), 1.0f, 1e-6);
    // Image objects have no custom flags.
    EXPECT_EQ(o->GetCustomFlags(), 0);
    // GetState packs the same values into a KeyPoint.
    const ClipObjectBase::KeyPoint state = o->GetState();
    EXPECT_EQ(state.pos, FloatVector(100, 0));
    EXPECT_EQ(state.flipFlags, 2);
}

// Stop leaves a paused timer behind, so application ticks no longer move the object.
TEST_F(KeyPointTest, StoppedObjectsShowAFrozenTime)
{
    CClipObject* o = Three(1, 0);
    ASSERT_NE(o, nullptr);
    o->Stop();
    EXPECT_EQ(o->GetAnimationState(), CClipObject::AnimationStateStopped);
    EXPECT_TRUE(o->GetTimer());
    EXPECT_TRUE(o->GetTimer()->IsPaused());
    o->SetTime(250, true);
    EXPECT_EQ(o->GetPos(), FloatVector(50, 0));
    // Past the last key point: the last key point with its own flip flags and custom flags 0.
    o->SetTime(1500, true);
    EXPECT_EQ(o->GetPos(), FloatVector(100, 100));
    EXPECT_EQ(o->GetCurrent().flipFlags, 3);
    EXPECT_EQ(o->GetCurrent().customFlags, 0);
    // 300 ms pass but elapsed stays at the 1500 it was set to.
    Tick(300);
    m_Clip.Update();
    EXPECT_EQ(o->GetElapsed(), 1500);
    EXPECT_EQ(o->GetPos(), FloatVector(100, 100));
    // Play from stopped starts at 0.
    o->Stop();
    // Play after Stop restarts from time 0, not from the frozen 1500.
    o->Play();
    m_Clip.Update();
    EXPECT_EQ(o->GetPos(), FloatVector(0, 0));
    Tick(250);
    m_Clip.Update();
    EXPECT_EQ(o->GetPos(), FloatVector(50, 0));
}

// A bare image object starts stopped, set to play once, with no key points. Loading it through a
// clip switches it to playing.
TEST_F(KeyPointTest, ObjectsStartStoppedAndTheClipPlaysThem)
{
    CImageObject fresh;
    EXPECT_EQ(fresh.GetAnimationState(), CClipObject::AnimationStateStopped);
    EXPECT_EQ(fresh.GetAnimationType(), CClipObject::AnimationTypeOnce);
    EXPECT_EQ(fresh.GetKeyPointCount(), 0);
    CClipObject* o = Three(0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetAnimationState(), CClipObject::AnimationStatePlaying);
    // On application time until paused: no timer yet.
    EXPECT_FALSE(o->GetTimer());
    // 250 ms of application time is halfway to the key point at 500.
    Tick(250);
    m_Clip.Update();
    EXPECT_EQ(o->GetPos(), FloatVector(50, 0));
}

// Pause creates the object's own timer at the elapsed 100. The 300 ms that pass while paused are
// not counted, and after Play 150 more bring elapsed to 250, halfway to (100,0).
TEST_F(KeyPointTest, PauseAndPlayContinueAndTheRootGroupStopsThem)
{
    CClipObject* o = Three(0, 0);
    ASSERT_NE(o, nullptr);
    Tick(100);
    m_Clip.Update();
    m_Clip.Pause();
    EXPECT_EQ(o->GetAnimationState(), CClipObject::AnimationStatePaused);
    ASSERT_TRUE(o->GetTimer());
    EXPECT_EQ(o->GetElapsed(), 100);
    Tick(300);
    m_Clip.Update();
    EXPECT_EQ(o->GetElapsed(), 100);
    m_Clip.Play();
    Tick(150);
    m_Clip.Update();
    EXPECT_EQ(o->GetElapsed(), 250);
    EXPECT_EQ(o->GetPos(), FloatVector(50, 0));

    // The timer lives in the root group: pausing the application's time stops the object too.
    core::CTimeManager::Instance().Pause(true);
    Tick(300);
    m_Clip.Update();
    EXPECT_EQ(o->GetElapsed(), 250);
    core::CTimeManager::Instance().Pause(false);
    Tick(250);
    m_Clip.Update();
    EXPECT_EQ(o->GetElapsed(), 500);
    EXPECT_EQ(o->GetPos(), FloatVector(100, 0));
}

// A negative clock is clamped to 0 for both elapsed and time, and the position stays at the first
// key point. That holds even for the smallest int32_t.
TEST_F(KeyPointTest, NegativeClocksShowTheStart)
{
    CClipObject* o = Three(1, 0);
    ASSERT_NE(o, nullptr);
    o->SetTime(-5, true);
    EXPECT_EQ(o->GetElapsed(), 0);
    EXPECT_EQ(o->GetTime(), 0);
    EXPECT_EQ(o->GetPos(), FloatVector(0, 0));
    o->MoveTime(std::numeric_limits<int32_t>::min(), true);
    EXPECT_EQ(o->GetPos(), FloatVector(0, 0));

    // A timer running backwards passes below 0 and stays at the start.
    o->SetTime(300, true);
    // Pause then Play gives the object a timer, which SetK(-1) then runs backwards. Four ticks of
    // 200 ms take it from 300 to about -500.
    o->Pause();
    o->Play();
    o->GetTimer()->SetK(-1);
    for (int i = 0; i < 4; ++i)
    {
        Tick(200);
        m_Clip.Update();
    }
    EXPECT_LT(o->GetTimer()->GetTime(), 0);
    EXPECT_EQ(o->GetElapsed(), 0);
    EXPECT_EQ(o->GetTime(), 0);
    // The walk only moves forward: running back it stays on the first segment.
    EXPECT_EQ(o->GetSegmentStart(), 0);
    EXPECT_EQ(o->GetPos().y, 0.0f);
}

// Key points with no span of time have no period. Loop (1) and ping-pong (2) then play once,
// ending on the key point listed last among equal times, or on the one at -50 when all times are
// negative.
TEST_F(KeyPointTest, KeyPointsWithoutAPeriodPlayOnce)
{
    const struct
    {
        const char* name;
        std::string keyPoints;
        FloatVector end;
    } cases[] = {
        {"all at 0", "<kp t=\"0\" p=\"1 0\"/><kp t=\"0\" p=\"2 0\"/>", {2, 0}},
        {"all at one time",
         "<kp t=\"300\" p=\"1 0\"/><kp t=\"300\" p=\"3 0\"/><kp t=\"300\" p=\"2 0\"/>",
         {2, 0}},
        {"negative last", "<kp t=\"-100\" p=\"1 0\"/><kp t=\"-50\" p=\"2 0\"/>", {2, 0}},
    };
    for (const char* type : {"1", "2"})
        for (const auto& c : cases)
        {
            CClipObject* o = LoadOne("<Clip id=\"k\" w=\"1\" h=\"1\"><image vis=\"true\" at=\"" +
                                     std::string(type) + "\">" + c.keyPoints + "</image></Clip>");
            ASSERT_NE(o, nullptr);
            // At no clock may the reported time go negative, even when key point times are below
            // 0.
            for (int t : {0, 1, 250, 999, 5000})
            {
                o->MoveTime(t, true);
                EXPECT_GE(o->GetTime(), 0) << c.name;
            }
            EXPECT_EQ(o->GetPos(), c.end) << c.name << " type " << type;
            // Runs the period-less object through a clip update on the application clock as well.
            Tick(400);
            m_Clip.Update();
        }
}

// Key points given out of time order are walked in it: the compiler sorts them (equal times keep their
// order) and says where, and a cache holding them out of order is refused for the XML.
TEST_F(KeyPointTest, KeyPointsOutOfTimeOrderArePutInOrder)
{
    // The listed times 500, 0, 500, 1000 compile to 0, 500, 500, 1000. The sort is stable, so the
    // two key points at 500 keep x 1 before x 3.
    CClipObject* o =
        LoadOne("<Clip id=\"k\" w=\"1\" h=\"1\"><image id=\"o\" vis=\"true\" at=\"1\">"
                "<kp t=\"500\" p=\"1 0\" itpl=\"true\"/><kp t=\"0\" p=\"2 0\" itpl=\"true\"/>"
                "<kp t=\"500\" p=\"3 0\" itpl=\"true\"/><kp t=\"1000\" p=\"4 0\"/></image></Clip>");
    ASSERT_NE(o, nullptr);
    const int32_t times[] = {0, 500, 500, 1000};
    const float xs[] = {2, 1, 3, 4};
    ASSERT_EQ(o->GetKeyPointCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(o->GetKeyPoints()[i].time, times[i]) << i;
        EXPECT_EQ(o->GetKeyPoints()[i].pos.x, xs[i]) << i;
    }
    EXPECT_EQ(
        m_Log.Count("Clip file 'properties/clips.xml': Clip 'k' object 'o': key points out of time order, "
                    "put in order"),
        1u);
    // 250 is halfway from the key point at 0 (x 2) to the first at 500 (x 1), giving 1.5.
    o->SetTime(250, true);
    EXPECT_NEAR(o->GetPos().x, 1.5f, 1e-4);

    // A copy of the compiled buffer that CheckCache accepts as it stands. The key points point
    // straight into the loader's buffer, so first is their offset there.
    std::vector<uint8_t> bytes(CClipsLoader::Instance().GetBuffer(),
                               CClipsLoader::Instance().GetBuffer() + CClipsLoader::Instance().GetSize());
    ASSERT_TRUE(CClipsLoader::CheckCache(bytes.data(), bytes.size()));
    const ptrdiff_t first =
        reinterpret_cast<const uint8_t*>(&o->GetKeyPoints()[0].time) - CClipsLoader::Instance().GetBuffer();
    // Swaps the four bytes of key point 0's int32 time with those of key point 1, one KeyPoint
    // further on. The times become 500 then 0, which is out of order.
    std::swap_ranges(bytes.begin() + first, bytes.begin() + first + 4,
                     bytes.begin() + first + ptrdiff_t(sizeof(ClipObjectBase::KeyPoint)));
    std::string why;
    EXPECT_FALSE(CClipsLoader::CheckCache(bytes.data(), bytes.size(), &why));
    EXPECT_NE(why.find("key points out of time order"), std::string::npos) << why;
}

// A clock far from the last application is reached by whole periods, whatever the key points' times:
// the object shows what its time shows.
TEST_F(KeyPointTest, FarClocksAreReachedByWholePeriods)
{
    // Three key points in the last three milliseconds of the int32_t range.
    const std::string near = "<kp t=\"2147483645\" p=\"1 0\"/><kp t=\"2147483646\" p=\"2 0\"/>"
                             "<kp t=\"2147483647\" p=\"3 0\"/>";
    // When move is true, MoveTime crosses the whole distance from 0; otherwise SetTime jumps
    // straight to the clock.
    const struct
    {
        const char* name;
        std::string keyPoints;
        int type;
        bool move; // moved from 0, else set
        int32_t clock;
        FloatVector pos;
    } cases[] = {
        {"loop, two key points a ms apart",
         "<kp t=\"2147483646\" p=\"1 0\"/><kp t=\"2147483647\" p=\"2 0\"/>",
         1,
         false,
         2000000000,
         {1, 0}},
        {"ping-pong, two key points a ms apart",
         "<kp t=\"2147483646\" p=\"1 0\"/><kp t=\"2147483647\" p=\"2 0\"/>",
         2,
         false,
         2000000000,
         {1, 0}},
        {"loop, three key points a ms apart", near, 1, false, 2000000000, {1, 0}},
        {"loop, three key points a ms apart, moved", near, 1, true, 2000000000, {1, 0}},
        {"loop over a second, moved",
         "<kp t=\"0\" p=\"0 0\" itpl=\"true\"/><kp t=\"1000\" p=\"100 0\"/>",
         1,
         true,
         2000000250,
         {25, 0}},
        {"ping-pong over a second, moved",
         "<kp t=\"0\" p=\"0 0\" itpl=\"true\"/><kp t=\"1000\" p=\"100 0\" "
         "itpl=\"true\"/>",
         2,
         true,
         2000001250,
         {75, 0}},
    };
    for (const auto& c : cases)
    {
        CClipObject* o = LoadOne("<Clip id=\"k\" w=\"1\" h=\"1\"><image vis=\"true\" at=\"" +
                                 std::to_string(c.type) + "\">" + c.keyPoints + "</image></Clip>");
        ASSERT_NE(o, nullptr);
        if (c.move)
        {
            o->SetTime(0, true);
            o->MoveTime(c.clock, true);
        }
        else
        {
            o->SetTime(c.clock, true);
        }
        EXPECT_NEAR(o->GetPos().x, c.pos.x, 1e-3) << c.name;
        EXPECT_EQ(o->GetPos().y, c.pos.y) << c.name;
        // The next frame goes on from there.
        o->MoveTime(c.clock + 1, true);
    }
}

// Out-of-range at/ad values in the XML leave the defaults, once and forward, so moving to 3000
// ends on the last key point.
TEST_F(KeyPointTest, TypesAndDirectionsOutsideTheirRangesAreIgnored)
{
    for (const char* attributes : {"at=\"3\" ad=\"2\"", "at=\"-1\" ad=\"-1\"", "at=\"-2147483648\" ad=\"9\""})
    {
        CClipObject* o = LoadOne(ThreeKeyPoints(attributes));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetAnimationType(), CClipObject::AnimationTypeOnce) << attributes;
        EXPECT_EQ(o->GetAnimationDirection(), CClipObject::AnimationDirectionForward) << attributes;
        o->MoveTime(3000, true);
        EXPECT_EQ(o->GetPos(), FloatVector(100, 100));
    }
    // The setters drop out-of-range values as well, so the object keeps ping-pong and backward
    // from its XML.
    CClipObject* o = Three(2, 1);
    o->SetAnimationType(3);
    o->SetAnimationType(-1);
    o->SetAnimationDirection(2);
    o->SetAnimationDirection(-1);
    EXPECT_EQ(o->GetAnimationType(), CClipObject::AnimationTypePingPong);
    EXPECT_EQ(o->GetAnimationDirection(), CClipObject::AnimationDirectionBackward);
}

// Each case is a path distance (0..1) taken x of the way from 'from' to 'to'.
TEST_F(KeyPointTest, PathDistancesTakeTheShorterWayRoundAClosedPath)
{
    const struct
    {
        float x, from, to;
        bool closed;
        float result;
    } cases[] = {
        // Forward 0.2 against backward 0.8: through 1.0.
        {0.5f, 0.9f, 0.1f, true, 1.0f},
        {0.25f, 0.9f, 0.1f, true, 0.95f},
        {0.75f, 0.9f, 0.1f, true, 0.05f},
        // A tie goes backward, through 0.
        {0.5f, 0.25f, 0.75f, true, 0.0f},
        {0.75f, 0.25f, 0.75f, true, 0.875f},
        {0.5f, 0.1f, 0.3f, true, 0.2f},
        // Open paths go straight; distances are taken without their whole part, negative ones from the end.
        {0.5f, 0.9f, 0.1f, false, 0.5f},
        {0.5f, 1.5f, 0.5f, false, 0.5f},
        {0.0f, -0.25f, 0.0f, false, 0.75f},
    };
    // Worked case: on a closed path 0.9 to 0.1 goes forward 0.2 through 1.0, so at 0.75 it is 0.9
    // + 0.15 = 1.05, reported as 0.05. For the tie 0.25 to 0.75, at 0.75 it runs backward to 0.25
    // - 0.375 = -0.125, reported as 0.875.
    for (const auto& c : cases)
        EXPECT_NEAR(CClipObject::InterpolatePathDistance(c.x, c.from, c.to, c.closed), c.result, 1e-5)
            << c.from << " to " << c.to << " at " << c.x << (c.closed ? " closed" : " open");
}

TEST_F(KeyPointTest, ObjectsOnAPathFollowIt)
{
    // A closed square path of perimeter 400. Its point coordinates run 0..1 inside the 100x100
    // polygon. The rider loops from distance 0.9 to 0.1 over 100 ms.
    Write("clips/p.xml", "<?xml version=\"1.0\"?><Clip id=\"k\" w=\"100\" h=\"100\">"
                         "<path id=\"track\" closed=\"1\" py=\"0 0 100 0 100 100 0 100\">"
                         "<p a=\"0 0\" p1=\"0 0\" p2=\"0 0\"/><p a=\"1 0\" p1=\"1 0\" p2=\"1 0\"/>"
                         "<p a=\"1 1\" p1=\"1 1\" p2=\"1 1\"/><p a=\"0 1\" p1=\"0 1\" p2=\"0 1\"/></path>"
                         "<image id=\"rider\" vis=\"true\" path=\"track\" snap=\"true\" at=\"1\">"
                         "<kp t=\"0\" k=\"0.9\" itpl=\"true\"/><kp t=\"100\" k=\"0.1\"/></image>"
                         "<image id=\"free\" vis=\"true\" path=\"track\"/></Clip>");
    Reload();
    ASSERT_TRUE(m_Clip.Load("k"));
    ASSERT_EQ(m_Clip.GetPaths().size(), 1u);
    // Paths are kept in GetPaths, not among the objects that FindObject searches.
    EXPECT_EQ(m_Clip.FindObject("track"), nullptr);
    CClipObject* rider = m_Clip.FindObject("rider");
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->GetPath(), &m_Clip.GetPaths()[0]);
    EXPECT_TRUE(rider->IsSnapToPath());
    // Halfway from 0.9 to 0.1 the short way round is the path's start: the square's top-left corner.
    rider->SetTime(50, true);
    EXPECT_NEAR(rider->GetPos().x, 0, 1e-3);
    EXPECT_NEAR(rider->GetPos().y, 0, 1e-3);
    // At 0.95, up the left edge (the curve's pieces place it within half a unit).
    rider->SetTime(25, true);
    EXPECT_NEAR(rider->GetPos().x, 0, 1e-3);
    EXPECT_NEAR(rider->GetPos().y, 20, 0.5);
    // Positions set by scripts are projected onto the path; the state reports the distance.
    rider->SetPos(FloatVector(60, -7));
    EXPECT_NEAR(rider->GetPos().x, 60, 0.5);
    EXPECT_NEAR(rider->GetPos().y, 0, 1e-3);
    EXPECT_NEAR(rider->GetState().pathDistance, 0.15f, 1e-4);
    // Without the snap flag the path is known but not followed.
    CClipObject* free = m_Clip.FindObject("free");
    free->SetPos(FloatVector(60, -7));
    EXPECT_EQ(free->GetPos(), FloatVector(60, -7));
    EXPECT_EQ(free->GetState().pathDistance, 0.0f);
}

TEST_F(KeyPointTest, PathObjectsKeepTheirAddressWhileMoreLoad)
{
    // Forty paths, enough for the path container to grow while loading. The rider's pointer to p0
    // must still be valid afterwards.
    std::string paths;
    for (int i = 0; i < 40; ++i)
        paths += "<path id=\"p" + std::to_string(i) +
                 "\" py=\"0 0 10 0 10 10 0 10\"><p a=\"0 0\"/><p a=\"1 1\"/></path>";
    Write("clips/many.xml", "<?xml version=\"1.0\"?><Clip id=\"k\" w=\"10\" h=\"10\">" + paths +
                                "<image id=\"rider\" vis=\"true\" path=\"p0\" snap=\"true\">"
                                "<kp t=\"0\" k=\"0.5\"/></image></Clip>");
    Reload();
    ASSERT_TRUE(m_Clip.Load("k"));
    ASSERT_EQ(m_Clip.GetPaths().size(), 40u);
    CClipObject* rider = m_Clip.FindObject("rider");
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->GetPath(), &m_Clip.GetPaths()[0]);
    rider->SetTime(0, true);
    // p0 runs from (0,0) to (10,10), so distance 0.5 gives (5,5).
    EXPECT_NEAR(rider->GetPos().x, 5, 0.5);
    // A copy follows its own paths.
    CClip copy(m_Clip);
    EXPECT_EQ(copy.FindObject("rider")->GetPath(), &copy.GetPaths()[0]);
    m_Clip.Clear();
    copy.FindObject("rider")->SetTime(0, true);
    EXPECT_NEAR(copy.FindObject("rider")->GetPos().y, 5, 0.5);
}

// Clone duplicates the timer, the elapsed time and the walk position. FindKeyPoint gives write
// access to the key point at exactly that time and leaves the object owning a private copy of its
// key points.
TEST_F(KeyPointTest, ClonesOwnTheirTimersAndKeyPoints)
{
    CClipObject* o = Three(1, 0);
    ASSERT_NE(o, nullptr);
    o->Pause();
    o->SetTime(300, true);
    ClipObjectBase::KeyPoint* kp = o->FindKeyPoint(500);
    ASSERT_NE(kp, nullptr);
    EXPECT_TRUE(o->OwnsKeyPoints());
    kp->pos = FloatVector(7, 7);
    // Only an exact time matches: 501 finds nothing.
    EXPECT_EQ(o->FindKeyPoint(501), nullptr);

    std::unique_ptr<CClipObject> clone(o->Clone());
    ASSERT_TRUE(clone->GetTimer());
    EXPECT_NE(clone->GetTimer().Get(), o->GetTimer().Get());
    EXPECT_EQ(clone->GetElapsed(), 300);
    EXPECT_TRUE(clone->OwnsKeyPoints());
    EXPECT_NE(clone->GetKeyPoints(), o->GetKeyPoints());
    EXPECT_EQ(clone->GetKeyPoints()[1].pos, FloatVector(7, 7));
    EXPECT_EQ(clone->GetSegmentStart(), o->GetSegmentStart());
    // Each goes on alone.
    kp->pos = FloatVector(9, 9);
    EXPECT_EQ(clone->GetKeyPoints()[1].pos, FloatVector(7, 7));
    // Only the clone plays, so only its elapsed time moves, from 300 to 400.
    clone->Play();
    Tick(100);
    EXPECT_EQ(clone->GetElapsed(), 400);
    EXPECT_EQ(o->GetElapsed(), 300);
    // The record's key points were never touched.
    EXPECT_EQ(o->GetRecord()->KeyPoints()[1].pos, FloatVector(100, 0));
}

// Copies and assignments duplicate the objects, so the new clip holds different pointers. It
// survives the source's Clear, and after a move the source clip is left empty.
TEST_F(KeyPointTest, ClipsCopyAndAssignWholeObjects)
{
    LoadXml(
        "<Clip id=\"a\" w=\"10\" h=\"20\"><image id=\"x\" vis=\"true\"><kp t=\"0\"/><kp t=\"10\"/></image>"
        "<image id=\"y\" vis=\"true\"/></Clip><Clip id=\"b\" w=\"5\" h=\"5\"><image id=\"z\" "
        "vis=\"true\"/></Clip>");
    CClip a;
    ASSERT_TRUE(a.Load("a"));
    a.SetPos(FloatVector(3, 4));
    a.SetColor(Color(1, 2, 3, 4));
    {
        CClip copy(a);
        EXPECT_EQ(copy.GetId(), StringA88("a"));
        EXPECT_EQ(copy.GetPos(), FloatVector(3, 4));
        EXPECT_EQ(copy.GetSize(), FloatVector(10, 20));
        EXPECT_EQ(copy.GetColor(), Color(1, 2, 3, 4));
        ASSERT_EQ(copy.GetObjects().size(), 2u);
        EXPECT_NE(copy.GetObjects()[0], a.GetObjects()[0]);
        EXPECT_EQ(copy.FindObject("y")->GetType(), std::string("image"));
    }
    CClip b;
    ASSERT_TRUE(b.Load("b"));
    b = a;
    EXPECT_EQ(b.GetId(), StringA88("a"));
    EXPECT_EQ(b.GetObjects().size(), 2u);
    // Self-assignment must keep both objects.
    b = *&b;
    EXPECT_EQ(b.GetObjects().size(), 2u);
    a.Clear();
    EXPECT_NE(b.FindObject("x"), nullptr);
    b.Update();
    CClip moved(std::move(b));
    EXPECT_EQ(moved.GetObjects().size(), 2u);
    EXPECT_TRUE(b.GetObjects().empty());
}

// The image's animation time counts frame deltas on their own, separate from the key-point clock.
TEST_F(KeyPointTest, ImageFrameTimeRunsOnFrameDeltasAndRestartsWithPlay)
{
    CClipObject* o = Three(0, 0);
    ASSERT_NE(o, nullptr);
    auto* image = dynamic_cast<CImageObject*>(o);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetAnimationTime(), 0);
    Tick(100);
    m_Clip.Update();
    EXPECT_EQ(image->GetAnimationTime(), 100);
    // Setting or moving the key-point time leaves the frame time at 100.
    o->SetTime(700, true);
    o->MoveTime(900, true);
    EXPECT_EQ(image->GetAnimationTime(), 100);
    // Paused or stopped, the frames still advance it.
    o->Stop();
    Tick(50);
    m_Clip.Update();
    EXPECT_EQ(image->GetAnimationTime(), 150);
    // Play resets the frame time to 0.
    o->Play();
    EXPECT_EQ(image->GetAnimationTime(), 0);
}

// The view's polygon spans x 10..110 and y 10..60, so the nested 40x20 clip is sized to 100x50.
// GetPoly reports that size centred on the origin. ResetPoly goes back to the nested clip's own
// size.
TEST_F(KeyPointTest, NestedClipsTakeTheSizeOfTheirPolygon)
{
    LoadXml("<Clip id=\"inner\" w=\"40\" h=\"20\"/><Clip id=\"outer\" w=\"200\" h=\"200\">"
            "<clip id=\"v\" clip_id=\"inner\" vis=\"true\" py=\"110 60 10 60 10 10 110 10\"/></Clip>");
    ASSERT_TRUE(m_Clip.Load("outer"));
    auto* view = dynamic_cast<CClipViewObject*>(m_Clip.FindObject("v"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetClipId(), StringA88("inner"));
    EXPECT_EQ(view->GetResourceId(), StringA88("inner"));
    EXPECT_EQ(view->GetClip().GetSize(), FloatVector(100, 50));
    EXPECT_EQ(view->GetPoly(), misc::Poly4FromRect(misc::FloatRect(-50, -25, 100, 50)));
    view->ResetPoly();
    EXPECT_EQ(view->GetClip().GetSize(), FloatVector(40, 20));
    // Flip flags pass through to the nested clip: add vertical, add horizontal, remove vertical
    // leaves horizontal.
    view->AddFlipFlags(CClip::FlipVertical);
    view->AddFlipFlags(CClip::FlipHorizontal);
    view->RemFlipFlags(CClip::FlipVertical);
    EXPECT_EQ(view->GetClip().GetFlipFlags(), CClip::FlipHorizontal);
    // An unknown nested clip leaves it empty.
    EXPECT_FALSE(view->SetClip(StringA88("missing")));
    EXPECT_TRUE(view->GetClip().GetObjects().empty());
}

// A clip that names itself gets an empty view and one log line. With x holding y and y holding x,
// the view inside y that names x again is left empty, which ends the nesting.
TEST_F(KeyPointTest, AClipNestingItselfIsRefused)
{
    LoadXml("<Clip id=\"self\" w=\"1\" h=\"1\"><clip id=\"me\" clip_id=\"self\" vis=\"true\"/></Clip>"
            "<Clip id=\"x\" w=\"1\" h=\"1\"><clip id=\"toy\" clip_id=\"y\" vis=\"true\"/></Clip>"
            "<Clip id=\"y\" w=\"1\" h=\"1\"><clip id=\"tox\" clip_id=\"x\" vis=\"true\"/></Clip>");
    CClip self;
    ASSERT_TRUE(self.Load("self"));
    auto* view = dynamic_cast<CClipViewObject*>(self.FindObject("me"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->GetClip().GetObjects().empty());
    EXPECT_EQ(m_Log.Count("Clip 'self' contains itself"), 1u);

    CClip x;
    ASSERT_TRUE(x.Load("x"));
    auto* toy = dynamic_cast<CClipViewObject*>(x.FindObject("toy"));
    ASSERT_NE(toy, nullptr);
    auto* tox = dynamic_cast<CClipViewObject*>(toy->GetClip().FindObject("tox"));
    ASSERT_NE(tox, nullptr);
    EXPECT_TRUE(tox->GetClip().GetObjects().empty());
    // A clip with a nested clip copies and plays like any other.
    CClip copy(x);
    copy.Update();
    copy.Stop();
}

// An object without vis loads hidden. With duplicate ids, FindObject returns the first one. Once
// hidden objects are no longer loaded, the second "shown" (user flags 5) moves to index 1.
TEST_F(KeyPointTest, HiddenObjectsAndFindObject)
{
    LoadXml("<Clip id=\"h\" w=\"1\" h=\"1\"><image id=\"shown\" vis=\"true\"/><image id=\"hidden\"/>"
            "<image id=\"shown\" vis=\"true\" uflags=\"5\"/></Clip>");
    CClip clip;
    ASSERT_TRUE(clip.Load("h"));
    EXPECT_EQ(clip.GetObjects().size(), 3u);
    EXPECT_FALSE(clip.FindObject("hidden")->IsVisible());
    EXPECT_EQ(clip.FindObject("shown"), clip.GetObjects()[0]);
    CClip::SetLoadHiddenObjects(false);
    ASSERT_TRUE(clip.Load("h"));
    EXPECT_EQ(clip.GetObjects().size(), 2u);
    EXPECT_EQ(clip.FindObject("hidden"), nullptr);
    EXPECT_EQ(clip.GetObjects()[1]->GetUserFlags(), 5);
    // A failed load clears the previous objects and id.
    EXPECT_FALSE(clip.Load("nothing"));
    EXPECT_TRUE(clip.GetObjects().empty());
    EXPECT_TRUE(clip.GetId().empty());
}

// Load with false keeps the drawing parameters set before it and leaves the size at 0, while the
// view size still comes from the clip. A plain Load resets them all, and the clip rect takes x 5
// from the XML.
TEST_F(KeyPointTest, LoadResetsTheDrawingParametersWhenAsked)
{
    LoadXml("<Clip id=\"r\" x=\"5\" w=\"40\" h=\"30\"/>");
    CClip clip;
    clip.SetPos(FloatVector(1, 1));
    clip.SetAngle(2);
    clip.SetFlipFlags(3);
    clip.SetAdditiveBlend(true);
    clip.DisableSounds(true);
    ASSERT_TRUE(clip.Load("r", false));
    EXPECT_EQ(clip.GetPos(), FloatVector(1, 1));
    EXPECT_EQ(clip.GetSize(), FloatVector(0, 0));
    EXPECT_EQ(clip.GetViewSize(), FloatVector(40, 30));
    ASSERT_TRUE(clip.Load("r"));
    EXPECT_EQ(clip.GetPos(), FloatVector(0, 0));
    EXPECT_EQ(clip.GetSize(), FloatVector(40, 30));
    EXPECT_EQ(clip.GetAngle(), 0.0f);
    EXPECT_EQ(clip.GetFlipFlags(), 0);
    EXPECT_FALSE(clip.IsAdditiveBlend());
    EXPECT_FALSE(clip.IsSoundsDisabled());
    EXPECT_EQ(clip.GetClipRect(), misc::FloatRect(5, 0, 40, 30));
}

// The script bindings reach the virtual operations through the table of virtual functions, so their
// order is part of the interface. On this ABI a pointer to a virtual member holds 1 + its slot's offset.
template <class F> ptrdiff_t Slot(F member)
{
    // Only the first ptrdiff_t of the member pointer is read; the static_assert keeps the memcpy
    // inside it.
    ptrdiff_t raw;
    static_assert(sizeof(member) >= sizeof(raw));
    std::memcpy(&raw, &member, sizeof(raw));
    // Worked example with 8-byte pointers: slot 2 is byte offset 16, stored as 17, and (17 - 1) /
    // 8 gives 2.
    return (raw - 1) / ptrdiff_t(sizeof(void*));
}

// Each operation must sit at its position in the list plus 2. Adding, removing or reordering a
// virtual member of CClipObject moves every later slot, and this test fails.
TEST(ClipObjectInterfaceTest, VirtualOperationsKeepTheirSlots)
{
    using O = CClipObject;
    // The destructor takes slots 0 and 1 (complete and deleting), so Draw is the third.
    const ptrdiff_t slots[] = {
        Slot(&O::Draw),
        Slot(&O::Update),
        Slot(&O::GetResourceId),
        Slot(&O::GetPos),
        Slot(&O::SetPoly),
        Slot(&O::GetPoly),
        Slot(&O::ResetPoly),
        Slot(&O::SetAngle),
        Slot(&O::GetAngle),
        Slot(&O::SetColor),
        Slot(&O::GetColor),
        Slot(&O::SetAdditiveBlend),
        Slot(&O::IsAdditiveBlend),
        Slot(&O::GetFlipFlags),
        Slot(&O::SetFlipFlags),
        Slot(&O::AddFlipFlags),
        Slot(&O::RemFlipFlags),
        Slot(&O::GetCustomFlags),
        Slot(&O::SetCustomFlags),
        Slot(&O::AddCustomFlags),
        Slot(&O::RemCustomFlags),
        Slot(&O::SnapToPath),
        Slot(&O::SetPath),
        Slot(&O::GetLocation),
        Slot(&O::IsContains),
        Slot(&O::Reload),
        Slot(&O::Load),
        Slot(&O::GetType),
        Slot(&O::Clone),
        Slot(&O::DisableSounds),
        Slot(&O::StopAllSounds),
        Slot(&O::SetTime),
        Slot(&O::MoveTime),
        Slot(&O::Play),
        Slot(&O::Pause),
        Slot(&O::Stop),
        Slot(&O::SetPosDirect),
    };
    // Counting the entries catches an operation dropped from the list.
    EXPECT_EQ(std::size(slots), 37u);
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], ptrdiff_t(i) + 2) << "operation " << i + 2;
}

// GetClassType returns the same names the XML uses as tags for each object kind.
TEST(ClipObjectInterfaceTest, KindsNameThemselves)
{
    EXPECT_STREQ(CImageObject::GetClassType(), "image");
    EXPECT_STREQ(CClipViewObject::GetClassType(), "clip");
    EXPECT_STREQ(CPathObject::GetClassType(), "path");
    CClip::ReloadClips();
}

} // namespace
} // namespace ko::anim_test
