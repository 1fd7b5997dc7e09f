// What the raster and particle benchmarks share: a reproducible random sequence, texels with alpha
// spread over the whole range, scattered quad positions on the 1024 x 768 screen, the six vertices
// of one textured quad as the renderer sends it to the batcher, and the reporter that keeps their rates.
#pragma once

#include "graphics/device/RenderBatcher.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ko::bench
{

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The tiny additive case: 8 x 8 quads from this texture seed at these position seeds.
constexpr uint32_t kTinyTextureSeed = 5;
constexpr uint32_t kTinyPositionSeed = 9;

inline uint32_t NextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return state ^ (state >> 13);
}

// Colours with alpha spread over the whole range, so no run of four pixels is all clear or all opaque
// more often than in real images.
inline std::vector<uint32_t> MakePixels(int w, int h, bool opaque, uint32_t seed)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (auto& p : px)
    {
        p = NextRandom(seed);
        if (opaque) p |= 0xFF000000u;
    }
    return px;
}

// Top-left corners of count quads of the given size, all inside the screen.
struct Positions
{
    std::vector<int> x, y;
    Positions(int count, int size, uint32_t seed)
    {
        for (int i = 0; i < count; ++i)
        {
            x.push_back(int(NextRandom(seed) % uint32_t(kScreenWidth - size)));
            y.push_back(int(NextRandom(seed) % uint32_t(kScreenHeight - size)));
        }
    }
};

// Two triangles over the whole texture, shifted by half a pixel as the renderer does.
inline void AddQuad(std::vector<graphics::Vertex>& v, float x, float y, float w, float h)
{
    float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    v.push_back({l, t, 0, 1, 0xFFFFFFFFu, 0, 0, 0});
    v.push_back({r, t, 0, 1, 0xFFFFFFFFu, 0, 1, 0});
    v.push_back({l, b, 0, 1, 0xFFFFFFFFu, 0, 0, 1});
    v.push_back({l, b, 0, 1, 0xFFFFFFFFu, 0, 0, 1});
    v.push_back({r, t, 0, 1, 0xFFFFFFFFu, 0, 1, 0});
    v.push_back({r, b, 0, 1, 0xFFFFFFFFu, 0, 1, 1});
}

// The vertices of count 8 x 8 quads scattered like the raster benchmark's tiny additive case.
inline std::vector<graphics::Vertex> TinyQuads(int count)
{
    std::vector<graphics::Vertex> v;
    Positions p(count, 8, kTinyPositionSeed);
    for (int i = 0; i < count; ++i) AddQuad(v, float(p.x[i]), float(p.y[i]), 8, 8);
    return v;
}

// The console output, keeping one counter of every run by its benchmark's name, divided by divisor, for the
// table the benchmark prints at the end. With no counter named, the time of one iteration in seconds.
// Every repetition is kept too, so that tables can print the median of the same run (Median()) rather
// than the last repetition.
class CounterReporter : public benchmark::ConsoleReporter
{
public:
    CounterReporter(const char* counter, double divisor) : m_Counter(counter), m_Divisor(divisor) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            double value = 0;
            if (m_Counter.empty())
            {
                if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
                value = run.real_accumulated_time / double(run.iterations);
            }
            else
            {
                auto it = run.counters.find(m_Counter);
                if (it == run.counters.end()) continue;
                value = it->second.value / m_Divisor;
            }
            m_Rates[run.benchmark_name()] = value;
            if (run.run_type == Run::RT_Iteration)
            {
                std::string key = run.run_name.function_name;
                if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
                m_Samples[key].push_back(value);
            }
        }
    }

    // The median of every repetition of a benchmark (name and arguments, as "CompositeFrame/1024/768").
    double Median(const std::string& name) const
    {
        auto it = m_Samples.find(name);
        if (it == m_Samples.end() || it->second.empty()) return 0.0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Min(const std::string& name) const
    {
        auto it = m_Samples.find(name);
        return it == m_Samples.end() || it->second.empty()
                   ? 0.0
                   : *std::min_element(it->second.begin(), it->second.end());
    }

    std::map<std::string, double> m_Rates;
    std::map<std::string, std::vector<double>> m_Samples;

private:
    std::string m_Counter;
    double m_Divisor;
};

// Keeps the process on the CPU it runs on, so runs do not move between cores (and caches) mid-measure.
inline void PinToOneCpu()
{
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

} // namespace ko::bench
