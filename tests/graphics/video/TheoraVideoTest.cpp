// The Theora clips decoded on the main thread: durations, the frame shown at each clip time, pictures,
// pauses, seeking, the end of an opaque clip, cycling and the alpha of a translucent clip.
#include "graphics/video/OpaqueVideo.h"
#include "graphics/video/TranslucentVideo.h"
#include "graphics/video/VideoFixture.h"

#include <gtest/gtest.h>

using namespace ko;
using namespace ko::graphics;
using namespace ko::graphics::testing;

namespace
{

using TheoraVideoTest = VideoTest;

// The rule the clips follow, step by step: the picture shown at a due frame is the one decoded at the
// previous due frame, and decoding then runs to the first picture whose start reaches the clip time.
struct FrameModel
{
    // Each picture lasts frameMs, so picture n starts at n × frameMs; frames caps decoding at
    // index frames - 1.
    int frameMs;
    int frames;
    int decoded = 0; // the first picture is decoded at load
    // Clip time in milliseconds, the sum of every Update delta.
    int clip = 0;
    // True at load, so the first Draw shows picture 0 even when no time has passed.
    bool due = true;

    // Returns the picture the surface should show after this draw, or -1 when no frame is due and
    // the surface keeps what it had. With frameMs 40, Updates of 0, 40 and 40 (clip 80) give draws
    // of 0, 0 and 1, because each draw shows the picture the previous draw decoded.
    int Draw()
    {
        if (!due) return -1;
        const int shown = decoded;
        while (decoded + 1 < frames && decoded * frameMs < clip) ++decoded;
        due = false;
        return shown;
    }
    void Update(int delta)
    {
        clip += delta;
        // Strictly greater: at clip 115 with picture 3 decoded (start 120) nothing becomes due,
        // and a clip time equal to a picture's start leaves the flag as it was.
        if (clip > decoded * frameMs) due = true;
    }
};

} // namespace

TEST_F(TheoraVideoTest, DurationIsTheLastFrameStartPlusOneFrame)
{
    // Expected durations: 249 × 40 + 40 = 10000. At 30000/1001 fps picture 29 starts at 967.6 ms
    // and one frame lasts 33.4 ms, written as 967 + 33, so each part is taken whole. Two frames at
    // 25 fps give 40 + 40 = 80.
    struct Case
    {
        int frames, numerator, denominator;
        unsigned ms;
    } cases[] = {{250, 25, 1, 10000}, {30, 30000, 1001, 967 + 33}, {2, 25, 1, 80}};
    for (const Case& c : cases)
    {
        videogen::Options o = ko::test::ClipOptions(16, 16, c.frames);
        o.fpsNumerator = c.numerator;
        o.fpsDenominator = c.denominator;
        o.quality = 10;
        const std::vector<uint8_t> bytes = videogen::MakeClip(o);
        COpaqueVideo video;
        ASSERT_TRUE(video.LoadFromFile(Write("clip.ogv", bytes).c_str())) << c.frames;
        EXPECT_EQ(video.GetDuration(), c.ms) << c.frames << " frames, " << bytes.size() << " bytes";
        // A freshly loaded clip starts at time 0.
        EXPECT_EQ(video.GetTime(), 0u);
    }
}

// The last page's granule is trusted only when it gives a time: -1 and 2^62 are passed over for the
// page before, and a time just inside 32 bits plus one frame stops at the largest value.
TEST_F(TheoraVideoTest, DurationPassesOverUnusableGranulesAndSaturates)
{
    videogen::Options o = ko::test::ClipOptions(64, 48, 100);
    o.quality = 30;
    const std::vector<uint8_t> clip = videogen::MakeClip(o);
    const uint32_t serial = ko::test::TheoraSerial(clip);
    COpaqueVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("whole.ogv", clip).c_str()));
    // 100 frames in 4000 ms is 40 ms a frame, the rate the 32-bit case below relies on.
    EXPECT_EQ(video.GetDuration(), 4000u);
    unsigned passedOver[2] = {0, 0};
    const int64_t granules[2] = {-1, int64_t(1) << 62};
    for (int i = 0; i < 2; ++i)
    {
        // A fresh copy each time, so only one granule differs from the whole clip.
        std::vector<uint8_t> damaged = clip;
        ASSERT_TRUE(ko::test::SetLastGranule(damaged, serial, granules[i]));
        // The same object is reloaded, so the previously loaded clip is replaced.
        ASSERT_TRUE(video.LoadFromFile(Write("damaged.ogv", damaged).c_str()));
        passedOver[i] = video.GetDuration();
    }
    // Both unusable values fall back to the same earlier page, so they give one duration.
    EXPECT_EQ(passedOver[0], passedOver[1]);
    // The result lies strictly between one frame and the whole clip, so it came from an earlier
    // page and not from the last.
    EXPECT_GT(passedOver[0], 40u);
    EXPECT_LT(passedOver[0], 4000u);
    // Frame 107374182 (granules count frames from 1) starts at 4294967280 ms; one more frame passes 32 bits.
    std::vector<uint8_t> late = clip;
    // 107374182 × 40 + 40 = 4294967320, which is above 0xFFFFFFFF = 4294967295, so the expected
    // duration is clamped rather than wrapped.
    ASSERT_TRUE(ko::test::SetLastGranule(late, serial, int64_t(107374183) << 6));
    ASSERT_TRUE(video.LoadFromFile(Write("late.ogv", late).c_str()));
    EXPECT_EQ(video.GetDuration(), 0xFFFFFFFFu);
}

TEST_F(TheoraVideoTest, TheSurfaceIsTheCodedFrameAndShowsTheSource)
{
    const videogen::Options o = ko::test::ClipOptions(100, 75, 4);
    COpaqueVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("clip.ogv", o).c_str()));
    // The picture is 100 × 75, but the surface holds the coded frame, rounded up to whole 16-pixel
    // blocks: 112 × 80.
    EXPECT_EQ(video.GetWidth(), 112u);
    EXPECT_EQ(video.GetHeight(), 80u);
    m_Renderer->BeginScene();
    video.Draw(*m_Renderer, 0, 0);
    m_Renderer->EndScene();
    const std::vector<uint32_t> pixels = SurfacePixels(video.GetSurface());
    ASSERT_EQ(pixels.size(), 112u * 80u);
    // Frame 0 must match the generator's source read with a 112-pixel row stride, and the top byte
    // must show full alpha.
    EXPECT_TRUE(ko::test::MatchesSource(o, 0, pixels.data(), 112));
    EXPECT_EQ(pixels[0] >> 24, 255u);
    // Drawn 1:1 at the origin: the screen shows the same pixels.
    for (int y : {8, 40, 70})
        for (int x : {8, 56, 90})
            EXPECT_TRUE(NearArgb(Px(x, y), pixels[size_t(y) * 112 + x] | 0xFF000000u, 0));
}

TEST_F(TheoraVideoTest, EachDrawShowsTheFrameTheRuleGives)
{
    const int frames = 30;
    COpaqueVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("clip.ogv", ko::test::ClipOptions(48, 32, frames)).c_str()));
    FrameModel model{40, frames};
    // The deltas cover zero, a single millisecond, exact frames, sub-frame steps that leave no
    // frame due and jumps of several frames.
    const int deltas[] = {0, 40, 40, 10, 25, 100, 40, 1, 39, 200, 40, 40, 60, 15};
    for (int delta : deltas)
    {
        Tick(delta);
        video.Update();
        model.Update(delta);
        // After Update, IsFrameDue must agree with the model's flag before the draw clears it.
        EXPECT_EQ(video.IsFrameDue(), model.due) << model.clip;
        const int before = ShownFrame(video.GetSurface());
        video.Draw(*m_Renderer, 0, 0);
        const int want = model.Draw();
        // When the model shows nothing new (-1), the surface must still hold the frame it had
        // before the draw.
        EXPECT_EQ(ShownFrame(video.GetSurface()), want < 0 ? before : want) << "clip time " << model.clip;
        // Clip time follows the summed deltas exactly.
        EXPECT_EQ(video.GetTime(), unsigned(model.clip));
    }
}

TEST_F(TheoraVideoTest, PausesNestAndHoldTheSound)
{
    COpaqueVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("clip.ogv", ko::test::ClipOptions(32, 32, 20)).c_str()));
    ASSERT_TRUE(video.AttachSound("music"));
    const uint32_t id = video.GetSoundInstance();
    // Play received a repeat count of -2 from AttachSound; the recorder stores whatever count it
    // is given.
    EXPECT_EQ(sounds.instances[id].repeat, -2);
    video.Pause();
    // Two Pauses need two Resumes before time moves again.
    video.Pause();
    Tick(100);
    video.Update();
    EXPECT_EQ(video.GetTime(), 0u);
    video.Resume();
    Tick(100);
    video.Update();
    EXPECT_EQ(video.GetTime(), 0u);
    // One Pause is still outstanding, so the sound stays paused.
    EXPECT_TRUE(sounds.instances[id].paused);
    video.Resume();
    EXPECT_FALSE(sounds.instances[id].paused);
    Tick(100);
    video.Update();
    EXPECT_EQ(video.GetTime(), 100u);
    // An unmatched Resume stops the clip until a Pause brings the count back to 0.
    video.Resume();
    Tick(100);
    video.Update();
    EXPECT_EQ(video.GetTime(), 100u);
    video.Pause();
    Tick(100);
    video.Update();
    EXPECT_EQ(video.GetTime(), 200u);
    // The sound is paused and resumed once each. Only the first Pause and the Resume that brings
    // the count back to 0 reach it; the unmatched Resume and its balancing Pause do not.
    EXPECT_EQ(sounds.Count("Pause " + std::to_string(id)), 1u);
    EXPECT_EQ(sounds.Count("Resume " + std::to_string(id)), 1u);
}

TEST_F(TheoraVideoTest, MoveToTimeGoesBothWaysAndMovesTheSound)
{
    COpaqueVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("clip.ogv", ko::test::ClipOptions(48, 32, 25)).c_str()));
    ASSERT_TRUE(video.AttachSound("voice"));
    const uint32_t id = video.GetSoundInstance();
    Tick(400);
    video.Update();
    video.Draw(*m_Renderer, 0, 0);
    // To the current time and past the duration: nothing happens.
    video.MoveToTime(400);
    // 1001 is one past the 1000 ms duration of 25 frames of 40 ms.
    video.MoveToTime(1001);
    EXPECT_EQ(sounds.Count("SetPosition " + std::to_string(id)), 0u);
    EXPECT_FALSE(video.IsFrameDue());

    video.MoveToTime(200);
    EXPECT_EQ(video.GetTime(), 200u);
    // The sound position is in seconds: 200 ms becomes 0.2.
    EXPECT_FLOAT_EQ(sounds.instances[id].position, 0.2f);
    EXPECT_EQ(video.GetDecodedTimeMs(), 200);
    // Seeking makes a frame due, so the next Draw shows the new picture at once.
    EXPECT_TRUE(video.IsFrameDue());
    video.Draw(*m_Renderer, 0, 0);
    // 200 ms / 40 ms gives picture 5; below, 720 / 40 gives 18, and going back to 0 shows picture
    // 0.
    EXPECT_EQ(ShownFrame(video.GetSurface()), 5);

    video.MoveToTime(720);
    EXPECT_EQ(video.GetDecodedTimeMs(), 720);
    video.Draw(*m_Renderer, 0, 0);
    EXPECT_EQ(ShownFrame(video.GetSurface()), 18);
    video.MoveToTime(0);
    video.Draw(*m_Renderer, 0, 0);
    EXPECT_EQ(ShownFrame(video.GetSurface()), 0);
}

TEST_F(TheoraVideoTest, AnOpaqueClipEndsStopsItsSoundAndDrawsNothing)
{
    COpaqueVideo video;
    // Five frames of 40 ms make 200 ms of clip, so the loop of up to ten 40 ms ticks outlasts it.
    ASSERT_TRUE(video.LoadFromFile(Write("clip.ogv", ko::test::ClipOptions(64, 48, 5)).c_str()));
    ASSERT_TRUE(video.AttachSound("music"));
    const uint32_t id = video.GetSoundInstance();
    for (int i = 0; i < 10 && video.IsLoaded(); ++i)
    {
        Tick(40);
        video.Update();
        video.Draw(*m_Renderer, 0, 0);
    }
    EXPECT_FALSE(video.IsLoaded());
    EXPECT_TRUE(video.IsEnded());
    // An ended clip reports zero time and zero duration.
    EXPECT_EQ(video.GetTime(), 0u);
    EXPECT_EQ(video.GetDuration(), 0u);
    EXPECT_TRUE(sounds.instances[id].stopped);
    EXPECT_NE(video.GetSurface(), nullptr); // kept until Release
    m_Renderer->BeginScene();
    video.Draw(*m_Renderer, 100, 100);
    m_Renderer->EndScene();
    // A point inside the 64 × 48 rectangle at (100, 100) is opaque black, because the ended clip
    // draws nothing.
    EXPECT_EQ(Px(130, 120), 0xFF000000u);
    video.Release();
    EXPECT_EQ(video.GetSurface(), nullptr);
    // Release also zeroes the size.
    EXPECT_EQ(video.GetWidth(), 0u);
}

TEST_F(TheoraVideoTest, ASecondSoundStopsTheFirst)
{
    COpaqueVideo video;
    EXPECT_FALSE(video.AttachSound("music")); // not loaded
    ASSERT_TRUE(video.LoadFromFile(Write("clip.ogv", ko::test::ClipOptions(32, 32, 5)).c_str()));
    ASSERT_TRUE(video.AttachSound("music"));
    const uint32_t first = video.GetSoundInstance();
    ASSERT_TRUE(video.AttachSound("voice"));
    EXPECT_TRUE(sounds.instances[first].stopped);
    EXPECT_FALSE(sounds.instances[video.GetSoundInstance()].stopped);
    // The recorder's Play returns 0 for this name, so the attach fails.
    EXPECT_FALSE(video.AttachSound("missing"));
}

TEST_F(TheoraVideoTest, LoadingOverALoadedClipReleasesItFirst)
{
    COpaqueVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("small.ogv", ko::test::ClipOptions(32, 32, 3)).c_str()));
    ASSERT_TRUE(video.AttachSound("music"));
    const uint32_t id = video.GetSoundInstance();
    const videogen::Options big = ko::test::ClipOptions(96, 64, 3);
    ASSERT_TRUE(video.LoadFromFile(Write("big.ogv", big).c_str()));
    // Loading the second clip stopped the first clip's sound.
    EXPECT_TRUE(sounds.instances[id].stopped);
    EXPECT_EQ(video.GetWidth(), 96u);
    EXPECT_EQ(video.GetHeight(), 64u);
    // 96 × 64 is already a multiple of 16, so the surface and the picture have the same size and
    // frame 0 can be matched with stride 96.
    video.Draw(*m_Renderer, 0, 0);
    EXPECT_TRUE(ko::test::MatchesSource(big, 0, SurfacePixels(video.GetSurface()).data(), 96));
}

TEST_F(TheoraVideoTest, WithoutASurfaceTheOpaqueLoadFailsAndTheTranslucentDrawSkips)
{
    const std::string colour = Write("c.ogv", ko::test::ClipOptions(32, 32, 3));
    videogen::Options a = ko::test::ClipOptions(32, 32, 3);
    a.alpha = videogen::Alpha::Luma;
    const std::string alpha = Write("a.ogv", a);
    // Makes texture creation fail, so the opaque clip, which needs its surface at load, is refused
    // and left empty.
    platform::GetD3D9Faults().failCreateTexture = 1;
    COpaqueVideo opaque;
    EXPECT_FALSE(opaque.LoadFromFile(colour.c_str()));
    EXPECT_FALSE(opaque.IsLoaded());
    EXPECT_EQ(opaque.GetWidth(), 0u);

    CTranslucentVideo translucent;
    ASSERT_TRUE(translucent.LoadFromFile(colour.c_str(), alpha.c_str()));
    EXPECT_EQ(translucent.GetWidth(), 32u); // the decoded picture, before a surface exists
    // Armed again for the draw, which is where the translucent clip makes its surface.
    platform::GetD3D9Faults().failCreateTexture = 1;
    m_Renderer->BeginScene();
    translucent.Draw(*m_Renderer, 0, 0);
    m_Renderer->EndScene();
    EXPECT_EQ(translucent.GetSurface(), nullptr);
    // The failed draw leaves the frame due, so the next Draw tries again and gets a surface.
    EXPECT_TRUE(translucent.IsFrameDue());
    translucent.Draw(*m_Renderer, 0, 0);
    EXPECT_NE(translucent.GetSurface(), nullptr);
}

TEST_F(TheoraVideoTest, TranslucentAlphaIsTheAlphaFilesLuma)
{
    const videogen::Options c = ko::test::ClipOptions(64, 48, 4);
    videogen::Options a = c;
    a.alpha = videogen::Alpha::Luma;
    CTranslucentVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("c.ogv", c).c_str(), Write("a.ogv", a).c_str()));
    video.Draw(*m_Renderer, 0, 0);
    EXPECT_EQ(video.GetWidth(), 64u);
    const std::vector<uint32_t> pixels = SurfacePixels(video.GetSurface());
    ASSERT_EQ(pixels.size(), 64u * 48u);
    EXPECT_TRUE(ko::test::MatchesSource(c, 0, pixels.data(), 64));
    const platform::YuvTables& t = platform::GetYuvTables();
    // Samples the centres of 16 × 16 blocks in block rows 1 and 2 of the 4 × 3 grid. The alpha
    // clip's frame-0 block luma is passed through the alpha table and must match within 4.
    for (int by = 1; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx)
        {
            const int want = t.alpha[videogen::BlockAlphaLuma(0, bx, by)];
            const int got = int(pixels[size_t(by * 16 + 8) * 64 + bx * 16 + 8] >> 24);
            EXPECT_NEAR(got, want, 4) << bx << "," << by;
        }
}

TEST_F(TheoraVideoTest, TranslucentFilesOfDifferentSizesAreRefused)
{
    videogen::Options a = ko::test::ClipOptions(48, 32, 3);
    a.alpha = videogen::Alpha::Luma;
    CTranslucentVideo video;
    // A 32 × 32 colour clip paired with a 48 × 32 alpha clip.
    EXPECT_FALSE(video.LoadFromFile(Write("c.ogv", ko::test::ClipOptions(32, 32, 3)).c_str(),
                                    Write("a.ogv", a).c_str()));
    EXPECT_FALSE(video.IsLoaded());
    EXPECT_EQ(video.GetWidth(), 0u);
}

TEST_F(TheoraVideoTest, ACyclingClipRestartsWithALoopingSound)
{
    const videogen::Options c = ko::test::ClipOptions(32, 32, 5);
    videogen::Options a = c;
    a.alpha = videogen::Alpha::Luma;
    CTranslucentVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("c.ogv", c).c_str(), Write("a.ogv", a).c_str()));
    // Set before AttachSound, so Play receives -1, a looping count.
    video.CycleAfterEnd(true);
    ASSERT_TRUE(video.AttachSound("music"));
    const uint32_t id = video.GetSoundInstance();
    EXPECT_EQ(sounds.instances[id].repeat, -1);
    std::vector<int> shown;
    // This first draw shows picture 0 at time 0, before any tick.
    video.Draw(*m_Renderer, 0, 0);
    for (int i = 0; i < 14; ++i)
    {
        Tick(40);
        video.Update();
        video.Draw(*m_Renderer, 0, 0);
        shown.push_back(ShownFrame(video.GetSurface()));
        ASSERT_TRUE(video.IsLoaded());
    }
    // Five frames, then from the start again: the end of the data brings the clip back to time 0.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), 3);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 4), 2);
    // After wrapping, the time stays below the 200 ms duration.
    EXPECT_LT(video.GetTime(), 200u);
    EXPECT_FALSE(sounds.instances[id].stopped);
    video.CycleAfterEnd(false);
    // Turning cycling off sets the playing sound's repeat count to 1 instead of stopping it.
    EXPECT_EQ(sounds.instances[id].repeat, 1);
    for (int i = 0; i < 12 && video.IsLoaded(); ++i)
    {
        Tick(40);
        video.Update();
        video.Draw(*m_Renderer, 0, 0);
    }
    // A translucent clip also unloads at its end once it no longer cycles, and its sound is
    // stopped.
    EXPECT_FALSE(video.IsLoaded());
    EXPECT_TRUE(sounds.instances[id].stopped);
}

TEST_F(TheoraVideoTest, MoveToTimePastTheEndOfACyclingClipStopsAtTheEnd)
{
    const videogen::Options c = ko::test::ClipOptions(32, 32, 5);
    videogen::Options a = c;
    a.alpha = videogen::Alpha::Luma;
    CTranslucentVideo video;
    ASSERT_TRUE(video.LoadFromFile(Write("c.ogv", c).c_str(), Write("a.ogv", a).c_str()));
    video.CycleAfterEnd(true);
    video.MoveToTime(200); // the duration: after the last picture's start
    EXPECT_EQ(video.GetTime(), 200u);
    EXPECT_FALSE(video.IsEnded());
    // 160 = 4 × 40, the start of the last picture and the furthest the decoder can reach.
    EXPECT_EQ(video.GetDecodedTimeMs(), 160);
    video.Draw(*m_Renderer, 0, 0);
    EXPECT_EQ(ShownFrame(video.GetSurface()), 4);
    EXPECT_EQ(video.GetTime(), 0u); // the data ended in that draw: back to the start
}
