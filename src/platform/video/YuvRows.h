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
int RowsSse2(const Rows& rows);
int RowsAvx2(const Rows& rows);
int RowsAvx512(const Rows& rows);

} // namespace ko::platform::yuv
