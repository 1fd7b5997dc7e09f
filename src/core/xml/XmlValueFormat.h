// Value-to-text helpers for XML attributes. Each returns a shared buffer that the next call of any of
// them overwrites, so callers write the text before formatting the next value.
#pragma once

#include "core/math/Color.h"
#include "core/math/Vector.h"

namespace ko::misc
{

// 0 decimals for a whole number, else 3.
int FloatPrecision(float x);

const char* FormatFloat(float value);
const char* FormatInt(int value);
const char* FormatBool(bool value);
// "x y", each number with its own precision.
const char* FormatVector(const Vector<float>& value);
// The packed 0xAARRGGBB value as a signed decimal, so opaque white is "-1".
const char* FormatColor(const ko::graphics::Color& value);

} // namespace ko::misc
