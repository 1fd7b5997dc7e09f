// The check every binary cache runs on a String stored in its bytes before trusting it.
#pragma once

#include "core/text/String.h"

#include <cstdint>
#include <cstring>

namespace ko
{
namespace core
{

// A stored String<char, N>: the text ends inside its field at its length, holds no earlier terminator,
// and its hash is either not computed or the text's own (a lookup compares hashes first).
template <unsigned N> bool IsWellFormedCacheString(const String<char, N>& s)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&s);
    uint16_t length;
    std::memcpy(&length, raw, 2);
    if (length >= N) return false;
    const char* text = reinterpret_cast<const char*>(raw + 8);
    if (text[length] != 0 || std::memchr(text, 0, length)) return false;
    return s.StoredHash() == 0 || s.StoredHash() == ko::detail::HashText(text, length);
}

} // namespace core
} // namespace ko
