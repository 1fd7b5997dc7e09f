// The video tests' room: a renderer on a memory sink, clips written into a temporary game folder, a manual
// clock driving application time, a recorder of the declared sounds the clips start and fake push streams
// whose output the test plays by hand.
#pragma once

#include "core/files/GamePack.h"
#include "core/time/TimeManager.h"
#include "support/RendererFixture.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/video/MediaSounds.h"
#include "graphics/video/VideoPlayer.h"
#include "graphics/video/VideoPushStream.h"
#include "platform/video/TheoraVideoManager.h"
#include "support/TempFolder.h"
#include "support/VideoTestClips.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace ko::graphics::testing
{

// The audio manager's instance operations, recorded.
class RecordingSounds : public IMediaSounds
{
public:
    // One started sound; repeat is overwritten by the count given to Play.
    struct Instance
    {
        std::string soundId;
        int32_t repeat = -2;
        bool paused = false;
        bool stopped = false;
        float position = -1.0f;
        float volume = 80.0f;
    };

    // Ids come from ++last, so they start at 1 and 0 means failure. Null, empty and "missing"
    // names return 0 and log nothing.
    uint32_t Play(const char* soundId, int32_t repeatCount) override
    {
        if (!soundId || !*soundId || std::string(soundId) == "missing") return 0;
        instances[++last] = Instance{soundId, repeatCount};
        calls.push_back("Play " + std::string(soundId) + " " + std::to_string(repeatCount));
        return last;
    }
    bool Pause(uint32_t id, bool pause) override
    {
        // The call is logged before the id is checked, so Count also sees calls on unknown ids.
        calls.push_back(std::string(pause ? "Pause " : "Resume ") + std::to_string(id));
        if (!instances.count(id)) return false;
        instances[id].paused = pause;
        return true;
    }
    // The second argument is ignored.
    bool Stop(uint32_t id, float) override
    {
        calls.push_back("Stop " + std::to_string(id));
        if (!instances.count(id)) return false;
        instances[id].stopped = true;
        return true;
    }
    bool SetPosition(uint32_t id, float seconds) override
    {
        calls.push_back("SetPosition " + std::to_string(id));
        if (!instances.count(id)) return false;
        instances[id].position = seconds;
        return true;
    }
    bool SetRepeatCount(uint32_t id, int32_t count) override
    {
        calls.push_back("SetRepeatCount " + std::to_string(id) + " " + std::to_string(count));
        if (!instances.count(id)) return false;
        instances[id].repeat = count;
        return true;
    }
    // Unknown ids read as volume 0. SetVolume, unlike the other operations, logs nothing.
    float GetVolume(uint32_t id) override { return instances.count(id) ? instances[id].volume : 0.0f; }
    bool SetVolume(uint32_t id, float volume, float, float) override
    {
        if (!instances.count(id)) return false;
        instances[id].volume = volume;
        return true;
    }

    // Counts exact matches of a whole logged line, such as "Pause 3".
    size_t Count(const std::string& call) const
    {
        return size_t(std::count(calls.begin(), calls.end(), call));
    }

    std::map<uint32_t, Instance> instances;
    std::vector<std::string> calls;
    // The id of the last instance started, or 0 before the first Play.
    uint32_t last = 0;
};

// A push stream whose output the test runs: its position moves only by Consume, while it plays and as
// far as samples were pushed.
class FakePushStream : public IVideoPushStream
{
public:
    // Registers itself in the fixture's streams list, so a test can reach streams the code under
    // test made; the destructor removes it again.
    FakePushStream(uint32_t frequency, uint32_t channels, std::vector<FakePushStream*>& live)
        : frequency(frequency), channels(channels), m_Live(live)
    {
        m_Live.push_back(this);
    }
    ~FakePushStream() override { m_Live.erase(std::find(m_Live.begin(), m_Live.end(), this)); }

    void PutData(const float* samples, uint32_t bytes) override
    {
        // The argument is a byte count: 32 bytes are 8 floats.
        data.insert(data.end(), samples, samples + bytes / sizeof(float));
        putSizes.push_back(bytes);
    }
    void Play(bool restart) override
    {
        playing = true;
        // Only a restart rewinds; a plain Play resumes from the current position.
        if (restart) position = 0;
        plays.push_back(restart);
    }
    void Pause() override
    {
        playing = false;
        ++pauses;
    }
    void SetVolume(float v) override { volumes.push_back(v); }
    void SetPositionSeconds(float seconds) override
    {
        // The position counts sample frames: 1.5 s at 44100 Hz is 66150, cut to what has been
        // pushed.
        position = std::min(double(seconds) * frequency, Pushed());
    }
    float GetPositionSeconds() override { return float(position / frequency); }

    // Sample frames pushed: 88200 floats in 2 channels are 44100 frames, one second at 44100 Hz.
    double Pushed() const { return double(data.size()) / channels; }
    void Consume(double seconds)
    {
        // While paused or never started, time passes without moving the position.
        if (playing) position = std::min(position + seconds * frequency, Pushed());
    }

    uint32_t frequency, channels;
    std::vector<float> data;
    std::vector<uint32_t> putSizes;
    // One entry per Play, true when it restarted.
    std::vector<bool> plays;
    std::vector<float> volumes;
    int pauses = 0;
    bool playing = false;
    // In sample frames, not seconds.
    double position = 0;

private:
    std::vector<FakePushStream*>& m_Live;
};

class VideoTest : public RendererTest
{
protected:
    // folder is declared before cwd, so it exists before cwd makes its path current; Write's bare
    // names resolve there.
    VideoTest() : cwd(folder.Path()) {}

    void SetUp() override
    {
        RendererTest::SetUp();
        // Resets shared managers so no texture, pack or Theora state from an earlier test remains.
        core::CTextureManager::ResetForTests();
        core::CGamePack::ResetForTests();
        platform::TheoraVideoManager::DestroyForTests();
        SetMediaSounds(&sounds);
        // Every push stream the code opens is a fake registered in streams.
        SetVideoPushStreamMaker([this](uint32_t frequency, uint32_t channels)
                                { return std::make_unique<FakePushStream>(frequency, channels, streams); });
        SetVideoVolume(0.0f);
        // Brings application time up to the manual clock, so the first Tick measures from here.
        core::CTimeManager::Instance().Update();
        Open(1024, 768);
    }

    void TearDown() override
    {
        // Undoes SetUp, so no sound recorder, stream maker or video state carries into the next
        // test.
        platform::TheoraVideoManager::DestroyForTests();
        SetVideoPushStreamMaker(nullptr);
        SetMediaSounds(nullptr);
        SetVideoVolume(0.0f);
        core::CTextureManager::ResetForTests();
        core::CGamePack::ResetForTests();
        RendererTest::TearDown();
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder.WriteBytes(name, bytes);
        // Returns the bare name, which resolves inside the temporary folder because that folder is
        // the current directory.
        return name;
    }
    std::string Write(const std::string& name, const videogen::Options& o)
    {
        return Write(name, videogen::MakeClip(o));
    }

    // One frame of application time.
    void Tick(int ms)
    {
        // The clock is advanced before the manager updates, so application time moves by exactly
        // ms.
        clock.Advance(ms);
        core::CTimeManager::Instance().Update();
    }

    // The surface's pixels, from its pixel copy or read back from its texture.
    static std::vector<uint32_t> SurfacePixels(CSurface* surface)
    {
        std::vector<uint32_t> pixels;
        if (!surface) return pixels;
        const size_t w = surface->GetWidth(), h = surface->GetHeight();
        pixels.resize(w * h);
        // A surface with a pixel copy is read from that copy; otherwise texture level 0 is locked.
        if (const uint32_t* copy = surface->GetBuffer())
        {
            std::copy(copy, copy + w * h, pixels.begin());
            return pixels;
        }
        platform::LockedRect locked;
        if (!surface->GetTexture() ||
            surface->GetTexture()->LockRect(0, &locked, nullptr, 0) != platform::D3D_OK)
            return {};
        // Rows are copied one by one because Pitch, in bytes, may exceed width × 4.
        for (size_t y = 0; y < h; ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                          y * locked.Pitch),
                        w, pixels.begin() + long(y * w));
        surface->GetTexture()->UnlockRect(0);
        return pixels;
    }

    static int ShownFrame(CSurface* surface)
    {
        const std::vector<uint32_t> p = SurfacePixels(surface);
        // Reads the frame number the generator drew into the picture, using the width as the row
        // stride.
        if (p.empty()) return -1;
        return videogen::ReadFrameNumber(p.data(), surface->GetWidth(), surface->GetHeight(),
                                         surface->GetWidth());
    }

    // Returns nullptr when fewer than i + 1 streams are live.
    FakePushStream* Stream(size_t i = 0) { return i < streams.size() ? streams[i] : nullptr; }

    ko::test::TempFolder folder;
    ko::test::ScopedCurrentDir cwd;
    ko::test::ManualClock clock{1000.0};
    RecordingSounds sounds;
    // Does not own the streams: each one adds itself on construction and removes itself on
    // destruction.
    std::vector<FakePushStream*> streams;
};

} // namespace ko::graphics::testing
