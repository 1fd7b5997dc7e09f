// The game's state singletons (profiles, options, records, music, background sounds) reset around each
// test, with a saves folder of its own and the audio library on the capture output.
#pragma once

#include "core/files/GamePack.h"
#include "core/time/TimeManager.h"
#include "game/options/GameOptions.h"
#include "game/profiles/ProfileManager.h"
#include "game/records/RecordTable.h"
#include "game/sound/BackgroundSounds.h"
#include "game/sound/TrackManager.h"
#include "gui/Cursor.h"
#include "sound/AudioManager.h"
#include "support/AudioCapture.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ko::test
{

inline void ResetGameState()
{
    game::CProfileManager::ResetForTests();
    game::CGameOptions::ResetForTests();
    game::CTrackManager::ResetForTests();
    game::CBackgroundSounds::ResetForTests();
    game::CRecordTable::ResetForTests();
    gui::CCursor::ResetForTests();
    core::CAudioManager::ResetForTests();
    core::CTimeManager::ResetForTests();
}

inline std::u16string W(const std::string& text)
{
    return ko::Utf8ToWide(text);
}

// The permission bits of a path (not following a link).
inline unsigned ModeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class GameStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGameState();
        saves = folder / "saves";
        Profiles().SetSavesFolder(W(saves));
        Options().SetFolder(W(saves));
    }
    void TearDown() override { ResetGameState(); }

    static game::CProfileManager& Profiles() { return game::CProfileManager::Instance(); }
    static game::CGameOptions& Options() { return game::CGameOptions::Instance(); }
    // A fresh store loaded from the folder, as a new run of the game finds it.
    void Reload()
    {
        game::CProfileManager::ResetForTests();
        game::CGameOptions::ResetForTests();
        Options().SetFolder(W(saves));
        Options().Load();
        Profiles().SetSavesFolder(W(saves));
        Profiles().Load();
    }
    std::string Saved(const std::string& name) const { return ReadWholeFile(saves + "/" + name); }
    void WriteSaved(const std::string& name, const std::string& bytes) const
    {
        folder.Write("saves/" + name, bytes);
    }

    TempFolder folder;
    std::string saves;
    ScopedCaptureOutput audio{false};
    LogCapture log;
};

} // namespace ko::test
