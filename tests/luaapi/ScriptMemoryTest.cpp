// The native memory a script sizes meets one budget: what would take the native heap past it ends in a Lua
// error naming the budget, and the process's resident memory stays within the budget plus its own. Texts a
// script gives a label keep the length a text from XML has.
#include "LuaApiFixture.h"

#include "core/memory/MemoryBudget.h"
#include "support/LuaScripts.h"

#include <fstream>
#include <unistd.h>

namespace ko::test
{
namespace
{

namespace memory = core::memory;

// What the sanitizer adds beside the budget's bytes (its shadow is an eighth of them) and the harness's
// own growth while the test runs.
constexpr std::size_t kSlack = 160u << 20;

std::size_t Resident()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

class ScriptMemoryTest : public LuaApiTest
{
protected:
    // Runs step until it fails, at most times times, stopping the test before the process's resident
    // memory passes the budget; the error, or "" when every step ran.
    std::string RunUntilRefused(const std::string& setup, const std::string& step, int times, int& done)
    {
        EXPECT_EQ(RunLuaChunk(*m_Lua, setup, "setup"), "");
        const std::size_t before = Resident();
        done = 0;
        for (; done < times; ++done)
        {
            if (Resident() > before + memory::kBudgetBytes + kSlack)
            {
                ADD_FAILURE() << "resident memory passed the budget after " << done << " steps";
                return "";
            }
            const std::string error = RunLuaChunk(*m_Lua, step, "step");
            if (!error.empty()) return error;
        }
        return "";
    }
    void Release(const char* names)
    {
        EXPECT_EQ(RunLuaChunk(*m_Lua, std::string(names) + " = nil collectgarbage('collect')", "release"),
                  "");
    }
};

// Each way a script can hoard native memory, repeated well past the budget: 200 strings of 32 MiB and an
// XML writer given 4 GB. Each ends in a Lua error naming the budget and what was asked, the memory kept
// stays whole, and once let go the heap has room again.
TEST_F(ScriptMemoryTest, WhatAScriptHoardsMeetsTheBudget)
{
    struct Case
    {
        const char* what;
        const char* setup;
        const char* step;
        int times;
        const char* refusal;
        const char* check;
    };
    const Case cases[] = {
        {"std strings", "kept = {}", "kept[#kept + 1] = std.string(33554431, 'x')", 200,
         "out of memory: constructor asked for 33554432 bytes, past the native memory budget of 512 MiB",
         "assert(kept[#kept].size() == 33554431)"},
        {"an XML writer", "kept = ko.misc.CXmlWriter(false) piece = string.rep('x', 1048576)",
         "kept.Write(piece, -1)", 4096, "out of memory: CXmlWriter.Write asked for", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int done = 0;
        const std::string error = RunUntilRefused(c.setup, c.step, c.times, done);
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        EXPECT_NE(error.find("past the native memory budget of 512 MiB"), std::string::npos) << error;
        EXPECT_LT(done, c.times);
        EXPECT_EQ(RunLuaChunk(*m_Lua, c.check, "check"), "");
        Release("kept, piece");
        EXPECT_EQ(RunLuaChunk(*m_Lua, "local s = std.string(33554431, 'x')", "again"), "");
    }
}

TEST_F(ScriptMemoryTest, ALabelKeeps65535UnitsOfAScriptsText)
{
    EXPECT_EQ(RunLuaChunk(*m_Lua,
                          "local label = ko.gui.CLabelWidget() "
                          "label.SetText(std.wstring(16000000, 'x')) "
                          "assert(label.GetText().size() == 65535, label.GetText().size())",
                          "label"),
              "");
}

} // namespace
} // namespace ko::test
