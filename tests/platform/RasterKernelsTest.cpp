// Every row kernel of every table (SSE2 and, where the CPU has them, SSSE3 and AVX2) against the per-pixel
// rules of PixelMath.h: all (alpha, source, destination) combinations, and random rows of every tail length.
#include "platform/d3d9/PixelMath.h"
#include "platform/d3d9/Raster.h"
#include "platform/d3d9/RasterKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ko::platform::raster;
using ko::platform::TLVertex;

namespace
{

std::vector<const RowKernels*> Tables()
{
    std::vector<const RowKernels*> tables = {&FallbackKernels()};
    for (const RowKernels* wide : {Ssse3Kernels(), Avx2Kernels()})
        if (wide) tables.push_back(wide);
    return tables;
}

struct Random
{
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state ^ (state >> 15);
    }
};

class RowKernelsTest : public testing::TestWithParam<const RowKernels*>
{
protected:
    const RowKernels& K() const { return *GetParam(); }
};

// Row r = alpha * 256 + s holds the source (alpha, s, 255 - s, s ^ 0x5A) over destinations d = 0..255 as
// (d ^ 0x33, d, 255 - d, d): the red channel meets every (alpha, source, destination), and the target's
// alpha every (source alpha, destination alpha).
TEST_P(RowKernelsTest, BlendsMatchTheRuleForEveryAlphaSourceAndDestination)
{
    std::vector<uint32_t> dstRow(256), src(256), actual(256);
    struct Case
    {
        Factor dstFactor;
        void (*RowKernels::*kernel)(uint32_t*, const uint32_t*, int, uint32_t);
    } cases[] = {{Factor::InvSrcAlpha, &RowKernels::blendNormal}, {Factor::One, &RowKernels::blendAdditive}};
    for (const Case& c : cases)
        for (bool hasAlpha : {true, false})
            for (uint32_t a = 0; a < 256; ++a)
                for (uint32_t s = 0; s < 256; ++s)
                {
                    // A target without alpha holds alpha 255, as the device keeps it.
                    if (s == 0)
                        for (uint32_t d = 0; d < 256; ++d)
                            dstRow[d] = PackArgb(hasAlpha ? d ^ 0x33 : 255, d, 255 - d, d);
                    const uint32_t pixel = PackArgb(a, s, 255 - s, s ^ 0x5A);
                    // Mixed groups too: every other row alternates the pixel with a clear and an opaque one.
                    for (uint32_t i = 0; i < 256; ++i)
                        src[i] = (s & 1) && (i % 3) ? (i % 3 == 1 ? pixel & 0xFFFFFF : pixel | 0xFF000000u)
                                                    : pixel;
                    actual = dstRow;
                    (K().*c.kernel)(actual.data(), src.data(), 256, hasAlpha ? 0 : 0xFF000000u);
                    for (uint32_t i = 0; i < 256; ++i)
                    {
                        const uint32_t expected =
                            BlendPixel(src[i], dstRow[i], Factor::SrcAlpha, c.dstFactor, hasAlpha);
                        if (actual[i] != expected) // the message is costly to build on every pixel
                            FAIL() << K().name << " dst factor " << int(c.dstFactor) << " alpha target "
                                   << hasAlpha << " src " << std::hex << src[i] << " dst " << dstRow[i]
                                   << ": " << actual[i] << " for " << expected;
                    }
                }
}

TEST_P(RowKernelsTest, ModulateMatchesTheRuleForEveryPair)
{
    std::vector<uint32_t> src(256), out(256);
    for (uint32_t s = 0; s < 256; ++s) src[s] = PackArgb(s, 255 - s, s, s ^ 0xA5);
    for (uint32_t c = 0; c < 256; ++c)
    {
        const uint32_t color = PackArgb(c, c, 255 - c, c ^ 0x77);
        K().modulate(out.data(), src.data(), 256, color);
        for (uint32_t s = 0; s < 256; ++s) ASSERT_EQ(out[s], Modulate(src[s], color)) << K().name << " " << s;
        // In place, as the rasterizer calls it.
        std::vector<uint32_t> inPlace = src;
        K().modulate(inPlace.data(), inPlace.data(), 256, color);
        ASSERT_EQ(inPlace, out) << K().name;
    }
}

// Column sums then the horizontal step, against Bilinear() at every (fx, fy), on texels that reach both
// ends of the channel range (where a 16-bit sum would overflow if signed) and random ones.
TEST_P(RowKernelsTest, BilinearColumnsMatchTheSampleRuleForEveryWeight)
{
    constexpr int kColumns = 33;
    Random random{7};
    std::vector<uint32_t> top(kColumns), bottom(kColumns);
    for (int i = 0; i < kColumns; ++i)
    {
        top[i] = i % 4 == 0 ? 0xFFFFFFFFu : i % 4 == 1 ? 0u : random.Next();
        bottom[i] = i % 3 == 0 ? 0xFFFFFFFFu : i % 3 == 1 ? 0u : random.Next();
    }
    std::vector<int16_t> sums(4 * kColumns);
    std::vector<int32_t> col(256);
    std::vector<uint32_t> weight(256), out(256), stepped(kColumns - 1);
    for (uint32_t fy = 0; fy < 256; ++fy)
    {
        K().columnSums(sums.data(), top.data(), bottom.data(), kColumns, fy);
        for (uint32_t fx = 0; fx < 256; ++fx)
        {
            col[fx] = int32_t((fx * 7 + fy) % (kColumns - 1));
            weight[fx] = ColumnWeight(fx);
        }
        K().blendColumns(out.data(), sums.data(), col.data(), weight.data(), 256);
        for (uint32_t fx = 0; fx < 256; ++fx)
        {
            const int c = col[fx];
            ASSERT_EQ(out[fx], Bilinear(top[c], top[c + 1], bottom[c], bottom[c + 1], fx, fy))
                << K().name << " fx " << fx << " fy " << fy << " column " << c;
        }
        const uint32_t fx = (fy * 37 + 11) & 255;
        K().blendColumnsStep(stepped.data(), sums.data(), ColumnWeight(fx), kColumns - 1);
        for (int c = 0; c + 1 < kColumns; ++c)
            ASSERT_EQ(stepped[c], Bilinear(top[c], top[c + 1], bottom[c], bottom[c + 1], fx, fy))
                << K().name << " step fx " << fx << " fy " << fy << " column " << c;
    }
}

// Random rows of every length up to 40 at odd offsets: the vector loops, their tails, and the
// bytes just past the row, which must stay untouched.
TEST_P(RowKernelsTest, RandomRowsOfEveryLengthKeepTheBytesAroundThem)
{
    Random random{2024};
    constexpr uint32_t kGuard = 0xDEADBEEFu;
    for (int length = 0; length <= 40; ++length)
        for (int round = 0; round < 20; ++round)
        {
            const int offset = round % 5;
            std::vector<uint32_t> src(48), dst(48, kGuard), top(48), bottom(48);
            for (int i = 0; i < 48; ++i)
            {
                src[i] = random.Next();
                top[i] = random.Next();
                bottom[i] = random.Next();
                if (random.Next() % 4 == 0) src[i] |= 0xFF000000u;
                if (random.Next() % 4 == 0) src[i] &= 0x00FFFFFFu;
            }
            for (int i = 0; i < length; ++i) dst[offset + i] = random.Next();
            const uint32_t force = round % 2 ? 0xFF000000u : 0u;
            for (int i = 0; i < length; ++i) dst[offset + i] |= force;
            const std::vector<uint32_t> before = dst;
            const uint32_t color = random.Next();

            std::vector<uint32_t> normal = before, additive = before, modulated = before;
            K().blendNormal(normal.data() + offset, src.data(), length, force);
            K().blendAdditive(additive.data() + offset, src.data(), length, force);
            K().modulate(modulated.data() + offset, src.data(), length, color);

            const uint32_t fy = random.Next() & 255, fx = random.Next() & 255;
            std::vector<int16_t> sums(4 * (48 + 16), int16_t(0x5A5A));
            K().columnSums(sums.data() + 4, top.data(), bottom.data(), length + 1, fy);
            EXPECT_EQ(sums[3], int16_t(0x5A5A));
            EXPECT_EQ(sums[4 * (length + 2)], int16_t(0x5A5A));
            std::vector<int32_t> col(length);
            std::vector<uint32_t> weight(length);
            for (int i = 0; i < length; ++i)
            {
                col[i] = int32_t(random.Next() % uint32_t(length));
                weight[i] = ColumnWeight(random.Next() & 255);
            }
            std::vector<uint32_t> gathered = before, stepped = before;
            K().blendColumns(gathered.data() + offset, sums.data() + 4, col.data(), weight.data(), length);
            K().blendColumnsStep(stepped.data() + offset, sums.data() + 4, ColumnWeight(fx), length);

            for (int i = 0; i < 48; ++i)
            {
                const int k = i - offset;
                if (k < 0 || k >= length)
                {
                    for (auto* row : {&normal, &additive, &modulated, &gathered, &stepped})
                        ASSERT_EQ((*row)[i], kGuard) << K().name << " length " << length << " at " << i;
                    continue;
                }
                const bool hasAlpha = force == 0;
                ASSERT_EQ(normal[i],
                          BlendPixel(src[k], before[i], Factor::SrcAlpha, Factor::InvSrcAlpha, hasAlpha))
                    << K().name << " length " << length;
                ASSERT_EQ(additive[i], BlendPixel(src[k], before[i], Factor::SrcAlpha, Factor::One, hasAlpha))
                    << K().name << " length " << length;
                ASSERT_EQ(modulated[i], Modulate(src[k], color)) << K().name << " length " << length;
                const int c = col[k];
                ASSERT_EQ(gathered[i],
                          Bilinear(top[c], top[c + 1], bottom[c], bottom[c + 1], weight[k] >> 16, fy))
                    << K().name << " length " << length;
                ASSERT_EQ(stepped[i], Bilinear(top[k], top[k + 1], bottom[k], bottom[k + 1], fx, fy))
                    << K().name << " length " << length;
            }

            // The fused row: the same samples, modulated and put into the row each way; the kernel may
            // read a group of eight past the row, so the inputs are padded as the rasterizer pads them.
            col.resize(size_t(length) + 8, 0);
            weight.resize(size_t(length) + 8, 0);
            const uint32_t stepWeight = ColumnWeight(fx);
            for (StepOutput output :
                 {StepOutput::Write, StepOutput::Replace, StepOutput::Normal, StepOutput::Additive})
                for (bool stepRow : {false, true})
                {
                    std::vector<uint32_t> fused = before;
                    K().filterBlend(fused.data() + offset, sums.data() + 4, stepRow ? nullptr : col.data(),
                                    stepRow ? &stepWeight : weight.data(), length, color, output, force);
                    for (int i = 0; i < 48; ++i)
                    {
                        const int k = i - offset;
                        uint32_t expected = before[i];
                        if (k >= 0 && k < length)
                        {
                            const uint32_t sample = Modulate(stepRow ? stepped[i] : gathered[i], color);
                            const bool hasAlpha = force == 0;
                            expected = output == StepOutput::Write ? sample
                                       : output == StepOutput::Replace
                                           ? sample | force
                                           : BlendPixel(sample, before[i], Factor::SrcAlpha,
                                                        output == StepOutput::Normal ? Factor::InvSrcAlpha
                                                                                     : Factor::One,
                                                        hasAlpha);
                        }
                        ASSERT_EQ(fused[i], expected) << K().name << " output " << int(output) << " step "
                                                      << stepRow << " length " << length << " at " << i;
                    }
                }
        }
}

// Whole 1:1 rectangles: every width up to 20 on rows of a wider pitch, each output, white and coloured;
// the pixels between the rows stay as they were.
// Rows made of runs of clear, opaque and mixed texels, each 1 to 24 long, so that runs of whole clear or
// opaque groups start and end at every place in a group and a row: the rows and rectangles that skip or
// copy such groups give the same bytes as the rule.
TEST_P(RowKernelsTest, RunsOfClearAndOpaqueTexelsMatchTheRule)
{
    Random random{31};
    constexpr int kWidth = 61, kRows = 2;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint32_t> src(kWidth * kRows), dst(kWidth * kRows);
        for (size_t i = 0; i < src.size();)
        {
            const uint32_t kind = random.Next() % 3, length = 1 + random.Next() % 24;
            for (uint32_t k = 0; k < length && i < src.size(); ++k, ++i)
            {
                const uint32_t p = random.Next();
                src[i] = kind == 0 ? p & 0x00FFFFFFu : kind == 1 ? p | 0xFF000000u : p;
            }
        }
        const uint32_t force = round % 2 ? 0xFF000000u : 0u;
        for (uint32_t& p : dst) p = random.Next() | force;
        const uint32_t tint = random.Next();
        const uint32_t color = round % 3 == 0 ? 0xFFFFFFFFu : round % 3 == 1 ? tint | 0xFF000000u : tint;
        for (StepOutput output : {StepOutput::Normal, StepOutput::Additive})
        {
            const Factor dstFactor = output == StepOutput::Normal ? Factor::InvSrcAlpha : Factor::One;
            std::vector<uint32_t> row = dst, rect = dst;
            (output == StepOutput::Normal ? K().blendNormal : K().blendAdditive)(row.data(), src.data(), kWidth,
                                                                                force);
            K().copyRect(rect.data(), kWidth, src.data(), kWidth, kWidth, kRows, color, output, force);
            for (size_t i = 0; i < src.size(); ++i)
            {
                if (i < size_t(kWidth))
                {
                    ASSERT_EQ(row[i], BlendPixel(src[i], dst[i], Factor::SrcAlpha, dstFactor, force == 0))
                        << K().name << " round " << round << " at " << i;
                }
                ASSERT_EQ(rect[i],
                          BlendPixel(Modulate(src[i], color), dst[i], Factor::SrcAlpha, dstFactor, force == 0))
                    << K().name << " round " << round << " at " << i;
            }
        }
    }
}

TEST_P(RowKernelsTest, RectanglesMatchTheRowRulesAndKeepThePixelsBetweenRows)
{
    Random random{77};
    constexpr int kPitch = 24, kRows = 3;
    for (int width = 0; width <= 20; ++width)
        for (StepOutput output : {StepOutput::Replace, StepOutput::Normal, StepOutput::Additive})
            for (uint32_t force : {0u, 0xFF000000u})
                for (bool white : {true, false})
                {
                    std::vector<uint32_t> src(kPitch * kRows), dst(kPitch * kRows);
                    for (uint32_t& p : src) p = random.Next();
                    for (uint32_t& p : dst) p = random.Next() | force;
                    const uint32_t color = white ? 0xFFFFFFFFu : random.Next();
                    std::vector<uint32_t> actual = dst;
                    K().copyRect(actual.data() + 1, kPitch, src.data() + 2, kPitch, width, kRows, color,
                                 output, force);
                    for (int y = 0; y < kRows; ++y)
                        for (int x = 0; x < kPitch; ++x)
                        {
                            const size_t at = size_t(y) * kPitch + size_t(x);
                            uint32_t expected = dst[at];
                            if (x >= 1 && x < 1 + width)
                            {
                                const uint32_t s = Modulate(src[size_t(y) * kPitch + size_t(x) + 1], color);
                                expected = output == StepOutput::Replace
                                               ? s | force
                                               : BlendPixel(s, dst[at], Factor::SrcAlpha,
                                                            output == StepOutput::Normal ? Factor::InvSrcAlpha
                                                                                         : Factor::One,
                                                            force == 0);
                            }
                            ASSERT_EQ(actual[at], expected) << K().name << " width " << width << " output "
                                                            << int(output) << " at " << x << "," << y;
                        }
                }
}

INSTANTIATE_TEST_SUITE_P(Tables, RowKernelsTest, testing::ValuesIn(Tables()),
                         [](const testing::TestParamInfo<const RowKernels*>& info)
                         { return std::string(info.param->name); });

// The widest table the CPU runs, unless the run was started with the environment capping it; a table
// set for a while gives way to that choice again.
TEST(RowKernelChoice, TheWidestTableIsChosenUnlessCappedAndAnyCanBeSetForAWhile)
{
    const auto is = [](const char* name, const char* value)
    {
        const char* set = std::getenv(name);
        return set && std::string(set) == value;
    };
    const bool sse2Only = is("KO_RASTER_PATH", "sse2");
    const bool noAvx2 = sse2Only || is("KO_RASTER_PATH", "ssse3") || is("KO_RASTER_FALLBACK", "1");
    const RowKernels* expected = Avx2Kernels() && !noAvx2      ? Avx2Kernels()
                                 : Ssse3Kernels() && !sse2Only ? Ssse3Kernels()
                                                               : &FallbackKernels();
    EXPECT_EQ(&Kernels(), expected) << Kernels().name;
    for (const RowKernels* table : Tables())
    {
        UseKernels(table);
        EXPECT_EQ(&Kernels(), table);
    }
    UseKernels(nullptr);
    EXPECT_EQ(&Kernels(), expected);
    // A CPU with AVX2 has SSSE3.
    if (Avx2Kernels())
    {
        EXPECT_NE(Ssse3Kernels(), nullptr);
    }
}

} // namespace

namespace
{

struct QuadCase
{
    float x, y, w, h, u0, u1, v0, v1;
    uint32_t color;
    bool linear;
};

// Draws one quad with each table over a random background and compares every pixel with the rule.
void CheckQuad(const std::vector<uint32_t>& texels, int texW, int texH, const QuadCase& q, Random& random,
               const char* what)
{
    constexpr int kW = 96, kH = 64;
    const TextureView view{texels.data(), texW, texH, texW};
    auto rule = [&](int64_t start, int64_t end, float from, float to, int size, int64_t p)
    {
        const double u = from + (double(p * 256 - start) / double(end - start)) * (double(to) - from);
        int64_t s = int64_t(std::floor((u * size - 0.5) * 256.0 + 0.5));
        return q.linear ? s : ((s + 128) >> 8) * 256;
    };
    auto texel = [&](int64_t x, int64_t y)
    {
        return texels[size_t(std::clamp<int64_t>(y, 0, texH - 1)) * texW +
                      size_t(std::clamp<int64_t>(x, 0, texW - 1))];
    };
    auto vertex = [&](float vx, float vy, float u, float v)
    { return TLVertex{vx, vy, 0, 1, q.color, 0, u, v}; };
    const TLVertex quad[6] = {vertex(q.x, q.y, q.u0, q.v0),       vertex(q.x + q.w, q.y, q.u1, q.v0),
                              vertex(q.x, q.y + q.h, q.u0, q.v1), vertex(q.x, q.y + q.h, q.u0, q.v1),
                              vertex(q.x + q.w, q.y, q.u1, q.v0), vertex(q.x + q.w, q.y + q.h, q.u1, q.v1)};
    PipelineState state;
    StageSetup& stage = state.stages[0];
    stage.colorOp = stage.alphaOp = Op::Modulate;
    stage.colorArg1 = stage.alphaArg1 = Arg::Texture;
    stage.colorArg2 = stage.alphaArg2 = Arg::Diffuse;
    stage.texture = &view;
    stage.linearMag = stage.linearMin = q.linear;
    state.blendEnable = true;
    state.srcFactor = Factor::SrcAlpha;
    state.dstFactor = Factor::InvSrcAlpha;

    std::vector<uint32_t> background(size_t(kW) * kH);
    for (uint32_t& p : background) p = random.Next();
    std::vector<uint32_t> expected = background;
    const int64_t L = SnapCoordinate(q.x), R = SnapCoordinate(q.x + q.w), T = SnapCoordinate(q.y),
                  B = SnapCoordinate(q.y + q.h);
    auto firstCentre = [](int64_t v) { return v >= 0 ? (v + 255) / 256 : -((-v) / 256); };
    for (int64_t py = std::max<int64_t>(firstCentre(T), 0); py < std::min<int64_t>(firstCentre(B), kH); ++py)
        for (int64_t px = std::max<int64_t>(firstCentre(L), 0); px < std::min<int64_t>(firstCentre(R), kW);
             ++px)
        {
            const int64_t s = rule(L, R, q.u0, q.u1, texW, px), t = rule(T, B, q.v0, q.v1, texH, py);
            const int64_t ix = s >> 8, iy = t >> 8;
            const uint32_t sample = Bilinear(texel(ix, iy), texel(ix + 1, iy), texel(ix, iy + 1),
                                             texel(ix + 1, iy + 1), uint32_t(s & 255), uint32_t(t & 255));
            uint32_t& d = expected[size_t(py) * kW + size_t(px)];
            d = BlendPixel(Modulate(sample, q.color), d, Factor::SrcAlpha, Factor::InvSrcAlpha, true);
        }
    for (const RowKernels* table : Tables())
    {
        UseKernels(table);
        std::vector<uint32_t> actual = background;
        const Target target{actual.data(), kW, kH, kW, true};
        DrawTriangleList(target, state, quad, 6);
        UseKernels(nullptr);
        for (size_t i = 0; i < actual.size(); ++i)
            if (actual[i] != expected[i])
                FAIL() << table->name << " " << what << " at " << i % kW << "," << i / kW << ": " << std::hex
                       << actual[i] << " for " << expected[i];
    }
}

// Axis-aligned quads, as the renderer draws sprites, on every table against the per-pixel rule: u runs
// linearly between the snapped left and right edges, s = u * width - 0.5 rounds to 1/256 texel, and the
// bilinear sample clamps to the edge texels. Sub-pixel positions, scales around 1 (1 itself: the
// whole-pixel step), shrinking and texture coordinates far outside the texture.
TEST(RowKernelQuads, AxisAlignedQuadsSampleExactlyAsThePerPixelRule)
{
    Random random{31};
    std::vector<uint32_t> texels(13 * 9);
    for (uint32_t& t : texels) t = random.Next();
    texels[0] = 0xFFFFFFFFu;
    texels[5] &= 0x00FFFFFFu;
    for (int round = 0; round < 120; ++round)
    {
        const float scales[] = {1.0f, 1.0f, 1.40625f, 0.62f, 2.5f, 3.0f};
        const float scale = scales[round % 6];
        const bool off = round % 5 == 4; // coordinates running off both sides of the texture
        const QuadCase q{float(random.Next() % 2000) / 64.0f - 8.0f,
                         float(random.Next() % 1500) / 64.0f - 8.0f,
                         13 * scale * (round % 7 == 3 ? 1.7f : 1.0f),
                         9 * scale,
                         off ? -0.75f : 0,
                         off ? 2.25f : 1,
                         off ? -1.5f : 0,
                         off ? 1.25f : 1,
                         round % 3 == 0 ? 0xFFFFFFFFu : random.Next() | 0x80000000u,
                         round % 4 != 2};
        CheckQuad(texels, 13, 9, q, random, ("round " + std::to_string(round)).c_str());
    }
    // One texel a pixel at sub-pixel offsets with the coordinates running off one side or both: the
    // clamped columns are not a whole-texel step.
    const float ranges[][2] = {{-0.5f, 0.5f}, {0.25f, 1.25f}, {-1, 2}, {0, 1}};
    for (int round = 0; round < 24; ++round)
    {
        const float* range = ranges[round % 4];
        const float width = 13 * (range[1] - range[0]);
        const QuadCase q{float(random.Next() % 2000) / 64.0f - 8.0f,
                         float(random.Next() % 1500) / 64.0f - 8.0f,
                         width,
                         9,
                         range[0],
                         range[1],
                         0,
                         1,
                         0xFFFFFFFFu,
                         true};
        CheckQuad(texels, 13, 9, q, random, ("whole-texel round " + std::to_string(round)).c_str());
    }
}

// Columns whose coordinate computed through the reciprocal of the quad's width lands a hair below a step
// of the 1/256 texel grid that the exact quotient reaches: the exact one must decide. A 15-texel texture
// shrunk to 6 pixels at x = 5911 / 256, and two more found the same way.
TEST(RowKernelQuads, ColumnsOnAStepOfTheTexelGridTakeTheExactQuotient)
{
    Random random{5};
    struct Found
    {
        int64_t left, span;
        int size;
    } found[] = {{5911, 1536, 15}, {41517 - 256 * 140, 1536, 15}, {-4714 + 256 * 30, 3072, 15}};
    for (const Found& f : found)
    {
        std::vector<uint32_t> texels(size_t(f.size) * 2);
        for (uint32_t& t : texels) t = random.Next() | 0xFF000000u;
        const QuadCase q{float(f.left) / 256, 1, float(f.span) / 256, 2, 0, 1, 0, 1, 0xFFFFFFFFu, true};
        CheckQuad(texels, f.size, 2, q, random, "grid step");
    }
}

} // namespace

namespace
{

// A rectangle sent in the renderer's vertex order is recognised on the float values; sent with its two
// triangles swapped, only the general check on snapped positions knows it. Both must draw the same pixels:
// mirrored rectangles, edges that snap together (nothing drawn), and corners that are not numbers or lie
// beyond the guard band (left to the triangle path).
TEST(RowKernelQuads, TheRendererOrderDrawsAsTheGeneralMatch)
{
    struct Case
    {
        const char* name;
        float x0, y0, x1, y1; // corner 0 and the opposite corner
        float u0, v0, u1, v1;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    const Case cases[] = {
        {"sub-pixel", 3.3f, 4.6f, 21.9f, 17.2f, 0, 0, 1, 1},
        {"whole pixels", 2.5f, 3.5f, 10.5f, 11.5f, 0, 0, 1, 1},
        {"mirrored in x", 30.2f, 5.1f, 9.7f, 20.4f, 0, 0, 1, 1},
        {"mirrored in y", 6.2f, 40.1f, 29.7f, 2.4f, 0.1f, -0.2f, 0.8f, 1.3f},
        {"mirrored in both", 40.8f, 30.3f, 1.2f, 1.9f, 1, 1, 0, 0},
        {"edges snap together", 5.0f, 5.0f, 5.001f, 20.0f, 0, 0, 1, 1},
        {"rows snap together", 5.0f, 9.0f, 20.0f, 9.0009f, 0, 0, 1, 1},
        {"not a number", nan, 5.0f, 20.0f, 20.0f, 0, 0, 1, 1},
        {"infinite", 5.0f, 5.0f, inf, 20.0f, 0, 0, 1, 1},
        {"beyond the guard band", -3e6f, 6.5f, 30.5f, 25.5f, 0, 0, 1, 1},
    };
    constexpr int kW = 48, kH = 40;
    Random random{77};
    std::vector<uint32_t> texels(8 * 8);
    for (uint32_t& t : texels) t = random.Next();
    const TextureView view{texels.data(), 8, 8, 8};
    PipelineState state;
    StageSetup& stage = state.stages[0];
    stage.colorOp = stage.alphaOp = Op::Modulate;
    stage.colorArg1 = stage.alphaArg1 = Arg::Texture;
    stage.colorArg2 = stage.alphaArg2 = Arg::Diffuse;
    stage.texture = &view;
    state.blendEnable = true;
    state.srcFactor = Factor::SrcAlpha;
    state.dstFactor = Factor::InvSrcAlpha;
    std::vector<uint32_t> background(size_t(kW) * kH);
    for (uint32_t& p : background) p = random.Next();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t color = random.Next() | 0x80000000u;
        auto vertex = [&](float x, float y, float u, float v)
        { return TLVertex{x, y, 0, 1, color, 0, u, v}; };
        const TLVertex a = vertex(c.x0, c.y0, c.u0, c.v0), b = vertex(c.x1, c.y0, c.u1, c.v0),
                       d = vertex(c.x0, c.y1, c.u0, c.v1), e = vertex(c.x1, c.y1, c.u1, c.v1);
        const TLVertex rendererOrder[6] = {a, b, d, d, b, e};
        const TLVertex swapped[6] = {d, b, e, a, b, d};
        std::vector<uint32_t> expected = background, actual = background;
        DrawTriangleList(Target{expected.data(), kW, kH, kW, true}, state, swapped, 6);
        DrawTriangleList(Target{actual.data(), kW, kH, kW, true}, state, rendererOrder, 6);
        EXPECT_EQ(actual, expected);
    }
}

} // namespace
