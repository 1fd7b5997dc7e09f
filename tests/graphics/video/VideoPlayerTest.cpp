// The video player over the playback kit: pictures, the clock on the sound stream, pausing the active
// player, lower-half and second-file alpha; its audio interface and data source on their own.
#include "graphics/video/BassInterface.h"
#include "graphics/video/MemMapDataSource.h"
#include "graphics/video/VideoFixture.h"
#include "platform/video/TheoraVideoClip.h"

#include <gtest/gtest.h>

using namespace ko;
using namespace ko::graphics;
using namespace ko::graphics::testing;

namespace
{

using VideoPlayerTest = VideoTest;

// Builds options for a 64 x 32 clip of the given frame count with a sound track of soundSeconds;
// the default of -1 is passed on as it is, and the clips built with it still open a push stream in
// the pause test.
videogen::Options SoundClip(int frames, double soundSeconds = -1)
{
    videogen::Options o = ko::test::ClipOptions(64, 32, frames, true);
    o.soundSeconds = soundSeconds;
    return o;
}

int Red(uint32_t pixel)
{
    // Takes bits 16 to 23 of a 32-bit pixel: 0xFF336699 gives 0x33, or 51. The alpha tests compare
    // the alpha byte with this value from a colour converted with both chroma values at 128.
    return int((pixel >> 16) & 0xFF);
}

} // namespace

TEST_F(VideoPlayerTest, AnEmptyPlayerHasNothingAndDrawsNothing)
{
    CVideoPlayer player;
    EXPECT_EQ(player.GetWidth(), 0);
    EXPECT_EQ(player.GetHeight(), 0);
    EXPECT_EQ(player.GetTime(), 0.0f);
    EXPECT_EQ(player.GetDuration(), 0.0f);
    EXPECT_FALSE(player.IsTransparent(0, 0));
    EXPECT_FALSE(player.LoadFromFile("missing.ogv"));
    // A two-byte file that is not a clip fails to load just as a missing file does, and leaves the
    // player empty.
    EXPECT_FALSE(player.LoadFromFile(Write("text.ogv", std::vector<uint8_t>{'n', 'o'}).c_str()));
    m_Renderer->BeginScene();
    player.Draw(*m_Renderer, 0, 0, 100, 100);
    player.Draw(*m_Renderer, 0, 0);
    m_Renderer->EndScene();
    // Opaque black means neither Draw call put anything on the screen.
    EXPECT_EQ(Px(50, 50), 0xFF000000u);
    EXPECT_EQ(player.GetSurface(), nullptr);
}

// The kit names each clip it opens; a game prints nothing while it plays, so the line goes to the log.
TEST_F(VideoPlayerTest, EachOpenedClipIsNamedInTheLogNotOnTheStandardOutput)
{
    const std::string path = Write("clip.ogv", ko::test::ClipOptions(32, 32, 2));
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 2; ++i)
    {
        CVideoPlayer player;
        EXPECT_TRUE(player.LoadFromFile(path.c_str()));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Each of the two loads logs its own line, so the count is 2 while the captured standard
    // output stays empty.
    EXPECT_EQ(CountLog("[video][1]: Creating video from data source: memmap"), 2);
}

TEST_F(VideoPlayerTest, ThePictureRegionShowsEveryFrameOnceInOrder)
{
    const videogen::Options o = ko::test::ClipOptions(100, 75, 20);
    CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile(Write("clip.ogv", o).c_str()));
    EXPECT_EQ(player.GetWidth(), 100);
    EXPECT_EQ(player.GetHeight(), 75);
    // Twenty frames give 800 ms, which is 40 ms a frame.
    EXPECT_FLOAT_EQ(player.GetDuration(), 800.0f);
    ASSERT_NE(player.GetSurface(), nullptr);
    EXPECT_EQ(player.GetSurface()->GetWidth(), 100);
    EXPECT_EQ(SurfacePixels(player.GetSurface())[0], 0u); // transparent black before the first frame
    EXPECT_FALSE(player.IsTransparent(0, 0));             // an opaque video never is

    std::vector<int> shown;
    // Tick(0) followed by the first Update decodes frame 0 without moving the clock, so the first
    // picture can be checked against frame 0 of the source.
    Tick(0);
    player.Update();
    const std::vector<uint32_t> first = SurfacePixels(player.GetSurface());
    EXPECT_TRUE(ko::test::MatchesSource(o, 0, first.data(), 100));
    // Twenty-five ticks of 40 ms make 1000 ms, which is longer than the 800 ms clip, so the last
    // frame stays on the surface for the final ticks.
    for (int i = 0; i < 25; ++i)
    {
        const int frame = ShownFrame(player.GetSurface());
        // Only a change of frame is recorded, so a frame that stays up for several ticks counts
        // once; a skipped or repeated frame would break the 0..19 sequence.
        if (shown.empty() || shown.back() != frame) shown.push_back(frame);
        Tick(40);
        player.Update();
    }
    std::vector<int> want;
    for (int i = 0; i < 20; ++i) want.push_back(i);
    EXPECT_EQ(shown, want);
    // The clock stops at the 800 ms duration even though 1000 ms of application time have passed.
    EXPECT_FLOAT_EQ(player.GetTime(), 800.0f);

    m_Renderer->BeginScene();
    player.Draw(*m_Renderer, 10, 20);
    m_Renderer->EndScene();
    const std::vector<uint32_t> last = SurfacePixels(player.GetSurface());
    // With the clip drawn at (10, 20), screen pixel (60, 60) is surface pixel (50, 40), which is
    // index 40 * 100 + 50 = 4050.
    EXPECT_TRUE(NearArgb(Px(10 + 50, 20 + 40), last[40 * 100 + 50], 0));
    // The picture covers screen columns 10 to 109, so column 111 stays black.
    EXPECT_EQ(Px(10 + 101, 20 + 40), 0xFF000000u);
}

TEST_F(VideoPlayerTest, ASilentClipInAPausedGroupStandsStill)
{
    core::CGroupTimer* group = core::CTimeManager::Instance().AttachGroupTimer(StringA24("videos"));
    CVideoPlayer player(group);
    ASSERT_TRUE(player.LoadFromFile(Write("clip.ogv", ko::test::ClipOptions(32, 32, 25)).c_str()));
    Tick(0);
    player.Update();
    group->Pause(true);
    for (int i = 0; i < 5; ++i)
    {
        Tick(40);
        player.Update();
    }
    // While the group is paused, five ticks of 40 ms add nothing, and the time is exactly 0.
    EXPECT_EQ(player.GetTime(), 0.0f);
    group->Pause(false);
    Tick(40);
    player.Update();
    // After the group resumes, only the single 40 ms tick that follows counts.
    EXPECT_FLOAT_EQ(player.GetTime(), 40.0f);
}

TEST_F(VideoPlayerTest, TheSoundGoesToAPushStreamThatIsTheClock)
{
    SetVideoVolume(100.0f);
    const std::vector<uint8_t> bytes = videogen::MakeClip(SoundClip(25, 1.5));
    CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile(Write("clip.ogv", bytes).c_str()));
    FakePushStream* stream = Stream();
    ASSERT_NE(stream, nullptr);
    // The stream takes the clip's own rate and channel count, 22050 Hz in stereo.
    EXPECT_EQ(stream->frequency, 22050u);
    EXPECT_EQ(stream->channels, 2u);
    EXPECT_EQ(stream->volumes, std::vector<float>{100.0f});
    EXPECT_EQ(stream->plays, std::vector<bool>{true});
    // The interface is the clip's clock.
    auto* audio = static_cast<CBassInterface*>(player.GetClip()->GetAudioInterface());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(player.GetClip()->GetTimer(), static_cast<platform::TheoraTimer*>(audio));

    Tick(0);
    player.Update();
    // The first update pushes at least half a second ahead, at least 11025 sample frames.
    EXPECT_GE(stream->Pushed(), 0.5 * 22050);
    for (int i = 0; i < 10; ++i)
    {
        // Consuming 0.04 s plays 882 sample frames, and 882 / 22.05 gives 40 ms, so the clock in
        // ms is the stream position divided by 22.05.
        stream->Consume(0.04);
        Tick(40);
        player.Update();
        EXPECT_NEAR(player.GetTime(), stream->position / 22.05, 1e-3);
    }
    EXPECT_NEAR(player.GetTime(), 400.0f, 1e-3);
    // Time 400 ms at 40 ms a frame shows frame 10.
    EXPECT_EQ(ShownFrame(player.GetSurface()), 10);
    // A starved or held-up stream holds the picture too, whatever the application time does.
    for (int i = 0; i < 3; ++i)
    {
        Tick(40);
        player.Update();
    }
    EXPECT_NEAR(player.GetTime(), 400.0f, 1e-3);

    SetVideoVolume(50.0f);
    for (int i = 0; i < 60; ++i)
    {
        stream->Consume(0.04);
        Tick(40);
        player.Update();
    }
    EXPECT_EQ(stream->volumes.back(), 50.0f);
    // The volume is passed on once for each change, 100 and then 50, and not once for every
    // update.
    EXPECT_EQ(stream->volumes.size(), 2u);
    // The stream played on past the picture's end: the clock stops at the duration.
    EXPECT_GT(stream->position / 22050.0, 1.4);
    // The clock is clamped at 1000 ms (25 frames x 40 ms) even though the sound has run past 1.4
    // s.
    EXPECT_FLOAT_EQ(player.GetTime(), 1000.0f);
    EXPECT_EQ(ShownFrame(player.GetSurface()), 24);
    // The samples pushed to the stream must equal the reference decode of the clip's sound.
    EXPECT_TRUE(stream->data == ko::test::ReferenceSound(bytes));
}

TEST_F(VideoPlayerTest, SoundShorterThanThePictureEndsAndTheClockRunsOn)
{
    CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile(Write("clip.ogv", SoundClip(25, 0.3)).c_str()));
    FakePushStream* stream = Stream();
    ASSERT_NE(stream, nullptr);
    std::vector<int> shown;
    Tick(0);
    player.Update();
    for (int i = 0; i < 30; ++i)
    {
        const int frame = ShownFrame(player.GetSurface());
        if (shown.empty() || shown.back() != frame) shown.push_back(frame);
        stream->Consume(0.04);
        Tick(40);
        player.Update();
    }
    // The 1.2 s of consumption stops where the 0.3 s of sound runs out, at about 6615 sample
    // frames.
    EXPECT_NEAR(stream->position, 0.3 * 22050, 1);
    // Once the sound has ended, application time drives the clock on to the 1000 ms duration, and
    // each of the 25 frames appears once.
    EXPECT_FLOAT_EQ(player.GetTime(), 1000.0f);
    EXPECT_EQ(shown.size(), 25u);
    EXPECT_EQ(shown.back(), 24);
}

TEST_F(VideoPlayerTest, PauseActiveVideoPausesTheNewestPlayerOnly)
{
    const std::string path = Write("clip.ogv", SoundClip(25));
    CVideoPlayer older;
    ASSERT_TRUE(older.LoadFromFile(path.c_str()));
    {
        CVideoPlayer newer;
        ASSERT_TRUE(newer.LoadFromFile(path.c_str()));
        EXPECT_EQ(CVideoPlayer::GetActivePlayer(), &newer);
        ASSERT_EQ(streams.size(), 2u);
        PauseActiveVideo();
        // A second pause of a paused player does not reach the stream again, so it counts 1 pause.
        PauseActiveVideo();
        EXPECT_EQ(streams[1]->pauses, 1);
        EXPECT_FALSE(streams[1]->playing);
        EXPECT_TRUE(streams[0]->playing);
        EXPECT_TRUE(newer.GetClip()->GetTimer()->IsPaused());
        ResumeActiveVideo();
        EXPECT_TRUE(streams[1]->playing);
        // Resuming adds a second entry to the stream's record of play calls.
        EXPECT_EQ(streams[1]->plays, (std::vector<bool>{true, false}));
    }
    // Destroying any player leaves none active.
    EXPECT_EQ(CVideoPlayer::GetActivePlayer(), nullptr);
    PauseActiveVideo();
    // With no active player, the pause reaches no player, so the older stream records no pause.
    EXPECT_EQ(streams[0]->pauses, 0);
}

TEST_F(VideoPlayerTest, PausingASilentActiveVideoStopsItsClock)
{
    CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile(Write("clip.ogv", ko::test::ClipOptions(32, 32, 25)).c_str()));
    Tick(0);
    player.Update();
    PauseActiveVideo();
    // While paused, 200 ms of application time leave a silent clip's clock at 0.
    Tick(200);
    player.Update();
    EXPECT_EQ(player.GetTime(), 0.0f);
    ResumeActiveVideo();
    Tick(200);
    player.Update();
    EXPECT_FLOAT_EQ(player.GetTime(), 200.0f);
}

TEST_F(VideoPlayerTest, TwoPlayersEachRunAtTheirOwnSpeed)
{
    const std::string path = Write("clip.ogv", ko::test::ClipOptions(32, 32, 25));
    CVideoPlayer a, b;
    ASSERT_TRUE(a.LoadFromFile(path.c_str()));
    ASSERT_TRUE(b.LoadFromFile(path.c_str()));
    // Each player takes every one of the ten 40 ms ticks, so the second player's update takes
    // nothing from the first, and both reach 400 ms.
    for (int i = 0; i < 10; ++i)
    {
        Tick(40);
        a.Update();
        b.Update();
    }
    EXPECT_FLOAT_EQ(a.GetTime(), 400.0f);
    EXPECT_FLOAT_EQ(b.GetTime(), 400.0f);
}

// The lower half's red byte becomes the alpha of the same column of the upper half; an odd height leaves
// the middle row out.
TEST_F(VideoPlayerTest, LowerHalfAlphaForEvenAndOddHeights)
{
    // Height 48 splits into two halves of 24 rows. Height 49 also gives 24 rows, with row 24 left
    // out between the colour half and the alpha half.
    for (int height : {48, 49})
    {
        videogen::Options o = ko::test::ClipOptions(64, height, 3);
        o.alpha = videogen::Alpha::LowerHalf;
        CVideoPlayer player;
        ASSERT_TRUE(player.LoadFromFileAlpha(Write("half.ogv", o).c_str()));
        EXPECT_EQ(player.GetWidth(), 64);
        EXPECT_EQ(player.GetHeight(), 24);
        ASSERT_NE(player.GetSurface(), nullptr);
        EXPECT_EQ(player.GetSurface()->GetHeight(), 24);
        EXPECT_FALSE(player.IsTransparent(8, 8)); // nothing composed yet
        Tick(0);
        player.Update();
        const std::vector<uint32_t> pixels = SurfacePixels(player.GetSurface());
        ASSERT_EQ(pixels.size(), 64u * 24u);
        for (int bx = 0; bx < 4; ++bx)
        {
            // Each x is the centre column of one of the four 16-pixel blocks across the 64-pixel
            // width: 8, 24, 40 and 56.
            const int x = bx * 16 + 8;
            const uint32_t want = platform::YuvToBgraPixel(videogen::BlockAlphaLuma(0, bx, 0), 128, 128);
            // The alpha byte is compared with a tolerance of 4, which covers conversion rounding.
            EXPECT_NEAR(int(pixels[8 * 64 + x] >> 24), Red(want), 4) << height << " " << bx;
            // Row 20 lies in the colour half; its colour is compared with alpha forced to 0xFF,
            // since alpha comes from the other half.
            const videogen::Yuv s = videogen::SourcePixel(o, 0, x, 20);
            EXPECT_TRUE(
                NearArgb(pixels[20 * 64 + x] | 0xFF000000u, platform::YuvToBgraPixel(s.y, s.u, s.v), 4));
        }
        // Block (0, 0) has alpha luma 16: alpha 0.
        EXPECT_TRUE(player.IsTransparent(8, 8));
        EXPECT_FALSE(player.IsTransparent(24, 8));
        // Coordinates outside the 64 x 24 surface, at x = -1, x = 64 or y = 24, report not
        // transparent.
        EXPECT_FALSE(player.IsTransparent(-1, 8));
        EXPECT_FALSE(player.IsTransparent(64, 8));
        EXPECT_FALSE(player.IsTransparent(8, 24));

        m_Renderer->BeginScene();
        player.Draw(*m_Renderer, 0, 0);
        m_Renderer->EndScene();
        // Row 30 lies below the 24 drawn rows.
        EXPECT_EQ(Px(40, 30), 0xFF000000u); // drawn 64 x 24 only
    }
}

TEST_F(VideoPlayerTest, AlphaFromASecondFile)
{
    const videogen::Options c = ko::test::ClipOptions(64, 48, 3);
    videogen::Options a = c;
    a.alpha = videogen::Alpha::Luma;
    const std::string colour = Write("c.ogv", c), alpha = Write("a.ogv", a);
    CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile(colour.c_str(), alpha.c_str()));
    Tick(0);
    player.Update();
    const std::vector<uint32_t> pixels = SurfacePixels(player.GetSurface());
    // Only block rows 1 and 2 of the three 16-pixel rows in the 48-pixel height are checked.
    for (int by = 1; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx)
        {
            // The centre of block (bx, by); for by = 1 and bx = 2 this is (24 * 64) + 40 = 1576.
            const size_t i = size_t(by * 16 + 8) * 64 + size_t(bx * 16 + 8);
            const uint32_t want = platform::YuvToBgraPixel(videogen::BlockAlphaLuma(0, bx, by), 128, 128);
            EXPECT_NEAR(int(pixels[i] >> 24), Red(want), 4);
        }
    EXPECT_TRUE(ko::test::MatchesSource(c, 0, pixels.data(), 64));

    // An alpha file of another size, or none, leaves the player empty.
    videogen::Options other = a;
    other.width = 48;
    // The alpha file is 48 pixels wide against a 64-pixel colour file, so the load fails and the
    // player ends up empty even though it held a clip before.
    EXPECT_FALSE(player.LoadFromFile(colour.c_str(), Write("other.ogv", other).c_str()));
    EXPECT_EQ(player.GetWidth(), 0);
    EXPECT_EQ(player.GetClip(), nullptr);
    EXPECT_FALSE(player.LoadFromFile(colour.c_str(), "missing.ogv"));
    EXPECT_EQ(player.GetSurface(), nullptr);
    // A failed load releases the clip it had opened, so the manager holds no clip.
    EXPECT_EQ(platform::TheoraVideoManager::GetInstance()->GetClipCount(), 0u);
}

TEST_F(VideoPlayerTest, AFailedSurfaceFailsTheLoad)
{
    const std::string path = Write("clip.ogv", ko::test::ClipOptions(32, 32, 3));
    // The next texture creation fails, so the surface cannot be made and the load fails.
    platform::GetD3D9Faults().failCreateTexture = 1;
    CVideoPlayer player;
    EXPECT_FALSE(player.LoadFromFile(path.c_str()));
    EXPECT_EQ(player.GetClip(), nullptr);
    EXPECT_EQ(platform::TheoraVideoManager::GetInstance()->GetClipCount(), 0u);
}

TEST_F(VideoPlayerTest, SoundBeyondStereoPlaysSilentOnTheKitsClock)
{
    videogen::Options o = SoundClip(25);
    o.channels = 3;
    CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile(Write("clip.ogv", o).c_str()));
    // Three channels are refused for a push stream, so none is made, yet the clip still has an
    // audio interface.
    EXPECT_TRUE(streams.empty());
    ASSERT_NE(player.GetClip()->GetAudioInterface(), nullptr);
    Tick(0);
    player.Update();
    Tick(120);
    player.Update();
    // With no stream, application time drives the clock: one 120 ms tick gives 120.
    EXPECT_FLOAT_EQ(player.GetTime(), 120.0f);
}

TEST(BassInterface, RefusesFormatsAPushStreamCannotTake)
{
    int made = 0;
    std::vector<FakePushStream*> live;
    SetVideoPushStreamMaker(
        [&](uint32_t f, uint32_t c)
        {
            ++made;
            return std::make_unique<FakePushStream>(f, c, live);
        });
    // The maker is never called for three channels, 192001 Hz, zero channels, zero Hz or a
    // negative rate, as the made count of 0 confirms.
    for (auto [channels, frequency] : {std::pair{3, 44100}, {2, 192001}, {0, 44100}, {1, 0}, {2, -5}})
        EXPECT_FALSE(CBassInterface(nullptr, channels, frequency).HasStream())
            << channels << " " << frequency;
    EXPECT_EQ(made, 0);
    // 192000 Hz and 8000 Hz are both accepted.
    EXPECT_TRUE(CBassInterface(nullptr, 2, 192000).HasStream());
    EXPECT_TRUE(CBassInterface(nullptr, 1, 8000).HasStream());
    SetVideoPushStreamMaker(nullptr);
    // Without a maker the interface plays silent.
    EXPECT_FALSE(CBassInterface(nullptr, 2, 44100).HasStream());
}

TEST(BassInterface, AppendsWholeSecondsThenTheRestInterleaved)
{
    std::vector<FakePushStream*> live;
    SetVideoPushStreamMaker([&](uint32_t f, uint32_t c)
                            { return std::make_unique<FakePushStream>(f, c, live); });
    CBassInterface audio(nullptr, 2, 1000);
    ASSERT_EQ(live.size(), 1u);
    std::vector<float> left(1500), right(1500);
    for (int i = 0; i < 1500; ++i)
    {
        left[size_t(i)] = float(i);
        right[size_t(i)] = -float(i);
    }
    float* channels[] = {left.data(), right.data()};
    audio.InsertData(channels, 1500);
    audio.InsertData(channels, 0);
    // At 1000 Hz in stereo, one whole second is 1000 frames x 2 channels = 2000 floats, or 8000
    // bytes. The 500 frames left make 1000 floats, or 4000 bytes. Inserting zero samples puts
    // nothing.
    EXPECT_EQ(live[0]->putSizes, (std::vector<uint32_t>{2000 * 4, 1000 * 4}));
    ASSERT_EQ(live[0]->data.size(), 3000u);
    // Interleaving places sample i of the left channel at 2i and of the right channel at 2i + 1.
    EXPECT_EQ(live[0]->data[2 * 1234], 1234.0f);
    EXPECT_EQ(live[0]->data[2 * 1234 + 1], -1234.0f);

    // The clock follows the stream; seeking moves the stream and the clock follows at the next update.
    live[0]->Consume(0.75);
    audio.Update(0.01f);
    EXPECT_FLOAT_EQ(audio.GetTime(), 0.75f);
    audio.Seek(0.25f);
    // Seek moves only the stream; the reported time changes at the next Update.
    EXPECT_FLOAT_EQ(audio.GetTime(), 0.75f);
    audio.Update(0.01f);
    EXPECT_FLOAT_EQ(audio.GetTime(), 0.25f);
    audio.Pause();
    audio.Pause();
    // A second Pause of a paused stream is not passed on.
    EXPECT_EQ(live[0]->pauses, 1);
    audio.Play();
    audio.Play();
    // Play on a stream that is already playing adds no entry to the record.
    EXPECT_EQ(live[0]->plays, (std::vector<bool>{true, false}));
    SetVideoPushStreamMaker(nullptr);
}

TEST_F(VideoPlayerTest, TheDataSourceHoldsPositionsInsideTheFile)
{
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    Write("data.bin", bytes);
    CMemMapDataSource source;
    EXPECT_EQ(source.GetName(), "memmap");
    EXPECT_FALSE(source.Open("missing.bin"));
    ASSERT_TRUE(source.Open("data.bin"));
    EXPECT_EQ(source.GetSize(), 100u);
    source.Seek(1000);
    // A seek past the end is clamped to the 100-byte size.
    EXPECT_EQ(source.GetPosition(), 100u);
    uint8_t buffer[64];
    EXPECT_EQ(source.Read(buffer, 64), 0);
    source.Seek(70);
    // From position 70 only 30 bytes remain, and the first of them is 70 because each byte holds
    // its own index.
    EXPECT_EQ(source.Read(buffer, 64), 30);
    EXPECT_EQ(buffer[0], 70);
    // A negative length reads nothing.
    EXPECT_EQ(source.Read(buffer, -5), 0);
    ASSERT_TRUE(source.Open("data.bin"));
    // Opening again starts at position 0.
    EXPECT_EQ(source.GetPosition(), 0u);
}
