// A diagnostic of what particle effects cost: per declaration id, the screen pixels its particles fill
// and the texels they read, kept for the last 32 frames and written as a report of per-frame averages on
// request (F9 while debugging).
#pragma once

#include "core/text/String.h"
#include "graphics/render/FrameMarks.h"

#include <array>
#include <map>
#include <string>

namespace ko::graphics
{

class CParticleStatistics : public IFrameMarks
{
public:
    static constexpr int kFrames = 32;
    // Element 0 is the current frame, element i the frame i frames ago.
    using Ring = std::array<float, kFrames>;
    using Samples = std::map<StringA88, Ring>;

    // Made on first use, which also starts receiving the renderer's frame marks; destroyed at exit.
    static CParticleStatistics& Instance();
    // Tests only: forgets every id.
    static void ResetForTests();

    ~CParticleStatistics() override;
    CParticleStatistics(const CParticleStatistics&) = delete;
    CParticleStatistics& operator=(const CParticleStatistics&) = delete;

    void NextFrame() override;
    void EndFrame() override {}

    void AddFillRate(const StringA88& id, float value, unsigned count);
    void AddSourcePixels(const StringA88& id, float value, unsigned count);

    // Writes "ko_particles_workload_stat.txt" beside the log in the data folder; false without an
    // application or when the file cannot be written.
    bool WriteReport();
    // The report's text.
    std::string FormatReport() const;

    const Samples& GetFillRate() const { return m_FillRate; }
    const Samples& GetSourcePixels() const { return m_SourcePixels; }

private:
    CParticleStatistics();

    struct Series
    {
        Samples* samples;
        Samples::iterator last; // the entry of the previous sample, so a run of samples skips the search
        bool valid = false;
    };
    static void Add(Series& series, const StringA88& id, float value);

    Samples m_FillRate;
    Samples m_SourcePixels;
    Series m_LastFillRate{&m_FillRate, {}};
    Series m_LastSourcePixels{&m_SourcePixels, {}};
};

} // namespace ko::graphics
