// The music tracks on a manual clock: sequences with their transition tracks, cross-fades and their
// reversals, the music volume, the limits of the declarations and missing sounds.
#include "MusicFixture.h"

#include "core/math/Random.h"

namespace ko::test
{
namespace
{
using game::CTrackManager;

class TrackManagerTest : public MusicFixture
{
protected:
    void SetUp() override
    {
        MusicFixture::SetUp();
        misc::ResetRandomForTests();
    }
    static CTrackManager& Tracks() { return CTrackManager::Instance(); }
    // Group A: three sequenced tracks (the third of another kind); group B: one looping sound.
    void TwoGroups(const std::string& fade = "")
    {
        Declare({"a1:A:200", "a2:A:200", "a3:A:200", "pre3:A:50", "loopb:B:300"});
        Constants("<tracks_options " + fade +
                  ">"
                  "<track_group id=\"A\"><t track=\"a1\" type=\"calm\"/><t track=\"a2\" type=\"calm\" "
                  "pre_track=\"pre3\"/><t track=\"a3\" type=\"wild\" pre_track=\"pre3\"/></track_group>"
                  "<track_group id=\"B\" loop_track=\"loopb\"/></tracks_options>");
        Tracks().Load();
        Tracks().InitTracks();
    }
    std::vector<std::string> Queue(int group) const
    {
        std::vector<std::string> names;
        for (const auto& q : Tracks().GetGroup(group).m_Queue) names.push_back(q.m_Sound.c_str());
        return names;
    }
    float Volume(const char* group) const { return Audio().GetGroupVolume(group); }
};

TEST_F(TrackManagerTest, ASequencePlaysItsTracksWithTransitionsOnlyWhereTheKindChanges)
{
    TwoGroups();
    ASSERT_EQ(Tracks().GetGroupCount(), 2);
    EXPECT_EQ(Queue(0), (std::vector<std::string>{"a1", "a2", "pre3", "a3"}));
    EXPECT_EQ(Volume("A"), 0.0f);
    EXPECT_EQ(Volume("B"), 0.0f);
    EXPECT_EQ(Playing({"loopb"}), (std::vector<std::string>{"loopb"}));
    // Each track starts the frame after the one before ended: a1 at 10 ms, a2 at 220, pre3 at 430, a3 at 490.
    const std::vector<std::string> all = {"a1", "a2", "a3", "pre3"};
    Run(110);
    EXPECT_EQ(Playing(all), (std::vector<std::string>{"a1"}));
    Run(200);
    EXPECT_EQ(Playing(all), (std::vector<std::string>{"a2"}));
    Run(140);
    EXPECT_EQ(Playing(all), (std::vector<std::string>{"pre3"}));
    Run(100);
    EXPECT_EQ(Playing(all), (std::vector<std::string>{"a3"}));
    // The queue never runs dry: a random next track follows the front.
    EXPECT_GE(Tracks().GetGroup(0).m_Queue.size(), 2u);
    // Replaying starts over from the first track.
    Tracks().ReplayGroup("A");
    Frame(10);
    EXPECT_EQ(Playing(all), (std::vector<std::string>{"a1"}));
    Tracks().ReplayGroup("nothing");
}

TEST_F(TrackManagerTest, SwitchingCrossFadesAndTurnsBackFromTheLevelReached)
{
    TwoGroups();
    Tracks().SetVolume(50);
    Tracks().SetActiveGroup("A");
    EXPECT_EQ(Tracks().GetActiveGroup(), -1);
    Run(500);
    EXPECT_NEAR(Volume("A"), 25.0f, 0.6f);
    Run(510);
    EXPECT_EQ(Tracks().GetActiveGroup(), 0);
    EXPECT_EQ(Volume("A"), 50.0f);
    EXPECT_EQ(Volume("B"), 0.0f);
    Tracks().SetActiveGroup("A"); // already active
    EXPECT_FALSE(Tracks().HasFade(0));

    Tracks().SetActiveGroup("B");
    Run(300);
    // Mid-fade the two groups add up to the music volume.
    EXPECT_NEAR(Volume("A") + Volume("B"), 50.0f, 0.01f);
    EXPECT_NEAR(Volume("B"), 15.0f, 0.6f);
    const float reached = Tracks().GetGroupFactor(1);
    // Back to A within the fade: B falls from where it was, A rises from where it was.
    Tracks().SetActiveGroup("A");
    Frame(0);
    EXPECT_NEAR(Tracks().GetGroupFactor(1), reached, 0.001f);
    Run(100);
    EXPECT_NEAR(Volume("A") + Volume("B"), 50.0f, 0.01f);
    EXPECT_LT(Tracks().GetGroupFactor(1), reached);
    // An id that names no group changes nothing of a running switch.
    Tracks().SetActiveGroup("nothing");
    EXPECT_FALSE(Tracks().HasFade(-1));
    Run(300);
    EXPECT_EQ(Tracks().GetActiveGroup(), 0);
    EXPECT_EQ(Volume("A"), 50.0f);
    EXPECT_EQ(Volume("B"), 0.0f);
    // From an active group, an unknown id fades it out and nothing in.
    Tracks().SetActiveGroup("nothing");
    Run(1100);
    EXPECT_EQ(Tracks().GetActiveGroup(), -1);
    EXPECT_EQ(Volume("A"), 0.0f);
    EXPECT_FALSE(Tracks().HasFade(-1));
}

TEST_F(TrackManagerTest, WithoutAFadeTimeTheSwitchIsImmediate)
{
    TwoGroups("fade_time=\"0\"");
    Tracks().SetVolume(80);
    Tracks().SetActiveGroup("B");
    EXPECT_EQ(Tracks().GetActiveGroup(), 1);
    EXPECT_EQ(Volume("B"), 80.0f);
    Frame(10);
    Tracks().SetActiveGroup("A");
    EXPECT_EQ(Volume("A"), 80.0f);
    EXPECT_EQ(Volume("B"), 0.0f);
    Frame(10);
    EXPECT_EQ(Volume("A"), 80.0f);
}

TEST_F(TrackManagerTest, DeclarationsBeyondTheLimitsAreIgnoredAndLoggedOnce)
{
    std::string groups;
    for (int g = 0; g < 7; ++g)
    {
        groups += "<track_group id=\"g" + std::to_string(g) + "\">";
        for (int t = 0; t < 12; ++t) groups += "<t track=\"s\"/>";
        groups += "</track_group>";
    }
    Constants("<tracks_options fade_time=\"250\">" + groups + "</tracks_options>");
    Tracks().Load();
    EXPECT_EQ(Tracks().GetGroupCount(), 5);
    EXPECT_EQ(Tracks().GetGroup(4).m_TrackCount, 10);
    EXPECT_EQ(Tracks().GetFadeTime(), 250.0f);
    EXPECT_EQ(log.Count("more than 5 track groups"), 1u);
    EXPECT_EQ(log.Count("more than 10 tracks"), 1u);
    Tracks().SetActiveGroup("g5"); // beyond the limit: no group
    EXPECT_FALSE(Tracks().HasFade(-1));
}

TEST_F(TrackManagerTest, MissingTracksAreDroppedSoOnlyDeclaredOnesPlayAndSilenceStaysQuiet)
{
    Declare({"here:A:100"});
    Constants("<tracks_options><track_group id=\"A\"><t track=\"here\" type=\"x\"/>"
              "<t track=\"gone\" type=\"y\" pre_track=\"here\"/></track_group>"
              "<track_group id=\"C\"><t track=\"lost\"/><t track=\"lost2\"/></track_group>"
              "<track_group id=\"D\" loop_track=\"lost_loop\"/></tracks_options>");
    Tracks().Load();
    Tracks().InitTracks();
    EXPECT_EQ(log.Count("is not declared"), 4u);
    // A looping track is said as a sequenced one is, and dropped.
    EXPECT_EQ(log.Count("music group D: loop_track lost_loop is not declared"), 1u);
    EXPECT_TRUE(Tracks().GetGroup(2).m_LoopTrack.empty());
    EXPECT_EQ(Tracks().GetGroup(0).m_TrackCount, 1);
    EXPECT_EQ(Tracks().GetGroup(1).m_TrackCount, 0);
    const size_t lines = log.Lines().size();
    // The single track plays on from its own end: the frame after it ended starts it again (no
    // frame with an empty queue in between), as between any two tracks.
    int silent = 0;
    bool lastSilent = false;
    for (int f = 0; f < 60; ++f)
    {
        Frame(10);
        const size_t playing = Playing({"here"}).size();
        EXPECT_LE(playing, 1u);
        EXPECT_FALSE(lastSilent && playing == 0) << "two silent frames at " << f;
        lastSilent = playing == 0;
        silent += lastSilent;
    }
    EXPECT_LE(silent, 6);
    EXPECT_EQ(log.Lines().size(), lines);
    EXPECT_TRUE(Tracks().GetGroup(1).m_Queue.empty());
}

TEST_F(TrackManagerTest, TheActiveGroupIsHeardInTheMix)
{
    TwoGroups("fade_time=\"100\"");
    Tracks().SetVolume(100);
    Tracks().SetActiveGroup("B");
    Run(200);
    ScopedCaptureOutput::Output()->Clear();
    Run(50);
    EXPECT_GT(PeakLevel(Side(ScopedCaptureOutput::Output()->GetSamples(), 0)), 0.1f);
    Tracks().SetVolume(0);
    Run(20);
    ScopedCaptureOutput::Output()->Clear();
    Run(50);
    EXPECT_EQ(PeakLevel(Side(ScopedCaptureOutput::Output()->GetSamples(), 0)), 0.0f);
}

} // namespace
} // namespace ko::test
