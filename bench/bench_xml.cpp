// Parsing speed of the XML reader, alone and building the settings tree, on a large generated document
// shaped like the engine's property files.
#include "core/settings/Settings.h"
#include "core/text/String.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlWriter.h"
#include "core/xml/XmlParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

const std::string& Document()
{
    static const std::string doc = []
    {
        std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resources version=\"3\">\n";
        char line[512];
        for (int g = 0; d.size() < 24u * 1024 * 1024; ++g)
        {
            std::snprintf(line, sizeof(line),
                          "  <group id=\"group_%d\" path=\"images/group_%d\" on_demand=\"true\">\n", g, g);
            d += line;
            for (int i = 0; i < 40; ++i)
            {
                std::snprintf(
                    line, sizeof(line),
                    "    <image id=\"img_%d_%d\" file=\"images/group_%d/picture_%d.png\" pos=\"%d %d\" "
                    "color=\"#255 %d %d 32\" scale=\"1.500\" frames=\"%d\" text=\"Caf\xC3\xA9 &amp; "
                    "bar\"/>\n",
                    g, i, g, i, i * 13, g % 768, i % 256, g % 256, i % 8);
                d += line;
            }
            d += "    <named_object name=\"insets\"><insets left=\"4\" top=\"4\" right=\"4\" "
                 "bottom=\"4\"/></named_object>\n"
                 "    <!-- a comment between declarations -->\n"
                 "    <label font=\"main\">Some element text</label>\n"
                 "  </group>\n";
        }
        d += "</resources>\n";
        return d;
    }();
    return doc;
}

void Count(void* ctx, ko::misc::XmlRecord*, int)
{
    ++*static_cast<size_t*>(ctx);
}
void CountAttr(void* ctx, ko::misc::XmlRecord*, int, ko::misc::XmlSlice, ko::misc::XmlSlice value, int)
{
    *static_cast<size_t*>(ctx) += value.size;
}

void BM_ParseXml(benchmark::State& state)
{
    const std::string& doc = Document();
    for (auto _ : state)
    {
        size_t n = 0;
        const int ok =
            ko::misc::ParseXml(doc.data(), doc.size(), &n, Count, CountAttr, nullptr, Count, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ParseXml)->Unit(benchmark::kMillisecond);

// Writing a document shaped like a players' store: elements with escaped attributes, nested, then the text.
void BM_WriteXml(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        ko::misc::CXmlWriter writer(true);
        {
            ko::misc::CXmlElement root(writer, "Profiles");
            root.Attr("current_profile_name", "Ann & Bo");
            for (int p = 0; p < 2000; ++p)
            {
                ko::misc::CXmlElement profile(root, "profile");
                profile.Attr("name", "Player \"" + std::to_string(p) + "\" <one>");
                profile.SetAttributeInt("points_count", p * 13);
                profile.SetAttributeInt("save_game_CRC", -p);
                for (int v = 0; v < 8; ++v)
                {
                    ko::misc::CXmlElement var(profile, "var");
                    var.Attr("name", "found_" + std::to_string(v));
                    var.SetAttributeInt("value", v * p);
                }
            }
        }
        const std::string text = writer.GetText();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteXml)->Unit(benchmark::kMillisecond);

// Each iteration loads the document into a new tree; only the load is timed, not the tree's release.
void TimedLoads(benchmark::State& state, const std::string& doc)
{
    for (auto _ : state)
    {
        auto root = std::make_unique<ko::core::CSettings>();
        const bool ok = ko::core::ParseSettingsXml(*root, doc.data(), doc.size());
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// The first load of the process, once: cold memory and an empty settings string pool.
void BM_FirstLoadIntoSettings(benchmark::State& state)
{
    const std::string& doc = Document();
    TimedLoads(state, doc);
}
BENCHMARK(BM_FirstLoadIntoSettings)->Unit(benchmark::kMillisecond)->Iterations(1);

// Steady state: one untimed load first, because the very first load of a process also pays for touching
// fresh memory and growing the settings string pool (reported apart by BM_FirstLoadIntoSettings).
void BM_ParseIntoSettings(benchmark::State& state)
{
    const std::string& doc = Document();
    {
        ko::core::CSettings warm;
        ko::core::ParseSettingsXml(warm, doc.data(), doc.size());
    }
    TimedLoads(state, doc);
}
BENCHMARK(BM_ParseIntoSettings)->Unit(benchmark::kMillisecond);

// The same with every value text already in the settings string pool (a second load of known data).
void BM_ParseIntoSettingsTextsPooled(benchmark::State& state)
{
    const std::string& doc = Document();
    ko::core::CSettings keep;
    ko::core::ParseSettingsXml(keep, doc.data(), doc.size());
    TimedLoads(state, doc);
}
BENCHMARK(BM_ParseIntoSettingsTextsPooled)->Unit(benchmark::kMillisecond);

void BM_LoadXmlDirect(benchmark::State& state)
{
    const std::string& doc = Document();
    const std::string path = "/tmp/ko_bench_xml_" + std::to_string(getpid()) + ".xml";
    if (std::FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
    }
    const std::u16string wide = ko::Utf8ToWide(path);
    for (auto _ : state)
    {
        auto root = std::make_unique<ko::core::CSettings>();
        const bool ok = root->LoadXmlDirect(wide);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LoadXmlDirect)->Unit(benchmark::kMillisecond);

// Releasing a loaded tree (shutdown, or the old tree of a reload): only the release is timed. It must
// cost less than the load that built the tree.
void BM_ReleaseLoadedTree(benchmark::State& state)
{
    const std::string& doc = Document();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto root = std::make_unique<ko::core::CSettings>();
        ko::core::ParseSettingsXml(*root, doc.data(), doc.size());
        state.ResumeTiming();
        root.reset();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ReleaseLoadedTree)->Unit(benchmark::kMillisecond);

// Keeps every repetition's CPU time per benchmark (the machine is shared), so the summary compares medians of
// this one run.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_Times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // Median time in the reporter's unit (milliseconds here); 0 when the benchmark did not run.
    double Median(const std::string& name) const
    {
        auto it = m_Times.find(name);
        if (it == m_Times.end() || it->second.empty()) return 0;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        const size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> m_Times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double megabytes = static_cast<double>(Document().size()) / (1024.0 * 1024.0);
    const double parse = reporter.Median("BM_ParseXml");
    const double load = reporter.Median("BM_ParseIntoSettings");
    const double release = reporter.Median("BM_ReleaseLoadedTree");
    std::printf("\nMedians of this run (%.1f MB document):\n", megabytes);
    if (parse > 0) std::printf("  parser alone          %8.1f MB/s\n", megabytes / (parse / 1000.0));
    if (load > 0)
        std::printf("  load into settings    %8.1f MB/s  (target >= 300 MB/s)\n",
                    megabytes / (load / 1000.0));
    if (load > 0 && release > 0)
        std::printf("  release / load        %8.2f      (target < 1.0; release %.1f ms, load %.1f ms)\n",
                    release / load, release, load);
    return 0;
}
