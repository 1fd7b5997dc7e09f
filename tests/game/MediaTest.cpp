// The game's video and Flash wiring on the headless shell: losing activity pauses the active video and
// every Flash movie once, regaining it resumes them; a video's sound reaches the capture output and is its
// clock; clips and movies play their declared sounds; clips may outlive the sound device.
#include "game/App.h"

#include "core/app/FrameLimiter.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/text/StringTable.h"
#include "core/time/TimeManager.h"
#include "graphics/flash/Flash.h"
#include "graphics/video/BassInterface.h"
#include "graphics/video/OpaqueVideo.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/video/VideoPlayer.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "platform/flash/FlashProvider.h"
#include "platform/video/TheoraVideoClip.h"
#include "platform/video/TheoraVideoManager.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "sound/AudioManager.h"
#include "SoundWriters.h"
#include "GameFixture.h"
#include "support/AudioCapture.h"
#include "support/ScriptedFlash.h"
#include "support/VideoTestClips.h"
#include "videogen/VideoGen.h"

#include <gtest/gtest.h>

using namespace ko;
using namespace ko::platform;

namespace
{

class GameMediaTest : public ko::test::GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        SetFlashProviderForTests(&flash);
        folder.Write("game.xml", "<?xml version=\"1.0\"?>\n<settings product=\"Quest\"/>\n");
        videogen::Options o;
        o.width = 64;
        o.height = 32;
        o.frames = 25;
        folder.WriteBytes("clip.ogv", videogen::MakeClip(o));
        // Two seconds of picture and two and a half of sound at the mix rate, so the output is the decoded
        // sound itself.
        o.frames = 50;
        o.sound = true;
        o.sampleRate = 44100;
        o.channels = 2;
        o.soundSeconds = 2.5;
        soundClip = videogen::MakeClip(o);
        folder.WriteBytes("sound.ogv", soundClip);
    }

    void TearDown() override
    {
        // A test that stopped early leaves its window's sink behind.
        if (window) UnregisterPresentSink(window);
        SetFlashProviderForTests(nullptr);
        TheoraVideoManager::DestroyForTests();
        graphics::SetVideoVolume(0.0f);
        GameFixture::TearDown();
    }

    void Reset() override
    {
        core::CFrameLimiter::Instance().SetFps(0);
        core::CAudioManager::ResetForTests();
        misc::CStringTable::ResetForTests();
        core::CGamePack::ResetForTests();
        core::CTimeManager::ResetForTests();
        core::CTextureManager::ResetForTests();
        CLog::Instance().ResetForTests();
    }

    // Starts the game with a device to draw with (made by the first frame once the window has a sink).
    void Start(game::CApp& app)
    {
        ASSERT_TRUE(app.Init());
        core::CFrameLimiter::Instance().SetFps(0);
        window = core::CStandaloneApplicationWindows::Instance()->GetHWND();
        RegisterPresentSink(window, &sink);
        app.Render();
    }

    // A declared sound of a constant level of 0.5 for three seconds.
    void DeclareLevelSound()
    {
        folder.WriteBytes("sfx/level.wav",
                          tools::MakeWav16(std::vector<int16_t>(3 * 44100, 16384), 44100, 1));
        folder.Write("properties/sounds.xml", "<?xml version=\"1.0\"?>\n<sounds><sound id=\"level\" "
                                              "file=\"sfx/level.wav\"/></sounds>\n");
    }

    // Frames of 40 ms of the running game, each followed by the player's update as a widget's would be.
    void Frames(game::CApp& app, int count, graphics::CVideoPlayer* player = nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.Advance(40);
            app.Tick();
            if (player) player->Update();
        }
    }

    static platform::audio::CCaptureAudioOutput* Capture() { return ko::test::ScopedCaptureOutput::Output(); }

    void Finish(game::CApp& app)
    {
        app.DoShutdown();
        UnregisterPresentSink(window);
    }

    ko::test::ScriptedFlashProvider flash;
    CMemoryPresentSink sink{1024, 768};
    HWND window = nullptr;
    std::vector<uint8_t> soundClip;
};

// The interleaved frames [from, from + count) of a sound, zeros beyond its end.
std::vector<float> SoundFrames(const std::vector<float>& sound, size_t from, size_t count)
{
    std::vector<float> out(2 * count, 0.0f);
    for (size_t i = 0; i < 2 * count && 2 * from + i < sound.size(); ++i) out[i] = sound[2 * from + i];
    return out;
}

void Append(std::vector<float>& to, const std::vector<float>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

::testing::AssertionResult SameFrames(const std::vector<float>& got, const std::vector<float>& want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() / 2 << " frames, not " << want.size() / 2;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "frame " << i / 2 << " side " << i % 2 << ": " << got[i] << " for " << want[i];
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(GameMediaTest, LosingActivityPausesTheActiveVideoAndEveryMovieOnce)
{
    game::CApp app;
    Start(app);
    {
        graphics::CVideoPlayer older;
        ASSERT_TRUE(older.LoadFromFile("clip.ogv"));
        graphics::CVideoPlayer active;
        ASSERT_TRUE(active.LoadFromFile("clip.ogv"));
        graphics::CFlash a(u"a.swf", 16, 16, StringA88("")), b(u"b.swf", 16, 16, StringA88(""));
        auto paused = [&] { return active.GetClip()->GetTimer()->IsPaused(); };

        platform->SendMessage(window, WM_ACTIVATEAPP, 0);
        EXPECT_TRUE(paused());
        EXPECT_FALSE(older.GetClip()->GetTimer()->IsPaused());
        EXPECT_EQ(a.GetState(), graphics::CFlash::StatePaused);
        EXPECT_EQ(b.GetState(), graphics::CFlash::StatePaused);
        // Minimising while already inactive pauses nothing a second time.
        platform->SendMessage(window, WM_SIZE, SIZE_MINIMIZED);
        EXPECT_EQ(a.GetVariable(u"pause_count"), u"1");
        EXPECT_EQ(b.GetVariable(u"pause_count"), u"1");
        platform->SendMessage(window, WM_ACTIVATEAPP, 1);
        EXPECT_TRUE(paused()); // still minimised
        // Restoring resumes everything once.
        platform->SendMessage(window, WM_SIZE, 0);
        EXPECT_FALSE(paused());
        EXPECT_EQ(a.GetState(), graphics::CFlash::StatePlaying);
        EXPECT_EQ(b.GetState(), graphics::CFlash::StatePlaying);
        EXPECT_EQ(a.GetVariable(u"pause_count"), u"0");
        EXPECT_EQ(b.GetVariable(u"pause_count"), u"0");
    }
    Finish(app);
}

// ---- the sound of videos and clips over the audio layer ----

TEST_F(GameMediaTest, AVideosSoundIsItsVorbisOutputOnTheCaptureOutputAndItsClockUpToTheDuration)
{
    game::CApp app;
    Start(app);
    graphics::SetVideoVolume(100.0f);
    graphics::CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile("sound.ogv"));
    player.Update();
    Capture()->Clear();
    for (int i = 1; i <= 60; ++i)
    {
        Frames(app, 1, &player);
        ASSERT_NEAR(player.GetTime(), std::min(40.0f * float(i), 2000.0f), 1e-3) << i;
    }
    // The clock stopped at the picture's end while the sound played on to its own.
    Frames(app, 15, &player);
    EXPECT_FLOAT_EQ(player.GetTime(), 2000.0f);
    const std::vector<float> sound = ko::test::ReferenceSound(soundClip);
    ASSERT_EQ(sound.size(), size_t(2 * 110250));
    EXPECT_TRUE(SameFrames(Capture()->GetSamples(), SoundFrames(sound, 0, 75 * 1764)));
    Finish(app);
}

// Paused or starved, the stream stops and the picture with it; nothing of the sound is lost.
TEST_F(GameMediaTest, AVideoStandsStillWhileItsStreamIsPausedOrStarved)
{
    game::CApp app;
    Start(app);
    graphics::SetVideoVolume(100.0f);
    graphics::CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile("sound.ogv"));
    player.Update();
    Capture()->Clear();
    Frames(app, 5, &player);
    EXPECT_NEAR(player.GetTime(), 200.0f, 1e-3);

    graphics::PauseActiveVideo();
    Frames(app, 5, &player);
    EXPECT_NEAR(player.GetTime(), 200.0f, 1e-3);
    graphics::ResumeActiveVideo();
    Frames(app, 5, &player);
    EXPECT_NEAR(player.GetTime(), 400.0f, 1e-3);

    // No updates for 800 ms: the stream plays what it was given ahead, then waits.
    Frames(app, 20);
    player.Update();
    const float stood = player.GetTime();
    EXPECT_GT(stood, 400.0f + 300.0f);
    EXPECT_LT(stood, 400.0f + 800.0f);
    Frames(app, 5, &player);
    EXPECT_NEAR(player.GetTime(), stood + 200.0f, 1e-2);

    const std::vector<float> sound = ko::test::ReferenceSound(soundClip);
    const size_t ahead = size_t(std::lround(double(stood) * 44.1)) - 17640;
    std::vector<float> want = SoundFrames(sound, 0, 8820);
    Append(want, std::vector<float>(2 * 8820, 0.0f));
    Append(want, SoundFrames(sound, 8820, 8820 + ahead));
    Append(want, std::vector<float>(2 * (35280 - ahead), 0.0f));
    Append(want, SoundFrames(sound, 17640 + ahead, 8820));
    EXPECT_TRUE(SameFrames(Capture()->GetSamples(), want));
    Finish(app);
}

TEST_F(GameMediaTest, UnderTheNullOutputAVideoRunsOnTheApplicationTime)
{
    ko::test::ScopedCaptureOutput null(false);
    game::CApp app;
    Start(app);
    ASSERT_STREQ(platform::audio::GetOutputStatus().name, "null");
    graphics::CVideoPlayer player;
    ASSERT_TRUE(player.LoadFromFile("sound.ogv"));
    ASSERT_TRUE(static_cast<graphics::CBassInterface*>(player.GetClip()->GetAudioInterface())->HasStream());
    player.Update();
    for (int i = 1; i <= 55; ++i)
    {
        Frames(app, 1, &player);
        ASSERT_NEAR(player.GetTime(), std::min(40.0f * float(i), 2000.0f), 1e-3) << i;
    }
    Finish(app);
}

// Only the active player's stream stops; an older player's plays on.
TEST_F(GameMediaTest, DeactivationPausesTheActiveVideosStreamAndRestoringResumesIt)
{
    game::CApp app;
    Start(app);
    graphics::CVideoPlayer older, active;
    ASSERT_TRUE(older.LoadFromFile("sound.ogv"));
    ASSERT_TRUE(active.LoadFromFile("sound.ogv"));
    Frames(app, 5);
    older.Update();
    active.Update();
    ASSERT_NEAR(active.GetTime(), 0.0f, 1e-3); // no sound given yet: the stream waited
    Frames(app, 5);
    older.Update();
    active.Update();
    ASSERT_NEAR(active.GetTime(), 200.0f, 1e-3);
    ASSERT_NEAR(older.GetTime(), 200.0f, 1e-3);

    // An inactive game runs no frames; a device would still take sound, as here.
    platform->SendMessage(window, WM_ACTIVATEAPP, 0);
    platform::audio::AdvanceApplicationTime(200);
    older.Update();
    active.Update();
    EXPECT_NEAR(active.GetTime(), 200.0f, 1e-3);
    EXPECT_NEAR(older.GetTime(), 400.0f, 1e-3);

    platform->SendMessage(window, WM_ACTIVATEAPP, 1);
    platform::audio::AdvanceApplicationTime(120);
    older.Update();
    active.Update();
    EXPECT_NEAR(active.GetTime(), 320.0f, 1e-3);
    EXPECT_NEAR(older.GetTime(), 520.0f, 1e-3);
    Finish(app);
}

TEST_F(GameMediaTest, ClipsAndMoviesStartTheirDeclaredSoundsAndStopThem)
{
    DeclareLevelSound();
    game::CApp app;
    Start(app);
    core::CAudioManager& sounds = core::CAudioManager::Instance();
    graphics::COpaqueVideo clip;
    ASSERT_TRUE(clip.LoadFromFile("clip.ogv"));
    ASSERT_TRUE(clip.AttachSound("level"));
    const uint32_t id = clip.GetSoundInstance();
    EXPECT_TRUE(sounds.IsSound(id));
    Frames(app, 3);
    EXPECT_FLOAT_EQ(Capture()->GetSamples().back(), 0.5f);

    clip.Pause();
    clip.Pause();
    EXPECT_TRUE(sounds.FindInstance(id)->IsPaused());
    Frames(app, 1);
    EXPECT_EQ(Capture()->GetSamples().back(), 0.0f);
    clip.Resume();
    clip.Resume();
    EXPECT_FALSE(sounds.FindInstance(id)->IsPaused());
    clip.MoveToTime(500);
    EXPECT_NEAR(sounds.GetPosition(id), 500.0, 0.1);

    // The clip's end stops the sound.
    clip.MoveToTime(clip.GetDuration());
    EXPECT_TRUE(clip.IsEnded());
    Frames(app, 1);
    EXPECT_FALSE(sounds.IsSound(id));
    EXPECT_EQ(Capture()->GetSamples().back(), 0.0f);

    // A movie's sound: muted by volume, stopped with the movie.
    graphics::CFlash movie(u"m.swf", 16, 16, StringA88("level"));
    const uint32_t movieSound = movie.GetSoundInstance();
    ASSERT_TRUE(sounds.IsSound(movieSound));
    Frames(app, 1);
    EXPECT_FLOAT_EQ(Capture()->GetSamples().back(), 0.5f);
    movie.SetMute(true);
    EXPECT_EQ(sounds.GetVolume(movieSound), 0.0f);
    movie.Stop();
    Frames(app, 1);
    EXPECT_FALSE(sounds.IsSound(movieSound));
    Finish(app);
}

// Players held by Lua go after the application has closed the sound device, and the video kit's clips
// only when the process ends; a clip may even outlive the application object.
TEST_F(GameMediaTest, ClipsThatOutliveTheSoundDeviceAndTheApplicationGoCleanly)
{
    DeclareLevelSound();
    auto lingering = std::make_unique<graphics::CVideoPlayer>();
    auto clip = std::make_unique<graphics::COpaqueVideo>();
    {
        game::CApp app;
        Start(app);
        graphics::SetVideoVolume(100.0f);
        ASSERT_TRUE(lingering->LoadFromFile("sound.ogv"));
        Frames(app, 5, lingering.get());
        ASSERT_TRUE(clip->LoadFromFile("clip.ogv"));
        ASSERT_TRUE(clip->AttachSound("level"));
        Finish(app);

        const float time = lingering->GetTime();
        lingering->Update();
        EXPECT_EQ(lingering->GetTime(), time);
        graphics::PauseActiveVideo();
        graphics::ResumeActiveVideo();
        clip->Pause();
        clip->Resume();
    }
    clip->MoveToTime(200);
    clip.reset();
    // A video's sound made now gets no stream.
    EXPECT_FALSE(graphics::CBassInterface(nullptr, 2, 44100).HasStream());
    // As at the process end: the kit's clips go with their streams, then the player.
    TheoraVideoManager::DestroyForTests();
    lingering.reset();
}
