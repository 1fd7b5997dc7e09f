/*
 * Drives the replay recorder and player singletons end to end against fakes. FakeHost supplies the
 * application clock and view mapping and collects cursor placements. FakeSink logs each
 * entry-point call as text stamped with the clock, and FakeRenderer logs indicator quads. Tests
 * either record through CRecordingInputSink and save, or build files by hand with ReplayBytes and
 * load them; then they call Start and step Update by moving host.now. The fixture resets both
 * singletons and installs the host before each test, and gives each test its own temp folder.
 */
#include "core/log/Log.h"
#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ko::replay;

namespace
{

// Every entry-point call as text, with the application time at which it arrived.
class FakeSink : public IInputSink
{
public:
    // The clock is read through a pointer, so every call is stamped with host.now at the moment it
    // arrives, not when the sink was made.
    explicit FakeSink(const int64_t* clock) : m_Clock(clock) {}
    void OnMouseDown(int x, int y, int b, int m) override { Add("down", x, y, b, m); }
    void OnMouseUp(int x, int y, int b, int m) override { Add("up", x, y, b, m); }
    void OnMouseMove(int x, int y, int m) override { Add("move", x, y, 0, m); }
    void OnDoubleClick(int x, int y, int m) override { Add("dbl", x, y, 0, m); }
    void OnMouseWheel(int x, int y, int s, int m) override { Add("wheel", x, y, s, m); }
    void OnKeyDown(int k, int m, uint32_t l) override { Add("keydown", k, m, l); }
    void OnKeyUp(int k, int m, uint32_t l) override { Add("keyup", k, m, l); }
    void OnChar(char16_t c, int m, uint32_t l) override { Add("char", int(c), m, l); }

    struct Call
    {
        int64_t time;
        std::string text;
        // Equality covers both time and text, so a call that arrives in the wrong frame fails the
        // comparison even when the order is right.
        bool operator==(const Call& o) const { return time == o.time && text == o.text; }
    };
    std::vector<Call> calls;

private:
    // Mouse calls render as "name(x,y,v,mM)", with v the button or wheel step and 0 for moves and
    // double clicks; OnMouseWheel(10,20,-2,0) gives "wheel(10,20,-2,m0)".
    void Add(const char* what, int x, int y, int v, int m)
    {
        Push(std::string(what) + "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(v) +
             ",m" + std::to_string(m) + ")");
    }
    void Add(const char* what, int k, int m, uint32_t l)
    {
        Push(std::string(what) + "(" + std::to_string(k) + ",m" + std::to_string(m) + ",l" +
             std::to_string(l) + ")");
    }
    void Push(std::string text) { calls.push_back({*m_Clock, std::move(text)}); }
    const int64_t* m_Clock;
};

// Lets gtest print a Call as "time:text" when a vector comparison fails.
std::ostream& operator<<(std::ostream& os, const FakeSink::Call& c)
{
    return os << c.time << ":" << c.text;
}

// Time is whatever the test puts in now; each SetCursorClientPos call is kept in order, so the
// cursor test can compare every placement.
class FakeHost : public IReplayHost
{
public:
    int64_t GetAppTime() override { return now; }
    ViewMapping GetViewMapping() override { return view; }
    void SetCursorClientPos(int x, int y) override { cursor.push_back({x, y}); }

    int64_t now = 0;
    ViewMapping view;
    std::vector<std::pair<int, int>> cursor;
};

class FakeRenderer : public IMarkRenderer
{
public:
    // Each quad becomes its four corners as "x,y" pairs followed by the colour in hex, e.g. "0,0
    // 50,0 50,50 0,50 ffff0000".
    void FillPoly4(const MarkPoint (&c)[4], uint32_t color) override
    {
        std::ostringstream os;
        for (const MarkPoint& p : c) os << p.x << "," << p.y << " ";
        os << std::hex << color;
        fills.push_back(os.str());
    }
    std::vector<std::string> fills;
};

// Little-endian: the low byte goes first, so Put32(s, 16) appends the bytes 10 00 00 00 in hex.
void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A replay file's bytes: header then records given as (time, kind|mods byte, value, extra).
struct Rec
{
    int32_t time;
    // The low four bits are the kind and the high four the modifiers, as the layout test shows: a
    // wheel with mods 3 is 0x34 and a char with mods 4 is 0x47. Kinds used in these files: 0 down,
    // 2 move, 4 wheel, 5 key down.
    uint8_t kindMods;
    uint16_t value;
    uint32_t extra;
};
// Each record is 16 bytes: time, the kind|mods byte, a zero byte, the value as 16-bit
// little-endian, extra, and four zero bytes. recordSize and count are written as given, not taken
// from recs, so tests can build damaged headers.
std::string ReplayBytes(uint32_t recordSize, uint32_t count, const std::vector<Rec>& recs)
{
    std::string s;
    Put32(s, recordSize);
    Put32(s, count);
    for (const Rec& r : recs)
    {
        Put32(s, static_cast<uint32_t>(r.time));
        s.push_back(static_cast<char>(r.kindMods));
        s.push_back(0);
        s.push_back(static_cast<char>(r.value));
        s.push_back(static_cast<char>(r.value >> 8));
        Put32(s, r.extra);
        Put32(s, 0);
    }
    return s;
}

// Packs x into the low 16 bits and y into the high 16, each cut to a signed 16-bit value: XY(-2,
// 300) is 0x012CFFFE.
uint32_t XY(int x, int y)
{
    return uint32_t(uint16_t(int16_t(x))) | uint32_t(uint16_t(int16_t(y))) << 16;
}

class ReplayTest : public ::testing::Test
{
protected:
    // ResetForTests on both singletons clears state left by an earlier test. The folder name holds
    // the process id and the test name, so concurrent runs and separate tests never share files.
    // It is wiped first in case an aborted run left it behind.
    void SetUp() override
    {
        CRecord::Instance().ResetForTests();
        CPlayback::Instance().ResetForTests();
        SetReplayHost(&host);
        message::Supress(true);
        m_Dir = fs::temp_directory_path() / ("ko_replay_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    // Resets again so a test that leaves recording or playback running cannot affect the next one,
    // and clears the host pointer before the fixture's host is destroyed.
    void TearDown() override
    {
        CRecord::Instance().ResetForTests();
        CPlayback::Instance().ResetForTests();
        SetReplayHost(nullptr);
        message::Supress(true);
        fs::remove_all(m_Dir);
    }
    // Widens byte by byte, one char16_t per char, which keeps the path exact as long as the temp
    // path is ASCII.
    std::u16string PathW(const std::string& name) const
    {
        const std::string p = (m_Dir / name).string();
        return std::u16string(p.begin(), p.end());
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_Dir / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_Dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Runs frames of the given length until playback ends (or a frame limit is hit).
    void PlayToEnd(FakeSink& sink, int64_t frameMs, int maxFrames = 100000)
    {
        // The clock moves before each Update, so the first update already sees frameMs elapsed;
        // maxFrames keeps a playback that never ends from hanging the test.
        for (int i = 0; i < maxFrames && CPlayback::Instance().IsPlaying(); ++i)
        {
            host.now += frameMs;
            CPlayback::Instance().Update(sink);
        }
    }

    FakeHost host;
    fs::path m_Dir;
};

TEST_F(ReplayTest, RecordedInputPlaysBackAsTheSameCallsInOrder)
{
    // Record: input passes through the recording sink on its way to the GUI, at application times
    // that start well away from 0 so the start offset matters.
    host.now = 5000;
    FakeSink live(&host.now);
    // The recording sink forwards every call to live whether or not recording is on, and stores it
    // only between Start and Stop; live.calls therefore also holds the move before Start and the
    // key after Stop.
    CRecordingInputSink recording(live);
    recording.OnMouseMove(1, 1, 0); // before Start: not recorded
    CRecord::Instance().Start();
    ASSERT_TRUE(CRecord::Instance().IsRecording());
    struct Step
    {
        int64_t at;
        std::function<void()> input;
    };
    const std::vector<Step> steps = {
        {5000, [&] { recording.OnMouseMove(512, 384, 0); }},
        {5016, [&] { recording.OnMouseDown(500, 300, 0, 1); }},
        {5016, [&] { recording.OnMouseUp(500, 300, 0, 1); }},
        {5100, [&] { recording.OnDoubleClick(-3, 770, 2); }},
        {5200, [&] { recording.OnMouseWheel(10, 20, -2, 0); }},
        {5201, [&] { recording.OnMouseWheel(10, 20, 3, 4); }},
        {5300, [&] { recording.OnMouseDown(7, 8, 1, 0); }},
        {5300, [&] { recording.OnMouseUp(7, 8, 2, 0); }},
        {5400, [&] { recording.OnKeyDown(10019, 6, 0x003F0001u); }},
        {5400, [&] { recording.OnChar(u'\u044F', 1, 0xC0000001u); }},
        {5450, [&] { recording.OnKeyUp(65, 0, 0xC01E0001u); }},
    };
    for (const Step& s : steps)
    {
        host.now = s.at;
        s.input();
    }
    CRecord::Instance().Stop();
    host.now = 6000;
    recording.OnKeyDown(1, 0, 0); // after Stop: not recorded
    // Only the eleven steps are stored: the move before Start and the key down after Stop are not.
    ASSERT_EQ(CRecord::Instance().GetEvents().size(), steps.size());
    ASSERT_TRUE(CRecord::Instance().SaveEvents(PathW("rec")));

    // What the GUI received while recording, with times relative to the recorder's start.
    std::vector<FakeSink::Call> expected(live.calls.begin() + 1, live.calls.end() - 1);
    // Times become relative to the recorder's start: the first step at 5000 becomes 0 and the key
    // up at 5450 becomes 450.
    for (auto& c : expected) c.time -= 5000;

    // Play back from another application time in 1 ms frames: every call comes one frame after its
    // recorded time (a record is due once the elapsed time has passed it) and in recorded order.
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("rec")));
    host.now = 20000;
    FakeSink played(&host.now);
    CPlayback::Instance().Start();
    PlayToEnd(played, 1);
    EXPECT_FALSE(CPlayback::Instance().IsPlaying());
    // With the start at 20000 and 1 ms frames, a record of relative time t plays in the frame at
    // 20000 + t + 1; the first move plays at 20001, so subtracting 20001 gives back t.
    for (auto& c : played.calls) c.time -= 20000 + 1;
    EXPECT_EQ(played.calls, expected);
}

TEST_F(ReplayTest, RecordTimesRestartAtEachStartAndTheListAccumulates)
{
    host.now = 100;
    CRecord::Instance().Start();
    host.now = 130;
    CRecord::Instance().AddEvent(EventMouseMove, 0, 0, 1, 2);
    CRecord::Instance().Stop();
    // Ignored, because recording is stopped.
    CRecord::Instance().AddEvent(EventMouseMove, 0, 0, 1, 2);
    host.now = 1000;
    // A second Start keeps the first event and measures from 1000, so the key down at 1007 is
    // stored as 7.
    CRecord::Instance().Start();
    host.now = 1007;
    CRecord::Instance().AddEvent(EventKeyDown, 2, 65, 0x1234u);
    // Unknown kinds are dropped, which is why the list holds two events and not three.
    CRecord::Instance().AddEvent(9, 0, 0, 0u); // no such kind
    const auto& ev = CRecord::Instance().GetEvents();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].time, 30);
    EXPECT_EQ(ev[1].time, 7);
    EXPECT_EQ(ev[1].kind, EventKeyDown);
    EXPECT_EQ(ev[1].extra, 0x1234u);
}

TEST_F(ReplayTest, SavedFileHasTheDocumentedLayout)
{
    host.now = 0;
    CRecord::Instance().Start();
    host.now = 258;
    // Start at 0 and both events at 258. The wheel step -1 is stored as the 16-bit 0xFFFF, and
    // mods 3 go above kind 4 as 0x34. The point (-2, 300) goes into extra.
    CRecord::Instance().AddEvent(EventMouseWheel, 3, -1, -2, 300);
    CRecord::Instance().AddEvent(EventChar, 4, 0x44F, 0xDEADBEEFu);
    ASSERT_TRUE(CRecord::Instance().SaveEvents(PathW("layout")));
    const std::string expected =
        ReplayBytes(16, 2, {{258, 0x34, 0xFFFF, XY(-2, 300)}, {258, 0x47, 0x44F, 0xDEADBEEFu}});
    EXPECT_EQ(Read("layout"), expected);
}

TEST_F(ReplayTest, NegativeWheelStepsKeepTheirSign)
{
    // Older files hold positive steps only; both read back as written.
    Write("wheel", ReplayBytes(16, 2, {{0, 4, 0xFFFD, XY(5, 6)}, {0, 4, 2, XY(5, 6)}}));
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("wheel")));
    FakeSink sink(&host.now);
    CPlayback::Instance().Start();
    PlayToEnd(sink, 1);
    ASSERT_EQ(sink.calls.size(), 2u);
    // 0xFFFD is read back as a signed 16-bit step, -3, while 2 stays 2.
    EXPECT_EQ(sink.calls[0].text, "wheel(5,6,-3,m0)");
    EXPECT_EQ(sink.calls[1].text, "wheel(5,6,2,m0)");
}

TEST_F(ReplayTest, EventAtExactlyTheElapsedTimeWaitsForTheNextFrame)
{
    // Two records share time 10 to show that equal times play in file order within one frame.
    Write(
        "timing",
        ReplayBytes(
            16, 4, {{10, 2, 0, XY(1, 1)}, {10, 2, 0, XY(2, 2)}, {20, 2, 0, XY(3, 3)}, {21, 2, 0, XY(4, 4)}}));
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("timing")));
    FakeSink sink(&host.now);
    host.now = 1000;
    CPlayback::Instance().Start();
    CPlayback::Instance().Update(sink); // elapsed 0
    EXPECT_TRUE(sink.calls.empty());
    host.now = 1010; // elapsed 10: equal, not yet
    CPlayback::Instance().Update(sink);
    EXPECT_TRUE(sink.calls.empty());
    host.now = 1020; // both records of time 10, in file order; 20 waits
    CPlayback::Instance().Update(sink);
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].text, "move(1,1,0,m0)");
    EXPECT_EQ(sink.calls[1].text, "move(2,2,0,m0)");
    EXPECT_TRUE(CPlayback::Instance().IsPlaying());
    host.now = 1022; // 20 and 21 are both past: the last event ends the playback
    CPlayback::Instance().Update(sink);
    EXPECT_EQ(sink.calls.size(), 4u);
    EXPECT_FALSE(CPlayback::Instance().IsPlaying());
}

TEST_F(ReplayTest, EmptyReplayStartsAndStopsInTheNextFrame)
{
    // A count of 0 loads successfully; Start still reports playing until the first Update finds
    // nothing left.
    Write("empty", ReplayBytes(16, 0, {}));
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("empty")));
    CPlayback::Instance().Start();
    EXPECT_TRUE(CPlayback::Instance().IsPlaying());
    FakeSink sink(&host.now);
    CPlayback::Instance().Update(sink);
    EXPECT_FALSE(CPlayback::Instance().IsPlaying());
    EXPECT_TRUE(sink.calls.empty());
}

// Loading over a good replay: a file that cannot be opened keeps the events held before; a damaged one
// shows the box and leaves no events, so a following Start ends at the next update without playing.
TEST_F(ReplayTest, LoadingOverAGoodReplayKeepsOrClearsItsEventsByTheKindOfFailure)
{
    // The good replay, loaded again before each case, holds one key down whose played text is old.
    Write("good", ReplayBytes(16, 1, {{0, 5, 65, 7}}));
    const std::string two = ReplayBytes(16, 2, {{0, 2, 0, XY(1, 1)}, {5, 2, 0, XY(2, 2)}});
    enum Outcome
    {
        KeepsOld, // false, no box, the earlier replay plays whole
        Cleared,  // false, the box, no events
        Loaded,   // true, the file's own events
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        bool create; // write the bytes as the file (false: leave whatever is at the name)
        Outcome outcome;
        std::vector<std::string> played;
    };
    const std::vector<std::string> old = {"keydown(65,m0,l7)"};
    // huge_count declares far more records than the file holds and is treated as damaged. A count
    // below the records present just stops reading early and still loads.
    const std::vector<Case> cases = {
        {"missing", "", false, KeepsOld, old},
        {"directory", "", false, KeepsOld, old},
        {"wrong_record_size", ReplayBytes(12, 1, {{0, 5, 65, 7}}), true, Cleared, {}},
        {"record_size_0", ReplayBytes(0, 0, {}), true, Cleared, {}},
        {"truncated_records", two.substr(0, two.size() - 5), true, Cleared, {}},
        {"truncated_header", two.substr(0, 6), true, Cleared, {}},
        {"empty_file", "", true, Cleared, {}},
        {"huge_count", ReplayBytes(16, 0xFFFFFFFFu, {{0, 5, 65, 7}}), true, Cleared, {}},
        // Records past the declared count are not read.
        {"count_0_with_records", ReplayBytes(16, 0, {{0, 5, 65, 7}}), true, Loaded, {}},
        {"count_short_of_records",
         ReplayBytes(16, 1, {{0, 2, 0, XY(3, 4)}, {1, 5, 66, 7}}),
         true,
         Loaded,
         {"move(3,4,0,m0)"}},
    };
    fs::create_directories(m_Dir / "directory");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Resetting and reloading good each round makes every case start from the same held
        // events, so KeepsOld can be told apart from Cleared.
        CPlayback::Instance().ResetForTests();
        ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("good")));
        // The missing and directory cases write nothing; the directory case meets the folder made
        // above at that name.
        if (c.create) Write(c.name, c.bytes);
        ko::test::LogCapture log;
        EXPECT_EQ(CPlayback::Instance().LoadEvents(PathW(c.name)), c.outcome == Loaded);
        // The damaged-file message must be logged exactly once for Cleared cases and never for the
        // others.
        EXPECT_EQ(log.Count("Файл испорчен"), c.outcome == Cleared ? 1u : 0u);
        // Because every held event plays in the single update below, the held count must equal the
        // number of expected played calls.
        EXPECT_EQ(CPlayback::Instance().GetEventCount(), c.played.size());
        FakeSink sink(&host.now);
        CPlayback::Instance().Start();
        ASSERT_TRUE(CPlayback::Instance().IsPlaying());
        // A whole second passes at once, past every record time in these files, so one Update must
        // play everything held and end.
        host.now += 1000;
        CPlayback::Instance().Update(sink);
        EXPECT_FALSE(CPlayback::Instance().IsPlaying()) << "every event is due, so one update ends it";
        std::vector<std::string> played;
        for (const FakeSink::Call& call : sink.calls) played.push_back(call.text);
        EXPECT_EQ(played, c.played);
    }
}

// The toggle over a damaged "replay" plays nothing stale: the earlier events are gone.
TEST_F(ReplayTest, ToggleOverADamagedFileEndsAtTheNextUpdate)
{
    // The first load holds two events. The file is then rewritten with a record size of 8, which
    // LoadEvents rejects as damaged.
    Write("replay", ReplayBytes(16, 2, {{0, 0, 0, XY(5, 5)}, {2000, 1, 0, XY(5, 5)}}));
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("replay")));
    Write("replay", ReplayBytes(8, 2, {{0, 0, 0, XY(5, 5)}, {2000, 1, 0, XY(5, 5)}}));
    // The toggle reloads the file and still starts after the failed load. Playback runs with zero
    // events, so the old record at 2000 never plays.
    TogglePlayback(PathW("replay"));
    EXPECT_TRUE(CPlayback::Instance().IsPlaying());
    EXPECT_EQ(CPlayback::Instance().GetEventCount(), 0u);
    FakeSink sink(&host.now);
    host.now += 16;
    CPlayback::Instance().Update(sink);
    EXPECT_FALSE(CPlayback::Instance().IsPlaying());
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(ReplayTest, CursorFollowsMouseMovesThroughScaleAndBars)
{
    struct Case
    {
        const char* name;
        ViewMapping view;
        int x, y;
        int clientX, clientY;
    };
    const std::vector<Case> cases = {
        {"doubled, no bars", {2.0f, 2.0f, 0, 0}, 512, 384, 1024, 768},
        {"1:1 with side bars", {1.0f, 1.0f, 128, 0}, 512, 384, 640, 384},
        // 1920 x 1080 window: scale 1080/768, 1440 wide, bars of 240 on each side.
        {"scaled with side bars", {1.40625f, 1.40625f, 240, 0}, 100, 50, 380, 70},
        {"scaled, bars above and below", {1.25f, 1.25f, 0, 60}, 3, 5, 3, 66},
        {"corner", {1.40625f, 1.40625f, 240, 0}, 1023, 767, 1678, 1078},
        {"left of the screen", {1.5f, 1.5f, 100, 0}, -1, 0, 99, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int cx = 0, cy = 0;
        // The expected values fit scaling, then cutting toward zero, then adding the bar. For
        // example, 100 × 1.40625 = 140.625 → 140, and 140 + 240 = 380. Likewise -1 × 1.5 = -1.5 →
        // -1, and -1 + 100 = 99.
        VirtualToClient(c.x, c.y, c.view, cx, cy);
        EXPECT_EQ(cx, c.clientX);
        EXPECT_EQ(cy, c.clientY);
    }

    // Played mouse moves place the cursor there; other mouse events do not move it.
    host.view = {1.40625f, 1.40625f, 240, 0};
    // The middle record is a mouse down at (1,1). It plays but places no cursor, so only the two
    // moves show up in host.cursor.
    Write("moves",
          ReplayBytes(16, 3, {{0, 2, 0, XY(100, 50)}, {0, 0, 0, XY(1, 1)}, {0, 2, 0, XY(1023, 767)}}));
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("moves")));
    FakeSink sink(&host.now);
    CPlayback::Instance().Start();
    PlayToEnd(sink, 1);
    const std::vector<std::pair<int, int>> expected = {{380, 70}, {1678, 1078}};
    EXPECT_EQ(host.cursor, expected);
}

TEST_F(ReplayTest, MessageBoxesStayHiddenWhilePlaying)
{
    // Starts unsuppressed so the test can see playback turn suppression on and then put it back.
    message::Supress(false);
    Write("one", ReplayBytes(16, 1, {{5, 2, 0, 0}}));
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("one")));
    CPlayback::Instance().Start();
    EXPECT_TRUE(message::IsSupressed());
    CPlayback::Instance().Start(); // a restart keeps the state to restore
    FakeSink sink(&host.now);
    // The single record at 5 ms is due in the first 10 ms frame. Playback ends there and the saved
    // unsuppressed state comes back.
    PlayToEnd(sink, 10);
    EXPECT_FALSE(CPlayback::Instance().IsPlaying());
    EXPECT_FALSE(message::IsSupressed());

    CPlayback::Instance().Start();
    EXPECT_TRUE(message::IsSupressed());
    // Stop restores the saved state just as reaching the end does.
    CPlayback::Instance().Stop();
    EXPECT_FALSE(message::IsSupressed());

    // Suppression chosen by the game stays on after playback.
    message::Supress(true);
    CPlayback::Instance().Start();
    CPlayback::Instance().Stop();
    EXPECT_TRUE(message::IsSupressed());
}

TEST_F(ReplayTest, ScriptsStoppingPlaybackFromAnEventEndTheFrame)
{
    // An entry point that stops the player (a script behind a button) must not see later events.
    struct StoppingSink : FakeSink
    {
        using FakeSink::FakeSink;
        void OnMouseDown(int x, int y, int b, int m) override
        {
            FakeSink::OnMouseDown(x, y, b, m);
            CPlayback::Instance().Stop();
        }
    } sink(&host.now);
    // Three records, all at time 0: a down and then two more records. All are due by 5 ms, so
    // without the stop check the sink would get three calls.
    Write("stop", ReplayBytes(16, 3, {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}}));
    ASSERT_TRUE(CPlayback::Instance().LoadEvents(PathW("stop")));
    CPlayback::Instance().Start();
    host.now = 5;
    CPlayback::Instance().Update(sink);
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_FALSE(CPlayback::Instance().IsPlaying());
}

TEST_F(ReplayTest, MarksAreDrawnOnlyWhileActive)
{
    FakeRenderer renderer;
    // While neither is active, neither indicator draws anything.
    CPlayback::Instance().DrawIndicator(renderer);
    CRecord::Instance().DrawIndicator(renderer);
    EXPECT_TRUE(renderer.fills.empty());
    CPlayback::Instance().Start();
    CRecord::Instance().Start();
    CPlayback::Instance().DrawIndicator(renderer);
    CRecord::Instance().DrawIndicator(renderer);
    // Playback draws a quad with a repeated corner, a triangle, and recording draws a 50 by 50
    // square, each in its own colour.
    const std::vector<std::string> expected = {"0,0 40,25 40,25 0,50 ff00ff00",
                                               "0,0 50,0 50,50 0,50 ffff0000"};
    EXPECT_EQ(renderer.fills, expected);
}

TEST_F(ReplayTest, ToggleStartsTheReplayThenStopsIt)
{
    // The one record at 1000 ms is never reached. The test only checks that the first toggle loads
    // and starts and that the second one stops.
    Write("replay", ReplayBytes(16, 1, {{1000, 2, 0, 0}}));
    TogglePlayback(PathW("replay"));
    EXPECT_TRUE(CPlayback::Instance().IsPlaying());
    EXPECT_EQ(CPlayback::Instance().GetEventCount(), 1u);
    TogglePlayback(PathW("replay"));
    EXPECT_FALSE(CPlayback::Instance().IsPlaying());
    EXPECT_TRUE(IsPlaybackToggleKey(0x50));
    EXPECT_TRUE(IsPlaybackToggleKey(0x70));
    EXPECT_FALSE(IsPlaybackToggleKey(0x51));
}

TEST_F(ReplayTest, SaveReplacesTheOldFileAndFailsCleanly)
{
    Write("old", "previous contents");
    CRecord::Instance().Start();
    CRecord::Instance().AddEvent(EventKeyDown, 0, 13, 1u);
    ASSERT_TRUE(CRecord::Instance().SaveEvents(PathW("old")));
    // 8 header bytes plus one 16-byte record: the old text is replaced, not appended to.
    EXPECT_EQ(Read("old").size(), 8u + 16u);

    // A folder in the way, a missing folder and an empty name fail and leave nothing behind.
    fs::create_directories(m_Dir / "folder");
    EXPECT_FALSE(CRecord::Instance().SaveEvents(PathW("folder")));
    EXPECT_FALSE(CRecord::Instance().SaveEvents(PathW("no/such/place")));
    EXPECT_FALSE(CRecord::Instance().SaveEvents(u""));
    std::vector<std::string> names;
    // The listing must show no temporary or partial file beside the two expected entries.
    for (const auto& e : fs::directory_iterator(m_Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "old"}));
    // The failed save onto the folder wrote nothing inside it.
    EXPECT_TRUE(fs::is_empty(m_Dir / "folder"));
}

} // namespace
