// UTF-8 <-> UTF-16 for the window layer (titles, clipboard, typed characters). Invalid input becomes
// U+FFFD, so text from the system never breaks the conversion.
#pragma once

#include <string>

namespace ko
{
namespace platform
{

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
// The text as UTF-8 in at most maxBytes bytes, cut before the first character that does not fit.
std::string Utf16ToUtf8Cut(const std::u16string& text, std::size_t maxBytes);

} // namespace platform
} // namespace ko
