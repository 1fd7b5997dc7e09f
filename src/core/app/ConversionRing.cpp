/*
 * Converts text between narrow and UTF-16 form into rotating static buffers, so a caller gets a
 * pointer it does not own or free. Each result holds at most 511 code units plus a terminator, cut
 * back to a whole character.
 */
#include "core/app/ConversionRing.h"

#include "core/text/String.h"

namespace ko::core
{
namespace
{
constexpr int kBuffers = 8;
constexpr std::size_t kChars = 512;

// Cuts at a whole character so the result is never a broken sequence.
template <typename T> void CopyCut(T* out, const std::basic_string<T>& text)
{
    // One unit is kept for the terminator: a 600-unit text is first cut to 511 units.
    std::size_t n = text.size() < kChars - 1 ? text.size() : kChars - 1;
    // With a cut at 511 inside a three-byte character at bytes 510..512, byte 511 is a
    // continuation byte (10xxxxxx), so n drops to 510 and the whole character is left out. In
    // UTF-16 a low surrogate at the cut takes its high surrogate out too.
    if constexpr (sizeof(T) == 1)
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    else if (n > 0 && n < text.size() && text[n] >= 0xDC00 && text[n] <= 0xDFFF)
        --n;
    std::copy(text.begin(), text.begin() + n, out);
    out[n] = 0;
}
} // namespace

const char16_t* AnsiToWideRing(const char* text)
{
    static char16_t buffers[kBuffers][kChars];
    static int next = 0;
    char16_t* out = buffers[next];
    // After buffers[7] comes buffers[0], which overwrites the oldest result.
    next = (next + 1) % kBuffers;
    // A null argument converts as an empty string and still takes a buffer.
    CopyCut(out, AnsiToWide(text ? std::string(text) : std::string()));
    return out;
}

const char* WideToAnsiRing(const char16_t* text)
{
    // Returns before taking a buffer, so the rotation does not advance.
    if (!text) return nullptr;
    static char buffers[kBuffers][kChars];
    static int next = 0;
    char* out = buffers[next];
    next = (next + 1) % kBuffers;
    CopyCut(out, WideToAnsi(text));
    return out;
}

} // namespace ko::core
