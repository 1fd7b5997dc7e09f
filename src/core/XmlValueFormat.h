// Value-to-text helpers for XML attributes. Each returns a shared buffer that the next call of any of
// them overwrites, so callers write the text before formatting the next value.
#pragma once

namespace ko::misc
{

// 0 decimals for a whole number, else 3.
int FloatPrecision(float x);

const char* FormatFloat(float value);
const char* FormatInt(int value);
const char* FormatBool(bool value);

} // namespace ko::misc
