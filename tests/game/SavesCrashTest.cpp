// A game killed at any moment while it saves: a child process saves in a loop as the level's scripts do
// (the level's save file, its checksum, the profiles that commit it, the options) and is SIGKILLed at a
// random point, again and again, with one of the files unwritable half the time; every fresh load must find
// the profile whole, no older than before, and the level's save the one the profile's store names.
#include "GameStateFixture.h"

#include "core/files/Crc.h"
#include "core/files/Files.h"
#include "core/settings/Settings.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ko::test
{
namespace
{
namespace fs = std::filesystem;

// The kill lands after a random spin of the parent; the page cache outlives the process, so a folder in
// memory shows the same files a disk would, only faster.
std::string FastBase()
{
    return fs::is_directory("/dev/shm") ? "/dev/shm/" : ::testing::TempDir();
}

std::string LevelText(int count)
{
    return "<?xml version=\"1.0\"?>\n<level count=\"" + std::to_string(count) + "\"/>\n";
}

// One round of what the scripts do when the player progresses (quest.Save, then the options).
void SaveRound(game::CProfile& profile, int count)
{
    profile.SetVariableValue("count", count);
    const std::string level = LevelText(count);
    core::WriteFileAtomic(profile.GetSaveFileName(), level.data(), level.size());
    profile.UpdateSaveFileCRC();
    game::CProfileManager::Instance().Save();
    game::CGameOptions::Instance().Save();
}

bool Verifies(const std::string& xml, const std::string& crc)
{
    const std::string bytes = ReadWholeFile(xml);
    return !bytes.empty() &&
           std::to_string(static_cast<int32_t>(core::CalcCRC(bytes.data(), bytes.size()))) ==
               ReadWholeFile(crc);
}

// Both pairs verify on their own and hold the same document: either may be taken away.
bool PairsAgree(const std::string& saves)
{
    return Verifies(saves + "/saves.xml", saves + "/saves.xml.crc") &&
           Verifies(saves + "/saves.xml.bak", saves + "/saves.xml.crc.bak") &&
           ReadWholeFile(saves + "/saves.xml") == ReadWholeFile(saves + "/saves.xml.bak");
}

void Spin(uint64_t n)
{
    for (volatile uint64_t i = 0; i < n; i = i + 1)
    {
    }
}

class SavesCrashTest : public GameStateTest
{
};

TEST_F(SavesCrashTest, KilledAtRandomWhileSavingTheStoreAlwaysLoadsWholeAndNeverOlder)
{
    const TempFolder fast(FastBase());
    saves = fast / "saves";
    Profiles().SetSavesFolder(W(saves));
    Options().SetFolder(W(saves));
    game::CProfile* profile = Profiles().CreateProfile(u"runner", true);
    SaveRound(*profile, 0);

    // How long one round takes, in spins of the parent.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= 5; ++i) SaveRound(*profile, 0);
    const double roundSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 5;
    const auto s0 = std::chrono::steady_clock::now();
    Spin(1000000);
    const double spinSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count() / 1e6;
    const uint64_t spinsPerRound = uint64_t(roundSeconds / spinSeconds) + 1;

    std::mt19937 random(20240613);
    int last = 0, lastLevel = 0;
    int kills = 0;
    for (int round = 0; round < 200; ++round)
    {
        Reload();
        ASSERT_FALSE(Profiles().GetCorruptFlag()) << "round " << round;
        ASSERT_EQ(Profiles().EnumProfiles(), 1u) << "round " << round;
        game::CProfile* loaded = Profiles().GetCurrentProfile();
        ASSERT_NE(loaded, nullptr);
        const int count = loaded->GetVariableValue("count");
        ASSERT_GE(count, last) << "round " << round;
        last = count;
        // The level's save is the one of the same round as the profiles, or, after its write failed (a
        // folder in its place), the one before; never older than before.
        const std::string save = WideToUtf8(loaded->GetSaveFileName());
        ASSERT_TRUE(loaded->CheckSaveFileCRC()) << "round " << round;
        const std::string level = ReadWholeFile(save);
        int levelCount = -1;
        for (int c = lastLevel; c <= count && levelCount < 0; ++c)
            if (level == LevelText(c)) levelCount = c;
        ASSERT_GE(levelCount, lastLevel) << "round " << round << ": " << level;
        lastLevel = levelCount;
        core::CSettings options;
        ASSERT_TRUE(options.LoadXmlDirect(W(saves + "/options.xml"))) << "round " << round;
        ASSERT_NE(options.GetChildRef("Options"), nullptr);
        for (const auto& entry : fs::directory_iterator(saves))
            ASSERT_NE(entry.path().filename().string().rfind("corrupt-", 0), 0u) << "something moved aside";
        // Half the time one of the files cannot be written: a folder stands in its place ("saves.xml", the
        // level's save or its kept copy). The test takes a file away only while another holds what it
        // holds (the backup pair the same document, the kept copy the level's save), so that it is not the
        // test that loses the last whole copy. The game clears a folder in a level save's place itself.
        const std::string main = saves + "/saves.xml";
        const int blocked = std::uniform_int_distribution<int>(0, 5)(random);
        std::string target;
        if (blocked == 0 && !fs::is_directory(main) && PairsAgree(saves))
            target = main;
        else if (blocked == 1 && ReadWholeFile(save + ".bak") == level)
            target = save;
        else if (blocked == 2)
            target = save + ".bak";
        if (blocked != 0 && fs::is_directory(main)) fs::remove(main);
        if (!target.empty())
        {
            fs::remove(target);
            fs::create_directory(target);
        }

        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Rounds go on from the loaded state; a byte before each round says where the child is.
            close(pipeFds[0]);
            for (int n = 1; n < 10000; ++n)
            {
                const char mark = 1;
                if (write(pipeFds[1], &mark, 1) != 1) _exit(2);
                SaveRound(*loaded, count + n);
            }
            _exit(0);
        }
        close(pipeFds[1]);
        // Somewhere within one of the first rounds.
        const int rounds = std::uniform_int_distribution<int>(1, 3)(random);
        for (int r = 0; r < rounds; ++r)
        {
            char mark = 0;
            ASSERT_EQ(read(pipeFds[0], &mark, 1), 1);
        }
        Spin(std::uniform_int_distribution<uint64_t>(0, spinsPerRound)(random));
        kill(child, SIGKILL);
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    EXPECT_EQ(kills, 200);
    EXPECT_GT(last, 100) << "the rounds went on";
    EXPECT_GT(lastLevel, 100) << "the level's saves went on";
}

} // namespace
} // namespace ko::test
