/*
 * Collects particle costs per id into two maps of 32-frame rings and formats them as a report.
 * NextFrame arrives through the frame marks the instance registers for. It shifts every ring so
 * that element 0 starts each frame at zero, and the Add calls accumulate into element 0. Each
 * series caches the map entry of its last id, so consecutive samples from one system skip the
 * lookup; map iterators stay valid across later insertions.
 */
#include "anim/particles/ParticleStatistics.h"

#include "core/app/Application.h"
#include "core/files/Files.h"
#include "core/log/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ko::graphics
{

namespace
{

constexpr const char* kReportName = "ko_particles_workload_stat.txt";

// One line per id, largest average first; equal averages keep the ids' order.
void FormatSection(std::string& out, const CParticleStatistics::Samples& samples)
{
    std::vector<std::pair<const StringA88*, float>> rows;
    for (const auto& [id, ring] : samples)
    {
        float sum = 0;
        for (float v : ring) sum += v;
        // The average is taken over all 32 slots, so an id seen in fewer frames counts its missing
        // frames as zero.
        rows.emplace_back(&id, sum / float(CParticleStatistics::kFrames));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [id, average] : rows)
    {
        // Through the wide form, as ids are ANSI text; aligned by characters, not bytes.
        const std::u16string wide = AnsiToWide(id->str());
        // Pads on the left to 30 characters, which right-aligns the id; e.g. a 12-character id
        // gets 18 spaces, and ids of 30 or more characters get none.
        std::string line(wide.size() < 30 ? 30 - wide.size() : 0, ' ');
        line += WideToUtf8(wide);
        char number[64];
        // The average is printed rounded to a whole number.
        std::snprintf(number, sizeof number, " - %.0f\n", double(average));
        out += line + number;
    }
}

} // namespace

CParticleStatistics& CParticleStatistics::Instance()
{
    static CParticleStatistics instance;
    return instance;
}

void CParticleStatistics::ResetForTests()
{
    CParticleStatistics& s = Instance();
    s.m_FillRate.clear();
    s.m_SourcePixels.clear();
    // The cached entries pointed into the cleared maps, so they must be marked invalid before the
    // next Add.
    s.m_LastFillRate.valid = false;
    s.m_LastSourcePixels.valid = false;
}

CParticleStatistics::CParticleStatistics()
{
    // Frames before this one have nothing to count.
    SetFrameMarks(this);
}

CParticleStatistics::~CParticleStatistics()
{
    // Unregisters only if nothing else has taken the frame marks since.
    if (&GetFrameMarks() == this) SetFrameMarks(nullptr);
}

void CParticleStatistics::NextFrame()
{
    for (Samples* samples : {&m_FillRate, &m_SourcePixels})
        for (auto& entry : *samples)
        {
            Ring& ring = entry.second;
            // Shifts frames 0..30 into 1..31, dropping the oldest, and opens a new current frame
            // at zero.
            std::memmove(&ring[1], &ring[0], sizeof(float) * (kFrames - 1));
            ring[0] = 0;
        }
}

void CParticleStatistics::Add(Series& series, const StringA88& id, float value)
{
    // A new id, or the first sample of a series, looks up or inserts a zeroed ring and caches it.
    if (!series.valid || !(series.last->first == id))
    {
        auto it = series.samples->find(id);
        if (it == series.samples->end()) it = series.samples->emplace(id, Ring{}).first;
        series.last = it;
        series.valid = true;
    }
    series.last->second[0] += value;
}

void CParticleStatistics::AddFillRate(const StringA88& id, float value, unsigned count)
{
    // Adds count x value; e.g. 3 quads of 400 pixels add 1200 to the current frame.
    Add(m_LastFillRate, id, float(count) * value);
}

void CParticleStatistics::AddSourcePixels(const StringA88& id, float value, unsigned count)
{
    Add(m_LastSourcePixels, id, float(count) * value);
}

std::string CParticleStatistics::FormatReport() const
{
    std::string text = "==== Fillrate statistics ===\n";
    FormatSection(text, m_FillRate);
    text += "\n==== Source pixels usage statistics ===\n";
    FormatSection(text, m_SourcePixels);
    return text;
}

bool CParticleStatistics::WriteReport()
{
    const core::CApplication* app = core::CApplication::Instance();
    // Without an application or a data folder there is no place to write, so nothing is attempted.
    if (!app || app->GetAppDataFolder().empty()) return false;
    // Beside the log, in the user's own data folder: nothing another user could plant a link in.
    const std::u16string path = core::AppendPath(app->GetAppDataFolder(), Utf8ToWide(kReportName));
    const std::string text = FormatReport();
    if (!core::WriteFileAtomic(path, text.data(), text.size())) return false;
    CLog::Instance().Print("particle", LogInfo, "particle report written to %s", WideToUtf8(path).c_str());
    return true;
}

} // namespace ko::graphics
