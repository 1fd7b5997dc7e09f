/*
 * Tests the rasterizer's pixel arithmetic: rounding division by 255, per-channel modulate and
 * bilinear filtering. The row kernels are then checked against those per-pixel functions:
 * BlendRow, ModulateRow, BilinearRow, SampleStepRow and SampleStepBlendRow must give exactly the
 * same bytes. Inputs come from small seeded generators, so every run sees the same values. Forced
 * opaque and clear pixels reach the kernels' shortcuts, short lengths reach their tails, and
 * marker values one past each row catch stray writes. StepSampleRule restates the span sampling
 * rule in scalar form as the reference.
 */
#include "platform/d3d9/PixelMath.h"
#include "platform/d3d9/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace ko::platform::raster;

TEST(PixelMath, Div255RoundsToNearestOverTheWholeBlendRange)
{
    // 2*255*255 is the largest sum of two 8-bit products, as in a blend of two weighted terms. 255
    // is odd, so no x lies exactly halfway. For example, x = 383 gives 1.502, which rounds to 2.
    for (uint32_t x = 0; x <= 2 * 255 * 255; ++x)
        ASSERT_EQ(Div255Round(x), uint32_t(std::floor(x / 255.0 + 0.5))) << x;
}

TEST(PixelMath, ModulateByWhiteAndBlackIsExact)
{
    for (uint32_t c : {0x00000000u, 0x80402010u, 0xFFFFFFFFu, 0x7F01FE80u})
    {
        EXPECT_EQ(Modulate(c, 0xFFFFFFFFu), c);
        EXPECT_EQ(Modulate(c, 0u), 0u);
    }
    EXPECT_EQ(Modulate(0x80808080u, 0x80808080u), 0x40404040u); // 128 * 128 / 255 = 64.25
}

TEST(PixelMath, BilinearWeightsAtTexelCentresAndHalfWay)
{
    const uint32_t a = 0xFF000000u, b = 0xFFFFFFFFu;
    // With both weights zero the sample is exactly the first texel.
    EXPECT_EQ(Bilinear(a, b, a, b, 0, 0), a);
    EXPECT_EQ(Bilinear(a, b, a, b, 128, 0), 0xFF808080u);   // 127.5 rounds up
    EXPECT_EQ(Bilinear(a, b, b, b, 128, 128), 0xFFBFBFBFu); // 3/4 of 255 = 191.25
}

// The vectorised row kernels must give the bytes of the per-pixel rule for every input.
TEST(PixelMath, RowKernelsMatchThePerPixelRule)
{
    // 1027 leaves a remainder of 3 for any power-of-two group size up to 1024, so every kernel
    // ends with a partial group.
    std::vector<uint32_t> src(1027), dst(1027);
    uint32_t state = 99;
    auto next = [&]
    {
        // A linear congruential step followed by xor shifts, from a fixed seed, so the pixels are
        // the same on every run.
        state = state * 214013u + 2531011u;
        return state ^ (state << 13) ^ (state >> 7);
    };
    for (size_t i = 0; i < src.size(); ++i)
    {
        src[i] = next();
        dst[i] = next();
        if (i % 7 == 0) src[i] |= 0xFF000000u;  // opaque runs take the copy shortcut
        if (i % 11 == 0) src[i] &= 0x00FFFFFFu; // clear ones the skip shortcut
    }
    // The first 64 pixels are all opaque and the next 64 all clear, so whole runs of each kind
    // occur, not only the scattered ones.
    for (size_t i = 0; i < 64; ++i) src[i] |= 0xFF000000u;
    for (size_t i = 64; i < 128; ++i) src[i] &= 0x00FFFFFFu;

    struct Case
    {
        Factor s, d;
    } cases[] = {{Factor::One, Factor::Zero},
                 {Factor::SrcAlpha, Factor::InvSrcAlpha},
                 {Factor::SrcAlpha, Factor::One},
                 {Factor::DestAlpha, Factor::InvDestAlpha}};
    for (const Case& c : cases)
        for (bool hasAlpha : {false, true})
        {
            PipelineState state;
            state.blendEnable = true;
            state.srcFactor = c.s;
            state.dstFactor = c.d;
            std::vector<uint32_t> expected = dst, actual = dst;
            // Without target alpha every destination pixel gets alpha 255 first; actual ends as a
            // full copy of expected.
            if (!hasAlpha)
                for (auto& p : expected) p |= 0xFF000000u, actual = expected;
            for (size_t i = 0; i < src.size(); ++i)
                expected[i] = BlendPixel(src[i], expected[i], c.s, c.d, hasAlpha);
            // ClassifyBlend picks the kind from the state, and BlendRow must then give
            // BlendPixel's result for every pixel.
            BlendRow(actual.data(), src.data(), int(src.size()), ClassifyBlend(state), state, hasAlpha);
            ASSERT_EQ(actual, expected) << "factors " << int(c.s) << "," << int(c.d) << " alpha " << hasAlpha;
        }

    std::vector<uint32_t> modulated(src.size());
    // Each channel of the colour is different, and one of them is 255, which Modulate leaves
    // exact.
    ModulateRow(modulated.data(), src.data(), int(src.size()), 0x80C0FF40u);
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(modulated[i], Modulate(src[i], 0x80C0FF40u));
}

// Triangle spans are often a few pixels long: every short length and last group of 1-3 pixels, without
// touching the pixel after the row.
TEST(PixelMath, RowKernelsTakeShortRowsExactly)
{
    uint32_t state = 5;
    auto next = [&]
    {
        state = state * 214013u + 2531011u;
        return state ^ (state << 13) ^ (state >> 7);
    };
    const std::pair<Factor, Factor> factors[] = {{Factor::One, Factor::Zero},
                                                 {Factor::SrcAlpha, Factor::InvSrcAlpha},
                                                 {Factor::SrcAlpha, Factor::One}};
    for (int count = 1; count <= 11; ++count)
        for (const auto& [sf, df] : factors)
            for (bool hasAlpha : {false, true})
            {
                // dst is one longer than the span. The whole-vector compare therefore also checks
                // that the pixel after the span keeps its value.
                std::vector<uint32_t> src(static_cast<size_t>(count)), dst(static_cast<size_t>(count) + 1);
                for (uint32_t& p : src) p = next();
                for (uint32_t& p : dst) p = next() | (hasAlpha ? 0u : 0xFF000000u);
                // With two or more pixels, the first is made opaque and the second clear.
                if (count > 1) src[0] |= 0xFF000000u, src[1] &= 0x00FFFFFFu;
                PipelineState blend;
                blend.blendEnable = true;
                blend.srcFactor = sf;
                blend.dstFactor = df;
                std::vector<uint32_t> expected = dst, actual = dst;
                for (int i = 0; i < count; ++i) expected[i] = BlendPixel(src[i], dst[i], sf, df, hasAlpha);
                BlendRow(actual.data(), src.data(), count, ClassifyBlend(blend), blend, hasAlpha);
                ASSERT_EQ(actual, expected) << count << " factors " << int(sf) << "," << int(df);

                // The marker in the slot after the row shows whether ModulateRow writes past
                // count.
                std::vector<uint32_t> modulated(size_t(count) + 1, 0x12345678u);
                ModulateRow(modulated.data(), src.data(), count, 0x80C0FF40u);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(modulated[i], Modulate(src[i], 0x80C0FF40u)) << count;
                ASSERT_EQ(modulated[size_t(count)], 0x12345678u) << count;
            }
}

TEST(PixelMath, BilinearRowMatchesTheSingleSampleRule)
{
    uint32_t state = 7;
    auto next = [&]
    {
        state = state * 214013u + 2531011u;
        return state ^ (state << 11) ^ (state >> 9);
    };
    std::vector<uint32_t> top(64), bottom(64);
    for (size_t i = 0; i < top.size(); ++i)
    {
        top[i] = next();
        bottom[i] = next();
    }
    // All-255 texels at column 0 give the largest weighted sums. Pixel 0 samples that column for
    // both of its texels.
    top[0] = bottom[0] = 0xFFFFFFFFu; // the largest sums
    const int n = 101;
    std::vector<int32_t> x0(n), x1(n);
    std::vector<uint8_t> fx(n);
    for (int i = 0; i < n; ++i)
    {
        x0[i] = int32_t(next() % 64);
        x1[i] = int32_t(next() % 64);
        // Pixels 0 to 3 take fx 0, 255, 0 and 255, the two ends of the weight range. The other
        // pixels take random weights.
        fx[i] = uint8_t(i < 4 ? (i % 2) * 255 : next());
    }
    x0[0] = x1[0] = 0;
    // fy covers both ends of the range, the middle, and an uneven value.
    for (uint32_t fy : {0u, 1u, 128u, 255u, 77u})
    {
        std::vector<uint32_t> out(n);
        BilinearRow(out.data(), top.data(), bottom.data(), x0.data(), x1.data(), fx.data(), fy, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(out[i], Bilinear(top[x0[i]], top[x1[i]], bottom[x0[i]], bottom[x1[i]], fx[i], fy))
                << i << " " << fy;
    }
}

namespace
{
// The per-pixel rule of a triangle span's texture samples: positions step in 1/65536 texel, round to
// 1/256 texel (point sampling then moves to the nearest texel), edge texels repeat, then MODULATE.
uint32_t StepSampleRule(const std::vector<uint32_t>& texels, int w, int h, int pitch, bool linear, int64_t s,
                        int64_t t, uint32_t color)
{
    // Adding 128 before the shift rounds from 1/65536 texel to the nearest 1/256 texel. For
    // example, s = 131272 gives 131400 >> 8 = 513: texel 2 with a fraction of 1/256.
    int64_t s256 = (s + 128) >> 8, t256 = (t + 128) >> 8;
    if (!linear)
    {
        // Point sampling rounds to a whole texel with fraction 0, so Bilinear returns texel x0,y0
        // alone. For example, s256 = 513 gives (641 >> 8) * 256 = 512.
        s256 = ((s256 + 128) >> 8) * 256;
        t256 = ((t256 + 128) >> 8) * 256;
    }
    // Indices outside the texture repeat the edge texel. The shift floors negative positions, so
    // s256 = -1 gives ix = -1, which is clamped to 0.
    auto clamp = [](int64_t i, int size) { return i < 0 ? 0 : i >= size ? size - 1 : i; };
    const int64_t ix = s256 >> 8, iy = t256 >> 8;
    const int64_t x0 = clamp(ix, w), x1 = clamp(ix + 1, w), y0 = clamp(iy, h), y1 = clamp(iy + 1, h);
    // Rows step by pitch, so the columns from w up to pitch - 1 are never read.
    auto at = [&](int64_t x, int64_t y) { return texels[size_t(y * pitch + x)]; };
    return Modulate(
        Bilinear(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1), uint32_t(s256 & 255), uint32_t(t256 & 255)),
        color);
}
} // namespace

TEST(PixelMath, SampleStepRowMatchesThePerPixelRule)
{
    uint32_t state = 99;
    auto next = [&]
    {
        state = state * 214013u + 2531011u;
        return state ^ (state << 11) ^ (state >> 9);
    };
    struct Shape
    {
        int w, h, pitch;
    };
    // Square, odd, the smallest the kernel takes, a pitch wider than the row.
    const Shape shapes[] = {{32, 32, 32}, {13, 7, 13}, {2, 2, 2}, {5, 9, 8}};
    // Counts the spans the kernel accepted, so the test fails if none was taken.
    int taken = 0;
    for (const Shape& shape : shapes)
    {
        std::vector<uint32_t> texels(size_t(shape.pitch) * shape.h);
        for (uint32_t& texel : texels) texel = next();
        texels[0] = 0xFFFFFFFFu; // the largest sums
        TextureView view{texels.data(), shape.w, shape.h, shape.pitch};
        for (int round = 0; round < 400; ++round)
        {
            // Starts from two texture sizes before to two after, steps up to a few texels a pixel either
            // way, so spans cross the clamped edges; some steps are exact texels or zero.
            const int64_t span = int64_t(65536) * (shape.w + shape.h);
            // The start runs from -2*span up to 3*span - 1, in 1/65536 texel. For a 32x32 texture,
            // span is 64 texels.
            auto position = [&] { return int64_t(next() % uint32_t(5 * span)) - 2 * span; };
            auto step = [&]
            {
                switch (next() % 4)
                {
                case 0:
                    return int64_t(0);
                case 1:
                    // Whole-texel steps from -2 to 2 texels.
                    return (int64_t(next() % 5) - 2) * 65536;
                default:
                    // Steps from -3 texels up to just under 3 texels.
                    return int64_t(next() % (6 * 65536)) - 3 * 65536;
                }
            };
            int64_t s = position(), t = position(), ds = step(), dt = step();
            // Every fifth round: s starts between 0.5 and 1.5 texels, t between 0.5 texel and h -
            // 1 texels, ds stays under 1/8 texel, and dt is zero.
            if (round % 5 == 0)
            {
                // Whole spans inside the texture, where no pixel needs a clamp.
                s = 32768 + int64_t(next() % 65536);
                t = 32768 + int64_t(next() % uint32_t(65536 * (shape.h - 1) - 32768));
                ds = int64_t(next() % 8192);
                dt = 0;
            }
            // Two rounds in three filter linearly and one point-samples. Every fourth round uses
            // white, so the modulate leaves the sample unchanged.
            const bool linear = round % 3 != 0;
            const uint32_t color = round % 4 == 0 ? 0xFFFFFFFFu : next();
            const int count = int(1 + next() % 40);
            std::vector<uint32_t> out(size_t(count) + 1, 0x12345678u);
            // Every span built here must be taken, so a false return fails the test.
            ASSERT_TRUE(SampleStepRow(out.data(), view, linear, s, t, ds, dt, count, color));
            ++taken;
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(out[i], StepSampleRule(texels, shape.w, shape.h, shape.pitch, linear, s + i * ds,
                                                 t + i * dt, color))
                    << shape.w << "x" << shape.h << " round " << round << " pixel " << i;
            EXPECT_EQ(out[count], 0x12345678u) << "written past the span";

            // Blended into a target row: as the samples through BlendRow, over clear, opaque and mixed alpha.
            const BlendKind kinds[] = {BlendKind::Replace, BlendKind::Normal, BlendKind::Additive};
            const BlendKind kind = kinds[next() % 3];
            PipelineState blendState;
            blendState.blendEnable = true;
            // Replace maps to One/Zero, Normal to SrcAlpha/InvSrcAlpha, and Additive to
            // SrcAlpha/One. The expected row is BlendRow over the samples already checked in out,
            // so the fused call must equal sampling followed by blending.
            blendState.srcFactor = kind == BlendKind::Replace ? Factor::One : Factor::SrcAlpha;
            blendState.dstFactor = kind == BlendKind::Normal     ? Factor::InvSrcAlpha
                                   : kind == BlendKind::Additive ? Factor::One
                                                                 : Factor::Zero;
            const bool hasAlpha = next() % 2 == 0;
            std::vector<uint32_t> target(size_t(count) + 1), expected;
            // A target without alpha holds alpha 255 (the device's clears and writes keep it so); the
            // kernels' shortcuts group pixels differently and rely on it.
            for (uint32_t& px : target) px = next() | (hasAlpha ? 0u : 0xFF000000u);
            expected = target;
            BlendRow(expected.data(), out.data(), count, kind, blendState, hasAlpha);
            ASSERT_TRUE(
                SampleStepBlendRow(target.data(), view, linear, s, t, ds, dt, count, color, kind, hasAlpha));
            // The loop runs through count inclusive, so the pixel after the span must also match.
            for (int i = 0; i <= count; ++i)
                ASSERT_EQ(target[i], expected[i])
                    << "blend " << int(kind) << " round " << round << " pixel " << i;
        }
    }
    EXPECT_GT(taken, 0);

    // What it does not take, it leaves to the caller untouched.
    std::vector<uint32_t> one(9, 0xFF00FF00u);
    TextureView thin{one.data(), 1, 9, 1};
    uint32_t out = 0x12345678u;
    // Four inputs are refused: a texture one texel wide, a start at 2^31 (32768 texels), a step of
    // 2^26 (1024 texels a pixel) over 20 pixels, and the Generic blend kind.
    EXPECT_FALSE(SampleStepRow(&out, thin, true, 0, 0, 65536, 0, 1, 0xFFFFFFFFu));
    TextureView square{one.data(), 3, 3, 3};
    EXPECT_FALSE(SampleStepRow(&out, square, true, int64_t(1) << 31, 0, 0, 0, 1, 0xFFFFFFFFu));
    EXPECT_FALSE(SampleStepRow(&out, square, true, 0, 0, int64_t(1) << 26, 0, 20, 0xFFFFFFFFu));
    EXPECT_FALSE(
        SampleStepBlendRow(&out, square, true, 0, 0, 0, 0, 1, 0xFFFFFFFFu, BlendKind::Generic, true));
    // The marker is still in place, so none of the four refused calls wrote to out.
    EXPECT_EQ(out, 0x12345678u);
}
