// The software rasterizer behind the device: triangles and lines of pre-transformed vertices into a
// 32-bit ARGB target, with the fixed-function texture stages and blending the renderer uses.
//
// Rules: pixel (px, py) has its centre at integer (px, py); positions snap to 1/256 pixel; a pixel is
// covered when its centre lies inside the triangle, or on a top or left edge (top-left fill rule).
// Texture coordinate u maps to texel space as s = u * width - 0.5, rounded to 1/256 texel (inside a
// triangle's span of up to 256 pixels, s steps from the span's first pixel in 1/65536 texel first);
// bilinear filtering clamps to the edge texels. Rounding of products and blends is in PixelMath.h.
#pragma once

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/PixelMath.h"

#include <cstddef>
#include <cstdint>

namespace ko::platform::raster
{

struct Target
{
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // in pixels
    bool hasAlpha = false;
};

struct TextureView
{
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // in pixels
};

enum class Op : uint8_t
{
    Disable,
    SelectArg1,
    SelectArg2,
    Modulate
};

enum class Arg : uint8_t
{
    Diffuse,
    Current,
    Texture
};

struct StageSetup
{
    Op colorOp = Op::Disable;
    Arg colorArg1 = Arg::Texture;
    Arg colorArg2 = Arg::Current;
    Op alphaOp = Op::Disable;
    Arg alphaArg1 = Arg::Texture;
    Arg alphaArg2 = Arg::Current;
    const TextureView* texture = nullptr; // null samples as opaque white
    bool linearMag = true;
    bool linearMin = true;
};

struct PipelineState
{
    StageSetup stages[2];
    bool blendEnable = false;
    Factor srcFactor = Factor::One;
    Factor dstFactor = Factor::Zero;
};

void DrawTriangleList(const Target& target, const PipelineState& state, const TLVertex* vertices,
                      size_t vertexCount);
void DrawLineList(const Target& target, const PipelineState& state, const TLVertex* vertices,
                  size_t vertexCount);
// Fills the rectangle [x1, x2) x [y1, y2), cut to the target.
void FillRect(const Target& target, int x1, int y1, int x2, int y2, uint32_t color);

// Row kernels, public so that tests can hold the vectorised forms against the per-pixel rules.
enum class BlendKind : uint8_t
{
    Replace,  // source replaces the target
    Normal,   // SRCALPHA, INVSRCALPHA
    Additive, // SRCALPHA, ONE
    Generic
};
BlendKind ClassifyBlend(const PipelineState& state);
void BlendRow(uint32_t* dst, const uint32_t* src, int count, BlendKind kind, const PipelineState& state,
              bool targetHasAlpha);
void ModulateRow(uint32_t* out, const uint32_t* src, int count, uint32_t color);
// Bilinear samples of one output row: pixel i blends texels x0[i] and x1[i] of rows top and bottom
// with weights fx[i] and fy, exactly as Bilinear().
void BilinearRow(uint32_t* out, const uint32_t* top, const uint32_t* bottom, const int32_t* x0,
                 const int32_t* x1, const uint8_t* fx, uint32_t fy, int count);
// Texture samples along a triangle span: pixel i samples at (s + i * ds, t + i * dt) in 1/65536 texel,
// rounded to 1/256 texel, bilinear (or the nearest texel) with clamping to the edge texels, then modulated
// by color, exactly as the per-pixel rules. Returns false and writes nothing for what it does not take
// (textures under 2 or over 32767 texels or pitch a side, positions beyond 16384 texels); the caller samples
// those per pixel.
bool SampleStepRow(uint32_t* out, const TextureView& tex, bool linear, int64_t s, int64_t t, int64_t ds,
                   int64_t dt, int count, uint32_t color);
// SampleStepRow's samples blended into the target row dst exactly as BlendRow() with kind; false, writing
// nothing, for what SampleStepRow does not take and for Generic blends.
bool SampleStepBlendRow(uint32_t* dst, const TextureView& tex, bool linear, int64_t s, int64_t t, int64_t ds,
                        int64_t dt, int count, uint32_t color, BlendKind kind, bool targetHasAlpha);

} // namespace ko::platform::raster
