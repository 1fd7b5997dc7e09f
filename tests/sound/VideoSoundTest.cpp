// What the sound code gives the graphics code: the video player's push stream over the audio library, and
// the declared sounds of clips and movies over the audio manager, heard through the capture output.
#include "SoundFixture.h"

#include "platform/audio/Audio.h"
#include "sound/AudioMediaSounds.h"
#include "sound/SoundLibrary.h"
#include "sound/VideoSoundStream.h"

using namespace ko;

namespace
{

class VideoSoundTest : public ko::test::SoundFixture
{
protected:
    // Distinct interleaved stereo frames: left rises, right falls, from frame first on.
    static std::vector<float> Ramp(size_t frames, size_t first = 0)
    {
        std::vector<float> out;
        for (size_t i = first; i < first + frames; ++i)
        {
            const float v = float(i % 4000) / 4000.0f - 0.5f;
            out.push_back(v);
            out.push_back(-v);
        }
        return out;
    }

    static void Put(graphics::IVideoPushStream& stream, const std::vector<float>& samples)
    {
        stream.PutData(samples.data(), uint32_t(samples.size() * sizeof(float)));
    }

    // The captured frames since the last call, interleaved stereo.
    std::vector<float> Take()
    {
        std::vector<float> mix = Capture()->GetSamples();
        Capture()->Clear();
        return mix;
    }

    static std::vector<float> Silence(size_t frames) { return std::vector<float>(frames * 2, 0.0f); }
};

TEST_F(VideoSoundTest, StreamsAreMadeForMonoAndStereoUpTo192kHzOnly)
{
    EXPECT_EQ(sound::CreateVideoSoundStream(44100, 2), nullptr); // the library is not started yet
    Manager();
    struct Case
    {
        uint32_t frequency, channels;
        bool made;
    };
    for (const Case& c :
         {Case{44100, 2, true}, Case{22050, 1, true}, Case{192000, 2, true}, Case{8000, 1, true},
          Case{192001, 2, false}, Case{44100, 3, false}, Case{44100, 0, false}, Case{0, 2, false}})
        EXPECT_EQ(sound::CreateVideoSoundStream(c.frequency, c.channels) != nullptr, c.made)
            << c.frequency << " Hz, " << c.channels << " channels";
}

// At the mix rate in stereo and full volume the output is the pushed data itself, so every frame shows
// where it went; the position counts the frames the output took.
TEST_F(VideoSoundTest, PushedFramesReachTheOutputInOrderAndThePositionCountsWhatItTook)
{
    Manager();
    std::unique_ptr<graphics::IVideoPushStream> stream = sound::CreateVideoSoundStream(44100, 2);
    ASSERT_NE(stream, nullptr);
    stream->SetVolume(100.0f);
    stream->Play(true);
    Put(*stream, Ramp(22050));
    Run(200);
    EXPECT_EQ(Take(), Ramp(8820));
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 0.2f);

    // Paused: silence, and the position stands.
    stream->Pause();
    Run(100);
    EXPECT_EQ(Take(), Silence(4410));
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 0.2f);
    stream->Play(false);
    Run(100);
    EXPECT_EQ(Take(), Ramp(4410, 8820));
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 0.3f);

    // Starved: the queue runs out at 0.5 s, then silence, and the position waits there for more.
    Run(300);
    std::vector<float> want = Ramp(8820, 13230);
    const std::vector<float> quiet = Silence(4410);
    want.insert(want.end(), quiet.begin(), quiet.end());
    EXPECT_EQ(Take(), want);
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 0.5f);
    Put(*stream, Ramp(4410, 22050));
    Run(100);
    EXPECT_EQ(Take(), Ramp(4410, 22050));
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 0.6f);

    // A seek drops what is queued; the owner feeds from the new place.
    Put(*stream, Ramp(4410, 26460));
    stream->SetPositionSeconds(2.0f);
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 2.0f);
    Put(*stream, Ramp(4410, 88200));
    Run(100);
    EXPECT_EQ(Take(), Ramp(4410, 88200));
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 2.1f);

    // The volume in percent becomes the gain.
    Put(*stream, Ramp(4410, 92610));
    stream->SetVolume(50.0f);
    Run(100);
    const std::vector<float> half = Take(), full = Ramp(4410, 92610);
    for (size_t i = 2 * 65; i < full.size(); ++i) ASSERT_FLOAT_EQ(half[i], full[i] * 0.5f) << i;
}

// Without a device the stream still plays on the application's time.
TEST_F(VideoSoundTest, UnderTheNullOutputThePositionFollowsTheApplicationTime)
{
    ko::test::ScopedCaptureOutput null(false);
    Manager();
    ASSERT_STREQ(platform::audio::GetOutputStatus().name, "null");
    std::unique_ptr<graphics::IVideoPushStream> stream = sound::CreateVideoSoundStream(22050, 1);
    ASSERT_NE(stream, nullptr);
    stream->Play(true);
    const std::vector<float> second(22050, 0.25f);
    stream->PutData(second.data(), uint32_t(second.size() * sizeof(float)));
    for (int ms : {40, 120, 400})
    {
        Run(ms - int(std::lround(stream->GetPositionSeconds() * 1000)));
        EXPECT_NEAR(stream->GetPositionSeconds(), ms / 1000.0, 1e-6) << ms;
    }
    Run(1000);
    EXPECT_FLOAT_EQ(stream->GetPositionSeconds(), 1.0f); // all it had
}

// A clip can outlive the library (its player held by Lua, or the video kit's clips destroyed at exit);
// the next start hands the same handle out again, which the old stream must leave alone.
TEST_F(VideoSoundTest, AStreamOfAnEndedLibrarySessionLeavesTheNextSessionsStreamAlone)
{
    Manager();
    std::unique_ptr<graphics::IVideoPushStream> old = sound::CreateVideoSoundStream(44100, 2);
    ASSERT_NE(old, nullptr);
    const uint32_t oldHandle = static_cast<sound::CVideoSoundStream&>(*old).GetHandle();
    old->Play(true);
    Put(*old, Ramp(4410));
    Run(50);
    const float reached = old->GetPositionSeconds();
    EXPECT_FLOAT_EQ(reached, 0.05f);

    sound::UnloadBass();
    EXPECT_EQ(sound::GetBassSession(), 0u);
    sound::LoadBass();
    const uint32_t fresh = sound::BassCreatePushStream(44100, 2);
    ASSERT_EQ(fresh, oldHandle);
    sound::BassChannelPlay(fresh, true);
    const std::vector<float> samples = Ramp(4410);
    sound::BassStreamPutData(fresh, samples.data(), uint32_t(samples.size() * sizeof(float)));

    old->Pause();
    old->SetPositionSeconds(3.0f);
    Put(*old, Ramp(100));
    EXPECT_FLOAT_EQ(old->GetPositionSeconds(), reached); // the clock stands where it was
    old.reset();
    EXPECT_EQ(platform::audio::ChannelIsActive(fresh), platform::audio::ACTIVE_PLAYING);
    Capture()->Clear();
    Run(50);
    EXPECT_EQ(Take(), Ramp(2205));
    sound::BassStreamFree(fresh);
}

TEST_F(VideoSoundTest, MediaSoundsStartDeclaredSoundsAndSteerThemByInstance)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="level" file="sfx/level.wav" volume="80" repeat="3"/>)");
    sound::CAudioMediaSounds sounds;
    EXPECT_EQ(sounds.Play("missing", -2), 0u);
    EXPECT_EQ(sounds.Play(nullptr, -2), 0u);

    // -2 keeps the declared repeat count; any other is the instance's own.
    const uint32_t declared = sounds.Play("level", -2);
    ASSERT_NE(declared, 0u);
    EXPECT_EQ(Manager().GetRepeatCount(declared), 3);
    EXPECT_FLOAT_EQ(sounds.GetVolume(declared), 80.0f);
    EXPECT_TRUE(sounds.Stop(declared, 0));
    const uint32_t id = sounds.Play("level", -1);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Manager().GetRepeatCount(id), -1);
    Run(100);
    EXPECT_FALSE(Manager().IsSound(declared));
    EXPECT_FLOAT_EQ(TakeLeft().back(), 0.4f);

    EXPECT_TRUE(sounds.Pause(id, true));
    EXPECT_TRUE(Manager().FindInstance(id)->IsPaused());
    Run(50);
    EXPECT_EQ(TakeLeft().back(), 0.0f);
    EXPECT_TRUE(sounds.Pause(id, false));
    EXPECT_TRUE(sounds.SetPosition(id, 2.5f));
    EXPECT_NEAR(Manager().GetPosition(id), 2500.0, 0.1);
    EXPECT_TRUE(sounds.SetRepeatCount(id, 1));
    EXPECT_EQ(Manager().GetRepeatCount(id), 1);
    EXPECT_TRUE(sounds.SetVolume(id, 20.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(sounds.GetVolume(id), 20.0f);
    Run(50);
    EXPECT_FLOAT_EQ(TakeLeft().back(), 0.1f);

    EXPECT_TRUE(sounds.Stop(id, 0));
    Run(50);
    EXPECT_FALSE(Manager().IsSound(id));
    EXPECT_EQ(TakeLeft().back(), 0.0f);

    // A gone instance answers no.
    EXPECT_FALSE(sounds.Pause(id, true));
    EXPECT_FALSE(sounds.Stop(id, 0));
    EXPECT_FALSE(sounds.SetPosition(id, 0));
    EXPECT_FALSE(sounds.SetRepeatCount(id, 1));
    EXPECT_FALSE(sounds.SetVolume(id, 50, 0, 0));
}

} // namespace
