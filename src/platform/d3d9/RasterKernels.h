// The rasterizer's row kernels behind one table, chosen once at start: AVX2 where the CPU has it, SSSE3
// on CPUs without it, SSE2 (which every x86-64 CPU has) otherwise. All give the bytes of the per-pixel
// rules in PixelMath.h. The environment variable "KO_RASTER_PATH" ("sse2", "ssse3" or "avx2") caps the
// choice, and "KO_RASTER_FALLBACK" set to 1 turns AVX2 off, so a machine with AVX2 can run the others.
#pragma once

#include <cstdint>

namespace ko::platform::raster
{

// Bilinear rows are filtered vertically first, into "column sums" of 16 bits a channel: for a texel
// column c and vertical weight fy (0..255), each channel is top * (256 - fy) + bottom * fy, stored minus
// 32768 as a signed value (so that the horizontal step multiplies it as signed 16-bit), four channels a
// column in the pixels' byte order. The horizontal step blends columns c and c + 1 with weights
// (256 - fx, fx) and rounds as Bilinear(): (sum + 32768) >> 16.
// Where a span's samples go: written as they are, or blended into the row as BlendRow() does.
enum class StepOutput : uint8_t
{
    Write,
    Replace,
    Normal,
    Additive
};

// A triangle span's texture samples (see SampleStepRow in Raster.h): pixel i samples at s + i * ds,
// t + i * dt in 1/65536 texel, in 32-bit lanes, then is modulated by color. With clamp, coordinates may
// leave the texture and clamp to its edge texels; without, every pixel's 2 x 2 block lies inside.
struct StepSpan
{
    const uint32_t* texels = nullptr;
    int width = 0, height = 0, pitch = 0; // 2 .. 32767 each
    uint32_t s = 0, t = 0, ds = 0, dt = 0;
    int count = 0;
    uint32_t color = 0xFFFFFFFFu;
    StepOutput output = StepOutput::Write;
    bool linear = true;
    bool clamp = true;
    uint32_t force = 0; // 0xFF000000 for a target without alpha
};

struct RowKernels
{
    const char* name;
    // Blends of src into dst by SRCALPHA / INVSRCALPHA and SRCALPHA / ONE; force is 0xFF000000 for a
    // target without alpha (its alpha reads and stays 255), else 0.
    void (*blendNormal)(uint32_t* dst, const uint32_t* src, int count, uint32_t force);
    void (*blendAdditive)(uint32_t* dst, const uint32_t* src, int count, uint32_t force);
    // out = Modulate(src, color) per pixel; out may be src.
    void (*modulate)(uint32_t* out, const uint32_t* src, int count, uint32_t color);
    // Column sums of count texels of the rows top and bottom.
    void (*columnSums)(int16_t* sums, const uint32_t* top, const uint32_t* bottom, int count, uint32_t fy);
    // out[i] from the column sums at col[i] and col[i] + 1 with weight[i] = fx << 16 | (256 - fx).
    void (*blendColumns)(uint32_t* out, const int16_t* sums, const int32_t* col, const uint32_t* weight,
                         int count);
    // out[i] from the column sums at i and i + 1, all with one weight: a whole-pixel scale.
    void (*blendColumnsStep)(uint32_t* out, const int16_t* sums, uint32_t weight, int count);
    // The samples of a triangle span into out.
    void (*sampleStep)(uint32_t* out, const StepSpan& span);
    // blendColumns (col given) or blendColumnsStep (col null, weight[0] for all), modulated by color and
    // put into dst as output says, in one pass. Reads up to 8 columns of sums and 7 entries of col and
    // weight past the row: callers pad them (col with indices inside sums).
    void (*filterBlend)(uint32_t* dst, const int16_t* sums, const int32_t* col, const uint32_t* weight,
                        int count, uint32_t color, StepOutput output, uint32_t force);
    // A rectangle of texels at one texel a pixel, modulated by color and put into the target as output
    // says (Replace, Normal or Additive): the 1:1 quad in one call rather than one a row. Pitches in pixels.
    void (*copyRect)(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
                     uint32_t color, StepOutput output, uint32_t force);
};

// The table in use; the choice is made on first use.
const RowKernels& Kernels();
// The SSE2 table, always available.
const RowKernels& FallbackKernels();
// The SSSE3 and AVX2 tables, or null when the build or the CPU lacks the instructions.
const RowKernels* Ssse3Kernels();
const RowKernels* Avx2Kernels();
// Makes Kernels() return table, or the one chosen at start again (null).
void UseKernels(const RowKernels* table);

// Column weight of a horizontal fraction fx in 0..255, as blendColumns takes it.
inline uint32_t ColumnWeight(uint32_t fx)
{
    return (fx << 16) | (256 - fx);
}

} // namespace ko::platform::raster
