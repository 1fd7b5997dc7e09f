// Inside the YUV conversion: the coefficients in exact thousandths and the SIMD row kernels.
#pragma once

#include <cstdint>

namespace ko::platform::yuv
{

// Each table entry is trunc((v - offset) x thousandths / 1000): the coefficients 8192 x c + 0.5 are
// exact decimals with three places.
struct Coefficient
{
    int32_t thousandths;
    int32_t offset;
};
constexpr Coefficient kLuma{9535988, 16};
constexpr Coefficient kCrRed{13074932, 128};
constexpr Coefficient kCrGreen{6660596, 128};
constexpr Coefficient kCbGreen{3203572, 128};
constexpr Coefficient kCbBlue{16531956, 128};

// The kernels work in 32-bit lanes without tables: with k = 1000 I + 4 r, an entry is
// I n + floor((r n + 250 B) / 250) - B + [n < 0]; the division is a multiply by kDivide and a shift
// by 24, exact over the sums that occur (checked against the tables on every input by the tests).
constexpr uint32_t kDivide = 67109;
constexpr int32_t kLumaBias = 16;
constexpr int32_t kChromaBias = 123;
// Alpha 0..255 from luma: ((min(max(v, 16), 235) - 16) x kAlphaScale) >> 24.
constexpr uint32_t kAlphaScale = 19535295;

struct Rows
{
    const uint8_t* y0;
    const uint8_t* y1; // null: one row
    const uint8_t* cb;
    const uint8_t* cr;
    const uint8_t* a0; // null: alpha 255
    const uint8_t* a1;
    uint32_t* out0;
    uint32_t* out1;
    int width;
};

// Each converts the leading pixels of the rows, a multiple of its step, and returns how many.
int RowsAvx2(const Rows& rows);
int RowsAvx512(const Rows& rows);

} // namespace ko::platform::yuv
