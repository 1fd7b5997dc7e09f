/*
 * Converts between UTF-8 and UTF-16 and never fails: malformed input in either direction becomes
 * U+FFFD, so every input gives some output. Both directions decode to a code point and re-encode
 * it through the two Append helpers. Utf16ToUtf8Cut adds a byte limit that never splits a
 * sequence.
 */
#include "platform/win32/Utf16.h"

namespace ko
{
namespace platform
{

namespace
{
const char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c)
{
    // Example: U+1F600 leaves 0xF600 after the subtraction, which gives 0xD83D and then 0xDE00.
    if (c >= 0x10000)
    {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    else
    {
        out.push_back(static_cast<char16_t>(c));
    }
}

void AppendUtf8(std::string& out, char32_t c)
{
    // The byte count follows the value: below 0x80 one byte, below 0x800 two, below 0x10000 three,
    // otherwise four.
    if (c < 0x80)
    {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
} // namespace

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        // The lead byte picks the length. A stray continuation byte, or a lead of 0xF8 or above,
        // becomes one replacement each.
        if ((b & 0xE0) == 0xC0)
        {
            extra = 1;
            c = b & 0x1F;
            min = 0x80;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            extra = 2;
            c = b & 0x0F;
            min = 0x800;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            extra = 3;
            c = b & 0x07;
            min = 0x10000;
        }
        else
        {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra); ++j)
        {
            if (i + j >= n || (static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) break;
            c = (c << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        // Example: E2 82 41 breaks at j = 2, so one U+FFFD is written and 'A' is read next.
        if (j <= static_cast<size_t>(extra))
        {
            // Truncated sequence: one replacement, resume at the byte that broke it.
            AppendUtf16(out, kReplacement);
            i += j;
            continue;
        }
        i += j;
        // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it is replaced.
        // Surrogate values and values above 0x10FFFF are replaced too.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        AppendUtf16(out, c);
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one is combined; any other surrogate
        // unit becomes U+FFFD, which is three bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf16ToUtf8Cut(const std::u16string& text, std::size_t maxBytes)
{
    // Each UTF-16 unit makes at least one byte, so units beyond maxBytes could never fit and are
    // dropped before converting.
    std::string out = Utf16ToUtf8(text.size() > maxBytes ? text.substr(0, maxBytes) : text);
    if (out.size() <= maxBytes) return out;
    // Example: "ab€" is 61 62 E2 82 AC. With maxBytes 3, out[3] is a continuation byte, so end
    // backs up to 2 and the result is "ab".
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    out.resize(end);
    return out;
}

} // namespace platform
} // namespace ko
