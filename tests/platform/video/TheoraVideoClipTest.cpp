/*
 * These tests decode Theora clips built in memory by videogen through TheoraVideoManager, checking
 * picture size and content, frame timing, duration, pausing, sound delivery, size limits and
 * damaged input. Each test starts from a newly created manager whose audio factory makes
 * RecordingAudio objects. These write into the fixture's SoundRecord, so a test can read back the
 * decoded sound and count the audio interfaces still alive. A clip moves forward by Update with a
 * time step. GetNextFrame then gives the frame due, or null when none is, and PopFrame releases
 * it.
 */
#include "platform/video/TheoraVideoManager.h"
#include "support/SourceTree.h"
#include "support/VideoTestClips.h"
#include "videogen/Intro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using namespace ko;
using namespace ko::platform;
using ko::test::MemoryDataSource;

namespace
{

// A single record is shared by every audio interface of a test. alive counts constructions minus
// destructions, so 0 after the clips are destroyed shows each interface was deleted.
struct SoundRecord
{
    std::vector<float> samples; // interleaved
    int channels = 0;
    int frequency = 0;
    int alive = 0;
};

class RecordingAudio : public TheoraAudioInterface
{
public:
    RecordingAudio(TheoraVideoClip* clip, int channels, int frequency, SoundRecord& record)
        : TheoraAudioInterface(clip, channels, frequency), m_Record(record)
    {
        ++m_Record.alive;
        m_Record.channels = channels;
        m_Record.frequency = frequency;
    }
    ~RecordingAudio() override { --m_Record.alive; }
    // The data arrives planar, one array per channel (data[c][i]). It is interleaved frame by
    // frame into samples using the base class's channel count.
    void InsertData(float** data, int samples) override
    {
        for (int i = 0; i < samples; ++i)
            for (int c = 0; c < m_NumChannels; ++c) m_Record.samples.push_back(data[c][i]);
    }

private:
    // This is a reference to the fixture's record, which must outlive every interface made from
    // it.
    SoundRecord& m_Record;
};

class RecordingFactory : public TheoraAudioInterfaceFactory
{
public:
    explicit RecordingFactory(SoundRecord& record) : m_Record(record) {}
    // A new interface is returned per clip with sound. Test SoundIsTheVorbisOutputAndLeadsTheClock
    // sees alive drop to 0 after DestroyVideoClip, so destroying the clip deletes it.
    TheoraAudioInterface* CreateInstance(TheoraVideoClip* clip, int channels, int frequency) override
    {
        return new RecordingAudio(clip, channels, frequency, m_Record);
    }

private:
    SoundRecord& m_Record;
};

class TheoraClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Any manager left behind by an earlier test is removed first, so no clips or settings
        // carry over.
        TheoraVideoManager::DestroyForTests();
        manager = &TheoraVideoManager::Create();
        // The factory is installed before any clip opens, because the audio interface already
        // exists right after Open (alive is 1 there).
        manager->SetAudioInterfaceFactory(std::make_unique<RecordingFactory>(sound));
    }
    void TearDown() override { TheoraVideoManager::DestroyForTests(); }

    TheoraVideoClip* Open(const std::vector<uint8_t>& bytes)
    {
        return manager->CreateVideoClip(std::make_unique<MemoryDataSource>(bytes));
    }

    // Pops the frame due, if any, and returns the number its bar shows (-2 when none is due).
    int TakeFrame(TheoraVideoClip* clip)
    {
        TheoraVideoFrame* frame = clip->GetNextFrame();
        if (!frame) return -2;
        // The frame rows are tightly packed, so the width doubles as the row stride when reading
        // the number drawn into the picture.
        const int shown = videogen::ReadFrameNumber(frame->GetBuffer(), frame->GetWidth(), frame->GetHeight(),
                                                    frame->GetWidth());
        EXPECT_EQ(shown, frame->GetFrameNumber());
        clip->PopFrame();
        return shown;
    }

    SoundRecord sound;
    TheoraVideoManager* manager = nullptr;
};

} // namespace

TEST_F(TheoraClipTest, APictureRegionDecodesToTheSourceFrames)
{
    // A 100 × 75 picture is not a multiple of Theora's 16-pixel blocks, so the decoder must crop
    // its picture region out of a larger coded frame.
    const videogen::Options o = test::ClipOptions(100, 75, 6);
    TheoraVideoClip* clip = Open(videogen::MakeClip(o));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetWidth(), 100);
    EXPECT_EQ(clip->GetHeight(), 75);
    EXPECT_FALSE(clip->HasAudio());
    for (int i = 0; i < 6; ++i)
    {
        // The first Update of 0 makes frame 0 due. Each later step of 0.04 s is one frame at the
        // clip's rate, since 20 frames last 0.8 s.
        clip->Update(i == 0 ? 0.0f : 0.04f);
        TheoraVideoFrame* frame = clip->GetNextFrame();
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_EQ(frame->GetWidth(), 100);
        EXPECT_EQ(frame->GetHeight(), 75);
        EXPECT_EQ(frame->GetFrameNumber(), i);
        EXPECT_TRUE(test::MatchesSource(o, i, frame->GetBuffer(), 100));
        // With no alpha plane, every pixel's top byte is fully opaque.
        EXPECT_EQ(frame->GetBuffer()[0] >> 24, 255u);
        clip->PopFrame();
    }
}

TEST_F(TheoraClipTest, EachFrameIsShownOnceInOrderAndTheLastStays)
{
    TheoraVideoClip* clip = Open(videogen::MakeClip(test::ClipOptions(64, 48, 20)));
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->GetDuration(), 0.8f);
    std::vector<int> shown;
    clip->Update(0.0f);
    // 30 steps cover 1.16 s, past the 0.8 s end. Steps with no frame due (-2) are left out of the
    // list.
    for (int step = 0; step < 30; ++step)
    {
        const int n = TakeFrame(clip);
        if (n != -2) shown.push_back(n);
        clip->Update(0.04f);
    }
    std::vector<int> want;
    for (int i = 0; i < 20; ++i) want.push_back(i);
    EXPECT_EQ(shown, want);
    // Past the end the clock stops at the duration and the last picture stays.
    EXPECT_FLOAT_EQ(clip->GetTimePosition(), 0.8f);
    EXPECT_EQ(clip->GetNextFrame(), nullptr);
    EXPECT_EQ(clip->GetDecodedFrameNumber(), 19);
}

TEST_F(TheoraClipTest, LargeStepsShowTheFrameDueAndSkipTheRest)
{
    TheoraVideoClip* clip = Open(videogen::MakeClip(test::ClipOptions(64, 48, 20)));
    ASSERT_NE(clip, nullptr);
    std::vector<int> shown;
    clip->Update(0.0f);
    shown.push_back(TakeFrame(clip));
    for (float step : {0.1f, 0.1f, 0.01f, 0.2f})
    {
        clip->Update(step);
        shown.push_back(TakeFrame(clip));
    }
    // Times 0, 0.1, 0.2, 0.21, 0.41: frames 0, 2, 5, none (still 5), 10.
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 5, -2, 10}));
}

TEST_F(TheoraClipTest, DurationRunsToTheEndOfTheLastFrame)
{
    struct Case
    {
        int frames, numerator, denominator;
        double seconds;
    } cases[] = {{250, 25, 1, 10.0}, {30, 30000, 1001, 1.001}, {1, 25, 1, 0.04}};
    for (const Case& c : cases)
    {
        videogen::Options o = test::ClipOptions(32, 32, c.frames);
        o.fpsNumerator = c.numerator;
        o.fpsDenominator = c.denominator;
        o.quality = 20;
        TheoraVideoClip* clip = Open(videogen::MakeClip(o));
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR(clip->GetDuration(), c.seconds, 1e-5) << c.frames;
        // Each case's clip is destroyed before the next one opens.
        manager->DestroyVideoClip(clip);
    }
}

TEST_F(TheoraClipTest, APausedClockStandsStill)
{
    TheoraVideoClip* clip = Open(videogen::MakeClip(test::ClipOptions(32, 32, 10)));
    ASSERT_NE(clip, nullptr);
    clip->Update(0.0f);
    // Frame 0 is popped first, so a null from GetNextFrame after the pause can only mean the clock
    // did not move.
    clip->PopFrame();
    // The manager's Update drives the clip's timer, which ignores the 0.2 s while paused.
    clip->GetTimer()->Pause();
    manager->Update(0.2f);
    EXPECT_EQ(clip->GetTimePosition(), 0.0f);
    EXPECT_EQ(clip->GetNextFrame(), nullptr);
    clip->GetTimer()->Play();
    manager->Update(0.2f);
    EXPECT_FLOAT_EQ(clip->GetTimePosition(), 0.2f);
    // Once resumed, 0.2 s at 0.04 s per frame makes frame 5 due.
    EXPECT_EQ(TakeFrame(clip), 5);
}

// The sound handed out equals libvorbisfile's decoding, leads the clock by half a second, and the
// stream order of the file does not matter.
TEST_F(TheoraClipTest, SoundIsTheVorbisOutputAndLeadsTheClock)
{
    for (bool vorbisFirst : {false, true})
    {
        // The record is reset in place because the factory holds a reference to this same object.
        sound = SoundRecord();
        videogen::Options o = test::ClipOptions(32, 32, 25, true);
        o.vorbisFirst = vorbisFirst;
        const std::vector<uint8_t> bytes = videogen::MakeClip(o);
        TheoraVideoClip* clip = Open(bytes);
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(clip->HasAudio());
        EXPECT_EQ(sound.alive, 1);
        EXPECT_EQ(sound.channels, 2);
        EXPECT_EQ(sound.frequency, 22050);
        clip->Update(0.0f);
        // The samples are stereo, so half the count is frames. At least 11025 frames is half a
        // second at 22050 Hz, delivered before the first picture is taken, and the lead stays
        // under 4096 frames beyond that.
        const size_t lead = sound.samples.size() / 2;
        EXPECT_GE(lead, 11025u);
        EXPECT_LT(lead, 11025u + 4096u);
        EXPECT_EQ(TakeFrame(clip), 0);
        // 40 steps make 1.6 s, well past the one-second clip, so all the sound has been handed
        // out.
        for (int i = 0; i < 40; ++i) clip->Update(0.04f);
        EXPECT_TRUE(clip->IsAudioFinished());
        const std::vector<float> reference = test::ReferenceSound(bytes);
        ASSERT_EQ(sound.samples.size(), reference.size()) << vorbisFirst;
        EXPECT_TRUE(sound.samples == reference) << vorbisFirst;
        // 2 × 22050 floats are one second of stereo, as long as 25 frames at 0.04 s.
        EXPECT_EQ(reference.size(), 2u * 22050u);
        manager->DestroyVideoClip(clip);
        EXPECT_EQ(sound.alive, 0);
    }
}

TEST_F(TheoraClipTest, SoundShorterThanTheVideoEnds)
{
    videogen::Options o = test::ClipOptions(32, 32, 25, true);
    // At 0.3 s the sound is shorter than the half-second lead, so the first Update already hands
    // all of it out.
    o.soundSeconds = 0.3;
    const std::vector<uint8_t> bytes = videogen::MakeClip(o);
    TheoraVideoClip* clip = Open(bytes);
    ASSERT_NE(clip, nullptr);
    clip->Update(0.0f);
    EXPECT_TRUE(clip->IsAudioFinished());
    EXPECT_EQ(sound.samples, test::ReferenceSound(bytes));
    for (int i = 0; i < 30; ++i) clip->Update(0.04f);
    // The video clock still runs on to the clip's full second, with frame 24 as the last picture.
    EXPECT_FLOAT_EQ(clip->GetTimePosition(), 1.0f);
    EXPECT_EQ(clip->GetDecodedFrameNumber(), 24);
}

TEST_F(TheoraClipTest, FramesAboveTheLimitAreRefused)
{
    // 100 × 75 is refused for its width above 96. 96 × 80 fits within the limit on both sides.
    manager->SetMaxFrameSize(96, 96);
    EXPECT_EQ(Open(videogen::MakeClip(test::ClipOptions(100, 75, 2))), nullptr);
    EXPECT_NE(Open(videogen::MakeClip(test::ClipOptions(96, 80, 2))), nullptr);
    // The refused clip leaves nothing behind in the manager, only the accepted one.
    EXPECT_EQ(manager->GetClipCount(), 1u);
}

TEST_F(TheoraClipTest, DamagedFilesAreRefusedOrEndCleanly)
{
    for (const test::DamagedClip& d : test::DamagedClips())
    {
        SCOPED_TRACE(d.name);
        TheoraVideoClip* clip = Open(d.bytes);
        // These inputs must be refused. Any other damaged clip may open or not, but if it opens it
        // must play 20 steps of 0.05 s without its frame size changing.
        const bool refused = d.name == "empty" || d.name == "random" || d.name == "vorbis only" ||
                             d.name == "4:2:2" || d.name == "4:4:4" || d.name == "1048560 wide";
        if (refused)
        {
            EXPECT_EQ(clip, nullptr);
        }
        if (d.name == "under 4096 bytes")
        {
            ASSERT_NE(clip, nullptr);
            EXPECT_LT(d.bytes.size(), 4096u);
            // Even a file of fewer than 4096 bytes opens and reports 0.08 s.
            EXPECT_FLOAT_EQ(clip->GetDuration(), 0.08f);
        }
        if (!clip) continue;
        for (int i = 0; i < 20; ++i)
        {
            clip->Update(0.05f);
            if (TheoraVideoFrame* frame = clip->GetNextFrame())
            {
                EXPECT_EQ(frame->GetWidth() * frame->GetHeight(), clip->GetWidth() * clip->GetHeight());
                clip->PopFrame();
            }
        }
        // The clock never passes the duration, or 1 s when the duration is shorter, allowing a
        // little float slack.
        EXPECT_LE(clip->GetTimePosition(), std::max(clip->GetDuration(), 1.0f) + 1e-5f);
        manager->DestroyVideoClip(clip);
    }
    EXPECT_EQ(manager->GetClipCount(), 0u);
    // Every audio interface made for the damaged clips has been deleted.
    EXPECT_EQ(sound.alive, 0);
}

// The demo's committed intro clip: 640 x 360 with sound, eight seconds, under 400 KB; its first picture is
// the generator's night scene.
TEST_F(TheoraClipTest, TheDemoIntroClipPlays)
{
    const std::string path = (ko::test::DemoFolder() / "video" / "intro.ogv").string();
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector, which the next assertion reports along with its path.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_LT(bytes.size(), 400u * 1024u);
    TheoraVideoClip* clip = Open(bytes);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetWidth(), 640);
    EXPECT_EQ(clip->GetHeight(), 360);
    EXPECT_TRUE(clip->HasAudio());
    EXPECT_FLOAT_EQ(clip->GetDuration(), 8.0f);
    clip->Update(0.0f);
    TheoraVideoFrame* frame = clip->GetNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameNumber(), 0);
    // The luma of a grid of points against the source's, within the coding's loss.
    const videogen::IntroScene scene(640, 360, 200, 25.0);
    double difference = 0;
    int points = 0;
    // Points are sampled every 18 rows from row 9 and every 16 columns from column 8, giving 20 ×
    // 40 = 800 points.
    for (int y = 9; y < 360; y += 18)
        for (int x = 8; x < 640; x += 16, ++points)
        {
            const uint32_t p = frame->GetBuffer()[size_t(y) * frame->GetWidth() + size_t(x)];
            // The pixel is laid out as red in bits 16–23, green in 8–15 and blue in 0–7. It is
            // turned back into studio-range luma, 16 + 219 × (0.299 R + 0.587 G + 0.114 B) / 255,
            // to compare with the scene's Y.
            const double luma =
                16 + 219 * (0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255)) / 255;
            difference += std::fabs(luma - scene.Pixel(0, x, y).y);
        }
    // The mean absolute luma difference must stay below 4 steps.
    EXPECT_LT(difference / points, 4.0);
    clip->PopFrame();
}
