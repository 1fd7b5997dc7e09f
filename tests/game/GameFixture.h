// The game started on the headless shell in a fresh folder: the folder is the current one and the user data
// goes under it, the clock moves by hand and the game's sound goes to the capture output.
#pragma once

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "anim/particles/ParticleStatistics.h"
#include "anim/particles/ParticlesLoader.h"
#include "core/app/FrameLimiter.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/math/Random.h"
#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "core/text/StringTable.h"
#include "core/time/TimeManager.h"
#include "game/options/GameOptions.h"
#include "game/profiles/ProfileManager.h"
#include "game/records/RecordTable.h"
#include "game/sound/BackgroundSounds.h"
#include "game/sound/TrackManager.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "graphics/text/FontManager.h"
#include "gui/Cursor.h"
#include "gui/widgets/EditWidget.h"
#include "platform/win32/ShellPlatform.h"
#include "quest/effects/EffectsList.h"
#include "quest/image/QuestData.h"
#include "quest/threads/LuaThreadManager.h"
#include "sound/AudioManager.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "support/AudioCapture.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ko::test
{

class GameFixture : public ::testing::Test
{
protected:
    GameFixture() : xdg("XDG_DATA_HOME", (folder.Path() + "/data").c_str()), cwd(folder.Path()) {}

    // Clears the singletons the game fills; run before the shell comes and after it goes.
    virtual void Reset() = 0;

    void SetUp() override
    {
        Reset();
        ko::platform::SetShellPlatformFactoryForTests(
            [this]
            {
                std::unique_ptr<ko::platform::CHeadlessShellPlatform> p(
                    new ko::platform::CHeadlessShellPlatform());
                p->SetRuntimeFolder(folder.Path());
                platform = p.get();
                if (prepareShell) prepareShell(*p);
                return std::unique_ptr<ko::platform::CShellPlatform>(std::move(p));
            });
    }

    void TearDown() override
    {
        ko::platform::SetShellPlatformFactoryForTests(nullptr);
        Reset();
    }

    TempFolder folder;
    ScopedEnv xdg;
    ScopedCurrentDir cwd;
    ManualClock clock{500.0};
    ScopedCaptureOutput audio; // the game's sound goes to the capture output
    ko::platform::CHeadlessShellPlatform* platform = nullptr;
    // Runs on each new headless shell before the game uses it (failures, messages queued ahead).
    std::function<void(ko::platform::CHeadlessShellPlatform&)> prepareShell;
};

// The game application's tests: every singleton the game's start-up fills is cleared between them.
class GameAppFixture : public GameFixture
{
protected:
    void Reset() override
    {
        core::CFrameLimiter::Instance().SetFps(0);
        core::CAudioManager::ResetForTests();
        misc::CStringTable::ResetForTests();
        graphics::CParticlesLoader::ResetForTests();
        graphics::CParticleStatistics::ResetForTests();
        core::CTimeManager::ResetForTests();
        CLog::Instance().ResetForTests();
        replay::CPlayback::Instance().ResetForTests();
        replay::CRecord::Instance().ResetForTests();
        message::Supress(false);
        misc::anim::CClipsLoader::ResetForTests();
        misc::anim::CClip::SetLoadHiddenObjects(true);
        core::CFontManager::ResetForTests();
        // The cursors hold images of the textures.
        gui::CCursor::ResetForTests();
        core::CTextureManager::ResetForTests();
        core::CTexturesBlob::Instance().Release();
        gui::CEditWidget::EnableClipboard(true);
        game::CProfileManager::ResetForTests();
        game::CGameOptions::ResetForTests();
        game::CTrackManager::ResetForTests();
        game::CBackgroundSounds::ResetForTests();
        game::CRecordTable::ResetForTests();
        qe::CEffectsList::ResetForTests();
        qe::CLuaThreadManager::ResetForTests();
        qe::CQuestData::ResetForTests();
        // Each case draws the particles' and scripts' random numbers as a process of its own would.
        misc::ResetRandomForTests();
        // Last, as at exit: the others may still point into the pack's mapped data (the textures' frames).
        core::CGamePack::ResetForTests();
    }

    void WriteGameXml(const std::string& attributes)
    {
        folder.Write("game.xml", "<?xml version=\"1.0\"?>\n<settings " + attributes + "/>\n");
    }
};

} // namespace ko::test
