/*
 * Formats a UTF-16 format string against a typed argument list: FormatTyped copies literal runs,
 * parses each '%' specification into a Spec, takes the next argument and hands it to FormatText,
 * FormatInt or CodePoint, with Pad applying the width. All output goes through Output, which stops
 * at MaxTypedFormatUnits without ending on a high surrogate and ends the loop once full. ReadCount
 * clamps widths and precisions so no size computed from them overflows.
 */
#include "core/text/TypedFormat.h"

#include <algorithm>
#include <string_view>

namespace ko
{
namespace
{

struct Spec
{
    // Flags as read from the format; half is set when the last length letter is 'h'.
    bool left = false, plus = false, space = false, alt = false, zero = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
    bool half = false;
};

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Appends with the limit of MaxTypedFormatUnits; false once the output is full.
class Output
{
public:
    bool Put(const std::u16string& part)
    {
        // m_Text never passes the limit, so this cannot underflow.
        const std::size_t room = MaxTypedFormatUnits - m_Text.size();
        if (part.size() <= room)
        {
            m_Text += part;
            return true;
        }
        // With 2 units of room, a part "abc" adds "ab"; if that "b" were a high surrogate it is
        // dropped too.
        m_Text.append(part, 0, room);
        // The cut may fall inside a pair whose halves came from two parts.
        if (!m_Text.empty() && IsHighSurrogate(m_Text.back())) m_Text.pop_back();
        m_Full = true;
        return false;
    }
    bool Put(char16_t c) { return Put(std::u16string(1, c)); }
    bool Full() const { return m_Full; }
    std::u16string Take() { return std::move(m_Text); }

private:
    std::u16string m_Text;
    bool m_Full = false;
};

std::u16string Pad(const std::u16string& body, const Spec& spec, std::size_t prefixLength, char16_t fill)
{
    // Width only widens: a body as long as the width or longer passes through.
    if (body.size() >= spec.width) return body;
    const std::size_t n = spec.width - body.size();
    if (spec.left) return body + std::u16string(n, u' ');
    if (fill == u'0')
        return body.substr(0, prefixLength) + std::u16string(n, u'0') + body.substr(prefixLength);
    return std::u16string(n, u' ') + body;
}

std::u16string Digits(uint32_t value, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    do
    {
        // Least significant digit first, each inserted at the front: 255 in base 16 gives "f",
        // then "ff".
        out.insert(out.begin(), static_cast<char16_t>(digits[value % base]));
        value /= base;
    } while (value);
    return out;
}

std::u16string FormatInt(int32_t value, char16_t conversion, const Spec& spec)
{
    std::u16string prefix, digits;
    if (conversion == u'd' || conversion == u'i')
    {
        // h keeps the low 16 bits as signed: 0x18000 becomes -32768.
        const int64_t v = spec.half ? static_cast<int16_t>(value) : value;
        // Negated in 64 bits, so INT32_MIN gives a magnitude of 2147483648, which still fits
        // uint32_t.
        const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
        digits = Digits(magnitude, 10, false);
        if (v < 0)
            prefix = u"-";
        else if (spec.plus)
            prefix = u"+";
        else if (spec.space)
            prefix = u" ";
    }
    else
    {
        const uint32_t v = spec.half ? static_cast<uint16_t>(value) : static_cast<uint32_t>(value);
        const unsigned base = conversion == u'o' ? 8 : conversion == u'u' ? 10 : 16;
        digits = Digits(v, base, conversion == u'X');
        // '#' with octal adds a leading 0 only when none is there, so 0 stays "0".
        if (spec.alt && conversion == u'o' && digits[0] != u'0') digits.insert(digits.begin(), u'0');
        // The hex prefix is left off for zero.
        if (spec.alt && base == 16 && v != 0) prefix = conversion == u'X' ? u"0X" : u"0x";
    }
    if (spec.hasPrecision)
    {
        // A precision of 0 writes no digits for the value 0, as printf does.
        if (spec.precision == 0 && digits == u"0") digits.clear();
        if (digits.size() < spec.precision) digits.insert(0, spec.precision - digits.size(), u'0');
    }
    // Zero fill applies only without '-' and without a precision, as in printf.
    const char16_t fill = spec.zero && !spec.left && !spec.hasPrecision ? u'0' : u' ';
    return Pad(prefix + digits, spec, prefix.size(), fill);
}

std::u16string CodePoint(int32_t value)
{
    const uint32_t c = static_cast<uint32_t>(value);
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    if (c <= 0x10FFFF)
    {
        const uint32_t v = c - 0x10000;
        // 0x1F600 gives v = 0xF600, so the pair is 0xD83D then 0xDE00.
        return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    }
    // Past 0x10FFFF, which includes any negative number, U+FFFD is written.
    return std::u16string(1, u'\xFFFD');
}

std::u16string FormatText(const std::u16string& text, const Spec& spec)
{
    std::u16string body = text;
    if (spec.hasPrecision && body.size() > spec.precision)
    {
        std::size_t n = spec.precision;
        // A cut that would keep a lone high surrogate keeps one unit less: precision 3 on "ab"
        // followed by a pair gives "ab".
        if (n > 0 && IsHighSurrogate(body[n - 1])) --n;
        body.resize(n);
    }
    return Pad(body, spec, 0, u' ');
}

// Reads a decimal count, stopping before it would pass the output's limit.
std::size_t ReadCount(const std::u16string& format, std::size_t& at)
{
    std::size_t n = 0;
    while (at < format.size() && format[at] >= u'0' && format[at] <= u'9')
    {
        // Clamped one past the limit: such a width still asks for more than the output can hold,
        // and n * 10 stays far from overflow.
        n = std::min<std::size_t>(n * 10 + (format[at] - u'0'), MaxTypedFormatUnits + 1);
        ++at;
    }
    return n;
}

} // namespace

std::u16string FormatTyped(const std::u16string& format, const std::vector<FormatArg>& args)
{
    Output out;
    std::size_t next = 0;
    std::size_t at = 0;
    while (at < format.size() && !out.Full())
    {
        const char16_t c = format[at];
        if (c != u'%')
        {
            // A run of literal text up to the next '%' goes in one piece.
            const std::size_t end = std::min(format.find(u'%', at), format.size());
            out.Put(format.substr(at, end - at));
            at = end;
            continue;
        }
        const std::size_t start = at++;
        if (at < format.size() && format[at] == u'%')
        {
            out.Put(u'%');
            ++at;
            continue;
        }
        Spec spec;
        for (; at < format.size(); ++at)
        {
            const char16_t f = format[at];
            if (f == u'-')
                spec.left = true;
            else if (f == u'+')
                spec.plus = true;
            else if (f == u' ')
                spec.space = true;
            else if (f == u'#')
                spec.alt = true;
            else if (f == u'0')
                spec.zero = true;
            else
                break;
        }
        spec.width = ReadCount(format, at);
        if (at < format.size() && format[at] == u'.')
        {
            ++at;
            spec.hasPrecision = true;
            spec.precision = ReadCount(format, at);
        }
        while (at < format.size() && (format[at] == u'h' || format[at] == u'l'))
            spec.half = format[at++] == u'h';
        if (at >= format.size())
        {
            // A specification cut off by the end of the format is written as it stands.
            out.Put(format.substr(start));
            break;
        }
        const char16_t conversion = format[at++];
        const std::u16string asWritten = format.substr(start, at - start);
        // %n is dropped without taking an argument.
        if (conversion == u'n') continue;
        const bool isText = conversion == u's' || conversion == u'S';
        const bool isInt = std::u16string_view(u"diuoxXc").find(conversion) != std::u16string_view::npos;
        if (!isText && !isInt)
        {
            // An unknown conversion is written back without taking an argument.
            out.Put(asWritten);
            continue;
        }
        const FormatArg* arg = next < args.size() ? &args[next++] : nullptr;
        // The argument has been taken even when its kind does not match, so later conversions stay
        // paired with the arguments after it.
        if (!arg || (isText ? arg->kind != FormatArg::Text : arg->kind != FormatArg::Int))
        {
            out.Put(asWritten);
            continue;
        }
        if (isText)
            out.Put(FormatText(*arg->text, spec));
        else if (conversion == u'c')
            out.Put(Pad(CodePoint(arg->number), spec, 0, u' '));
        else
            out.Put(FormatInt(arg->number, conversion, spec));
    }
    return out.Take();
}

} // namespace ko
