// A bare application over a folder of generated sounds, a manual clock and the capture output, for the
// music tracks and the background sounds: frames move the clock, the time, the music and the mix.
#pragma once

#include "GameStateFixture.h"

#include "core/app/Application.h"
#include "core/settings/Settings.h"
#include "core/time/TimeManager.h"
#include "game/sound/TrackManager.h"
#include "sound/SoundsLoader.h"
#include "SoundWriters.h"
#include "support/ManualClock.h"

#include <memory>
#include <string>
#include <vector>

namespace ko::test
{

class MusicFixture : public ::testing::Test
{
protected:
    MusicFixture() : xdg("XDG_DATA_HOME", (folder.Path() + "/data").c_str()), cwd(folder.Path()) {}

    void SetUp() override
    {
        ResetGameState();
        core::CGamePack::ResetForTests();
        app = std::make_unique<core::CApplication>();
        core::CTimeManager::Instance();
        clock.Advance(20); // the time manager swallows its first 20 ms
        core::CTimeManager::Instance().Update();
    }
    void TearDown() override
    {
        ResetGameState();
        app.reset();
        core::CGamePack::ResetForTests();
    }

    // Sounds of a constant level, each "id:group:ms".
    void Declare(const std::vector<std::string>& sounds)
    {
        std::string xml = "<?xml version=\"1.0\"?>\n<sounds>\n";
        for (const std::string& spec : sounds)
        {
            const size_t a = spec.find(':'), b = spec.find(':', a + 1);
            const std::string id = spec.substr(0, a), group = spec.substr(a + 1, b - a - 1);
            const int ms = std::stoi(spec.substr(b + 1));
            std::vector<int16_t> pcm(size_t(ms) * 441 / 10, int16_t(8000));
            folder.WriteBytes("sfx/" + id + ".wav", tools::MakeWav16(pcm, 44100, 1));
            xml +=
                "<sound id=\"" + id + "\" file=\"sfx/" + id + ".wav\" group_template=\"" + group + "\"/>\n";
        }
        folder.Write("properties/sounds.xml", xml + "</sounds>\n");
        core::CAudioManager::Instance().SetAllOnDemand(false);
        core::CSoundsLoader loader;
        ASSERT_TRUE(loader.Load());
        core::CAudioManager::Instance().LoadSounds(loader);
        loader.Release();
    }
    void Constants(const std::string& inside)
    {
        const std::string xml = "<?xml version=\"1.0\"?>\n<Constants>" + inside + "</Constants>";
        ASSERT_TRUE(core::ParseSettingsXml(app->GetSettings(), xml.data(), xml.size()));
    }
    // In the application's order: the time, the audio manager, then the game's update.
    void Frame(int ms)
    {
        clock.Advance(ms);
        core::CTimeManager::Instance().Update();
        core::CAudioManager::Instance().Update();
        game::CTrackManager::Instance().Update();
    }
    void Run(int ms, int step = 10)
    {
        for (int t = 0; t < ms; t += step) Frame(std::min(step, ms - t));
    }
    static core::CAudioManager& Audio() { return core::CAudioManager::Instance(); }
    // The declared sounds playing now, by id.
    std::vector<std::string> Playing(const std::vector<std::string>& ids) const
    {
        std::vector<std::string> playing;
        for (uint32_t id = 1; id < 2000; ++id)
            if (const sound::CSound* s = Audio().FindInstance(id))
                for (const std::string& name : ids)
                    if (s->GetType() == Audio().FindSoundType(name.c_str())) playing.push_back(name);
        return playing;
    }

    TempFolder folder;
    ScopedEnv xdg;
    ScopedCurrentDir cwd;
    ManualClock clock{1000.0};
    ScopedCaptureOutput output;
    LogCapture log;
    std::unique_ptr<core::CApplication> app;
};

} // namespace ko::test
