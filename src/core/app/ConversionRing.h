// Short-lived text conversions into eight rotating static buffers of 512 characters: a result stays
// valid until seven further calls of the same function.
#pragma once

namespace ko::core
{

const char16_t* AnsiToWideRing(const char* text);
// Null for a null argument.
const char* WideToAnsiRing(const char16_t* text);

} // namespace ko::core
