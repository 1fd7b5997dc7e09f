// A game folder of its own with generated sound files and declarations, a manual clock, and the audio
// manager on the capture output. Frames advance the clock, the time manager and the audio manager,
// which mixes exactly the application time that passed.
#pragma once

#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/time/TimeManager.h"
#include "sound/AudioManager.h"
#include "sound/SoundsLoader.h"

#include "SoundWriters.h"
#include "support/AudioCapture.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ko::test
{

class SoundFixture : public ::testing::Test
{
protected:
    SoundFixture() : cwd(folder.Path()) {}

    void SetUp() override
    {
        Reset();
        core::CTimeManager::Instance();
        // The time manager swallows its first 20 ms.
        clock.Advance(20);
        core::CTimeManager::Instance().Update();
    }

    void TearDown() override { Reset(); }

    static void Reset()
    {
        core::CAudioManager::ResetForTests();
        core::CTimeManager::ResetForTests();
        core::CGamePack::ResetForTests();
    }

    core::CAudioManager& Manager() { return core::CAudioManager::Instance(); }

    // Declares the sounds of an XML text through the loader, as the game does at start-up.
    void Declare(const std::string& soundsXml, bool allOnDemand = false)
    {
        folder.Write("properties/sounds.xml",
                     "<?xml version=\"1.0\"?>\n<sounds>\n" + soundsXml + "</sounds>\n");
        Manager().SetAllOnDemand(allOnDemand);
        core::CSoundsLoader loader;
        ASSERT_TRUE(loader.Load());
        Manager().LoadSounds(loader);
        loader.Release();
    }

    // One frame of ms application time.
    void Frame(int ms)
    {
        clock.Advance(ms);
        core::CTimeManager::Instance().Update();
        Manager().Update();
    }
    // Frames of step ms until ms have passed.
    void Run(int ms, int step = 10)
    {
        for (int t = 0; t < ms; t += step) Frame(std::min(step, ms - t));
    }

    platform::audio::CCaptureAudioOutput* Capture() { return ScopedCaptureOutput::Output(); }
    // The left side of what was mixed since the last call.
    std::vector<float> TakeLeft()
    {
        std::vector<float> left = Side(Capture()->GetSamples(), 0);
        Capture()->Clear();
        return left;
    }
    std::vector<float> TakeRight()
    {
        std::vector<float> right = Side(Capture()->GetSamples(), 1);
        Capture()->Clear();
        return right;
    }

    // A constant level, so the mix shows the gain directly.
    void WriteLevelWav(const std::string& name, float seconds, double level = 0.5, uint32_t rate = 44100)
    {
        std::vector<int16_t> pcm(size_t(seconds * rate), int16_t(level * 32768));
        folder.WriteBytes(name, tools::MakeWav16(pcm, rate, 1));
    }
    void WriteToneWav(const std::string& name, double frequency, float seconds, uint32_t rate = 22050)
    {
        folder.WriteBytes(name,
                          tools::MakeWav16(SinePcm16(frequency, rate, size_t(seconds * rate)), rate, 1));
    }

    TempFolder folder;
    ScopedCurrentDir cwd;
    ManualClock clock{1000.0};
    ScopedCaptureOutput output;
    LogCapture log;
};

} // namespace ko::test
