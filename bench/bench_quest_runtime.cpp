// The quest runtime's costs on a quest of 20 levels x 8 scenes x 60 objects (images, clips, groups,
// areas; 200-byte scripts): loading the image with its one check against compiling the XML, building a
// level from the image against loading it from its parsed XML node, and the script-thread pump over 100
// yielding coroutines against the same Lua loop called by raw lua_pcall.
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/settings/Settings.h"
#include "lua/host/Lua.h"
#include "quest/image/QuestData.h"
#include "quest/model/Level.h"
#include "quest/threads/LuaThreadManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// kThreads is used only to count items; it matches the 100 coroutines that kThreadScript creates.
constexpr int kLevels = 20, kScenes = 8, kObjects = 60, kThreads = 100;

// Pads the text "what(n) -- " with 'x' to exactly 200 characters; resize would also cut longer
// text. For example, "take(5) -- " has 11 characters, followed by 189 'x'.
std::string Script(const char* what, int n)
{
    std::string s = std::string(what) + "(" + std::to_string(n) + ") -- ";
    s.resize(200, 'x');
    return s;
}

// 60 top-level entries a scene: 30 images, 10 clips, 10 groups of two, 10 areas of four points.
const std::string& QuestXml()
{
    // Built once on first use, so the file written to disk and the text parsed in
    // BM_LevelLoadFromNode are identical.
    static const std::string xml = []
    {
        std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Quest>\n";
        char line[256];
        // Runs on across all levels and scenes and numbers every resource and script, using 60
        // values per scene (40 objects, 10 groups, 10 areas).
        int n = 0;
        for (int l = 0; l < kLevels; ++l)
        {
            d += "<level id=\"level_" + std::to_string(l) + "\" s1=\"" + Script("level", l) + "\">\n";
            for (int s = 0; s < kScenes; ++s)
            {
                d += "<scene id=\"scene_" + std::to_string(s) + "\" size=\"1024 768\" script=\"" +
                     Script("scene", s) + "\"><objects>\n";
                // Object ids repeat in every scene (obj_0 to obj_39); only the res_ and script
                // numbers taken from n are unique.
                for (int o = 0; o < 40; ++o, ++n)
                {
                    // The s1 attribute is left open here; the script text and the closing quote
                    // are appended after it.
                    std::snprintf(
                        line, sizeof line,
                        "<object type=\"%s\" id=\"obj_%d\" %s=\"res_%d\" offset=\"%d %d\" size=\"64 48\" "
                        "angle=\"0.25\" color=\"#255 255 255 255\" hint=\"Object %d\" s1=\"",
                        o < 30 ? "image" : "clip", o, o < 30 ? "image_id" : "clip_id", n, o * 10, o * 7, o);
                    d += line + Script("take", n) + "\"/>\n";
                }
                // Each group has two image children with the ids __cur and __inv.
                for (int g = 0; g < 10; ++g, ++n)
                    d += "<group id=\"group_" + std::to_string(g) + "\" s1=\"" + Script("open", n) +
                         "\"><object type=\"image\" id=\"__cur\" image_id=\"a\" size=\"10 10\"/>"
                         "<object type=\"image\" id=\"__inv\" image_id=\"b\" size=\"10 10\"/></group>\n";
                d += "</objects><areas>\n";
                for (int a = 0; a < 10; ++a, ++n)
                    d += "<area id=\"area_" + std::to_string(a) + "\" s1=\"" + Script("go", n) +
                         "\"><point offset=\"0 0\"/><point offset=\"50 0\"/><point offset=\"50 50\"/>"
                         "<point offset=\"0 50\"/></area>\n";
                d += "</areas></scene>\n";
            }
            d += "</level>\n";
        }
        return d + "</Quest>\n";
    }();
    return xml;
}

// A working folder holding "properties/quest.xml" and, when asked, the image compiled from it.
class QuestFolder
{
public:
    // Moves into a folder just for this process, writes the XML, loads the quest from it, records
    // the image size and then saves the image with SaveDump.
    QuestFolder()
    {
        m_Old = std::filesystem::current_path();
        // The process id in the name keeps separate runs from sharing the folder.
        m_Path = std::filesystem::temp_directory_path() / ("ko_bench_quest_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Path / "properties");
        std::filesystem::current_path(m_Path);
        std::ofstream(m_Path / "properties/quest.xml", std::ios::binary) << QuestXml();
        ko::core::CGamePack::ResetForTests();
        qe::CQuestData::Instance().Load();
        m_ImageSize = qe::CQuestData::Instance().GetSize();
        qe::CQuestData::Instance().SaveDump();
    }
    // Restores the old working directory before removing the folder; the error_code overload keeps
    // a failed removal from throwing.
    ~QuestFolder()
    {
        qe::CQuestData::ResetForTests();
        ko::core::CGamePack::ResetForTests();
        std::filesystem::current_path(m_Old);
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    void UseImage(bool image)
    {
        // Deleting the image makes the next Load use the XML; in either case the game pack is
        // reset after the files change.
        if (!image) std::filesystem::remove(m_Path / "properties/quest.bindump");
        ko::core::CGamePack::ResetForTests();
    }
    uint32_t ImageSize() const { return m_ImageSize; }

private:
    std::filesystem::path m_Old, m_Path;
    uint32_t m_ImageSize = 0;
};

QuestFolder& Folder()
{
    static QuestFolder folder;
    return folder;
}

// After the loop, checks the last load against the size recorded when the folder was built; bytes
// processed are the iterations times that size.
void LoadImage(benchmark::State& state, bool image)
{
    QuestFolder& folder = Folder();
    if (image) folder.UseImage(true);
    for (auto _ : state)
    {
        qe::CQuestData::Instance().Load();
        benchmark::DoNotOptimize(qe::CQuestData::Instance().GetData());
    }
    if (qe::CQuestData::Instance().GetSize() != folder.ImageSize()) state.SkipWithError("wrong image");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(folder.ImageSize()));
    state.counters["image_MB"] = double(folder.ImageSize()) / 1048576.0;
}

// The image from the file (with its check) and the image compiled from the XML, in MB of image.
void BM_LoadImageWithCheck(benchmark::State& state)
{
    LoadImage(state, true);
}
// Removes the image so that every Load in the loop compiles the XML.
void BM_CompileXml(benchmark::State& state)
{
    Folder().UseImage(false);
    LoadImage(state, false);
    // Later runs read the image again.
    qe::CQuestData::Instance().Load();
    qe::CQuestData::Instance().SaveDump();
}
BENCHMARK(BM_LoadImageWithCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileXml)->Unit(benchmark::kMillisecond);

// One level of 8 scenes x 60 objects, as the scripts ask for it.
void BM_CreateLevel(benchmark::State& state)
{
    // CreateLevel needs quest data that has been loaded from the image.
    Folder().UseImage(true);
    qe::CQuestData::Instance().Load();
    for (auto _ : state)
    {
        // Uses level_7, one of level_0 to level_19; the level is released at the end of each
        // iteration.
        qe::CLevelPtrT level(qe::CQuestData::Instance().CreateLevel("level_7"));
        benchmark::DoNotOptimize(level.get());
    }
}
void BM_LevelLoadFromNode(benchmark::State& state)
{
    ko::core::CSettings document;
    // Parses the same text that was written to the file, then finds the level node by its id
    // attribute.
    ko::core::ParseSettingsXml(document, QuestXml().data(), QuestXml().size());
    const ko::core::CSettingsGroup* node = document.GetFirstChild().GetChildByAttributeRef(
        ko::StringA88("level"), ko::StringA88("id"), "level_7");
    // When the benchmark is skipped before its loop, the loop body does not run, so Load never
    // receives a null node.
    if (!node) state.SkipWithError("no level node");
    for (auto _ : state)
    {
        qe::CLevelPtrT level(new qe::CLevel());
        level->Load(node, false);
        benchmark::DoNotOptimize(level.get());
    }
}
BENCHMARK(BM_CreateLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelLoadFromNode)->Unit(benchmark::kMicrosecond);

// 100 coroutines that yield forever, resumed by a Lua "ManageThreads" as the game scripts write it.
const char* const kThreadScript = R"(
threads = {}
for i = 1, 100 do
    threads[i] = coroutine.create(function() local n = 0 while true do n = n + 1 coroutine.yield() end end)
end
function ManageThreads()
    for i = 1, #threads do
        local co = threads[i]
        if coroutine.status(co) == 'suspended' then coroutine.resume(co) end
    end
end
)";

// Created once and shared by both thread benchmarks, so the coroutines keep their counters from
// one run to the next.
ko::lua::CLua& ThreadState()
{
    static ko::lua::CLua* lua = []
    {
        auto* l = new ko::lua::CLua("bench_threads", false);
        l->Run(std::string(kThreadScript));
        return l;
    }();
    return *lua;
}

void BM_ManageThreads(benchmark::State& state)
{
    ko::lua::CLua& lua = ThreadState();
    // The thread manager is given this state before the pump and cleared after it.
    qe::CLuaThreadManager::Instance().SetLua(lua);
    for (auto _ : state) qe::CLuaThreadManager::Instance().ManageThreads();
    qe::CLuaThreadManager::Instance().Clear();
    state.SetItemsProcessed(int64_t(state.iterations()) * kThreads);
}

void BM_ManageThreadsRawPcall(benchmark::State& state)
{
    lua_State* L = ThreadState().GetState();
    for (auto _ : state)
    {
        lua_getglobal(L, "ManageThreads");
        // Pops the error message when the call fails, so the stack does not grow across
        // iterations.
        if (lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kThreads);
}
BENCHMARK(BM_ManageThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManageThreadsRawPcall)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Sends log output to a function that discards it and suppresses messages, so only the
    // benchmark tables are printed.
    CLog::Instance().SetCaptureForTests([](const std::string&) {});
    message::Supress(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
