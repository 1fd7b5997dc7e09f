// Every row kernel of both tables (SSE2 and, where the CPU has it, AVX2) against the per-pixel rules of
// PixelMath.h: all (alpha, source, destination) combinations, and random rows of every tail length.
#include "platform/d3d9/PixelMath.h"
#include "platform/d3d9/RasterKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ko::platform::raster;

namespace
{

std::vector<const RowKernels*> Tables()
{
    std::vector<const RowKernels*> tables = {&FallbackKernels()};
    if (const RowKernels* avx2 = Avx2Kernels()) tables.push_back(avx2);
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
            std::vector<int16_t> sums(4 * 48 + 8, int16_t(0x5A5A));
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
        }
}

INSTANTIATE_TEST_SUITE_P(Tables, RowKernelsTest, testing::ValuesIn(Tables()),
                         [](const testing::TestParamInfo<const RowKernels*>& info)
                         { return std::string(info.param->name); });

TEST(RowKernelChoice, TheFallbackCanBeForcedAndReleased)
{
    const bool wasForced = &Kernels() == &FallbackKernels();
    ForceFallbackKernels(true);
    EXPECT_EQ(&Kernels(), &FallbackKernels());
    ForceFallbackKernels(false);
    const RowKernels* best = Avx2Kernels() ? Avx2Kernels() : &FallbackKernels();
    EXPECT_EQ(&Kernels(), best);
    ForceFallbackKernels(wasForced); // as the run was started (KO_RASTER_FALLBACK)
}

} // namespace
