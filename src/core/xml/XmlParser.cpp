#include "core/xml/XmlParser.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ko::misc
{
namespace
{

struct NameChars
{
    bool table[256] = {};
    NameChars()
    {
        for (int c = '0'; c <= '9'; ++c) table[c] = true;
        for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
        table[static_cast<unsigned char>('_')] = true;
    }
};

const NameChars kNameChars;

inline bool IsNameChar(char c)
{
    return kNameChars.table[static_cast<unsigned char>(c)];
}

// A reference digit read by position: anything that is not a hexadecimal digit still gives a value (the
// text was not a reference at all, as in an unescaped "Tom & Jerry"), so the document reads on.
int ReferenceDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return (static_cast<unsigned char>(c) - 'A' + 10) & 0xF;
}

inline bool StartsWith(const char* s, size_t remaining, const char* literal, size_t n)
{
    return remaining >= n && std::memcmp(s, literal, n) == 0;
}

// Decodes the entities of one slice into the work buffer.
void DecodeEntities(XmlSlice& slice, std::string& work)
{
    const char* s = slice.data;
    const size_t n = slice.size;
    work.clear();
    if (work.capacity() < std::max<size_t>(n, 128)) work.reserve(std::max<size_t>(n, 128));
    size_t i = 0;
    while (i < n)
    {
        const char* amp = static_cast<const char*>(std::memchr(s + i, '&', n - i));
        if (!amp)
        {
            work.append(s + i, n - i);
            break;
        }
        const size_t at = static_cast<size_t>(amp - s);
        work.append(s + i, at - i);
        const size_t rem = n - at;
        if (StartsWith(amp, rem, "&lt;", 4))
            work += '<', i = at + 4;
        else if (StartsWith(amp, rem, "&gt;", 4))
            work += '>', i = at + 4;
        else if (StartsWith(amp, rem, "&amp;", 5))
            work += '&', i = at + 5;
        else if (StartsWith(amp, rem, "&quot;", 6))
            work += '"', i = at + 6;
        else if (StartsWith(amp, rem, "&apos;", 6))
            work += '\'', i = at + 6;
        else if (rem < 4)
        {
            // A reference cut short by the end of its value or text before any digit: dropped. It ends
            // there, so one odd value never costs the rest of the document.
            i = n;
        }
        else
        {
            // Character reference read by position: "&#xH;" or "&#xHH;"; one cut short by the end of the
            // slice takes the digits that are there.
            const int first = ReferenceDigit(amp[3]);
            if (rem == 4)
            {
                work += static_cast<char>(first);
                i = n;
            }
            else if (amp[4] == ';')
            {
                work += static_cast<char>(first);
                i = at + 5;
            }
            else
            {
                work += static_cast<char>(first * 16 + ReferenceDigit(amp[4]));
                i = std::min(at + 6, n);
            }
        }
    }
    slice.data = work.c_str();
    slice.size = work.size();
}

inline size_t Utf8Step(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// The line (from 1) of a place in the buffer.
int LineOf(const char* buffer, const char* at)
{
    return 1 + static_cast<int>(std::count(buffer, at, '\n'));
}

// Past a markup declaration outside the root ("<!DOCTYPE ...>" with any internal subset in brackets, whose
// quoted texts may hold ">"), or null when the buffer ends first. q stands on the "!".
const char* SkipDeclaration(const char* q, const char* end)
{
    char quote = 0;
    int depth = 0;
    for (; q < end; ++q)
    {
        const char c = *q;
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[')
            ++depth;
        else if (c == ']')
            depth -= depth > 0;
        else if (c == '>' && depth == 0)
            return q + 1;
    }
    return nullptr;
}

// Past a processing instruction ("<?target data?>"), or null when the buffer ends first. q stands on the
// "?".
const char* SkipProcessingInstruction(const char* q, const char* end)
{
    const std::string_view rest(q + 1, static_cast<size_t>(end - q - 1));
    const size_t close = rest.find("?>");
    return close == std::string_view::npos ? nullptr : rest.data() + close + 2;
}

} // namespace

int ParseXml(const char* buffer, size_t length, void* context, XmlElementCallback onElementStart,
             XmlAttributeCallback onAttribute, XmlElementCallback onAttributesDone,
             XmlElementCallback onElementEnd, XmlTextCallback onText, XmlWalk* walk)
{
    XmlWalk ignored;
    if (!walk) walk = &ignored;
    *walk = XmlWalk();
    if (!buffer)
    {
        walk->stop = "no document";
        return 0;
    }
    const char* const end = buffer + length;
    const char* declEnd = static_cast<const char*>(std::memchr(buffer, '>', length));
    const auto stopAt = [&](const char* what, const char* at)
    {
        walk->stop = what;
        walk->line = LineOf(buffer, at);
    };
    if (!declEnd)
    {
        stopAt("no XML declaration", buffer);
        return 0;
    }
    const std::string_view declaration(buffer, static_cast<size_t>(declEnd - buffer) + 1);
    if (declaration.find("xml") == std::string_view::npos)
    {
        stopAt("no XML declaration", buffer);
        return 0;
    }
    const int utf8 = (declaration.find("utf-8") != std::string_view::npos ||
                      declaration.find("UTF-8") != std::string_view::npos)
                         ? 1
                         : 0;

    XmlRecord records[kXmlMaxLevels];
    std::string work;
    int level = 0;
    bool stopped = false;
    const char* p = declEnd + 1;

    while (p < end)
    {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!p) break;
        const char* q = p + 1;

        if (q < end && *q == '/')
        {
            const char* close = static_cast<const char*>(std::memchr(q, '>', static_cast<size_t>(end - q)));
            if (!close || level == 0)
            {
                stopAt(close ? "an end tag with no element open" : "an end tag cut short", p);
                return 0;
            }
            --level;
            XmlRecord& rec = records[level];
            if (q[1] != '>' && !rec.text.IsNull()) rec.text.size = static_cast<size_t>(p - rec.text.data);
            if (onText && !rec.text.IsNull())
            {
                if (std::memchr(rec.text.data, '&', rec.text.size)) DecodeEntities(rec.text, work);
                onText(context, records, level, utf8);
            }
            if (onElementEnd) onElementEnd(context, records, level);
            p = close + 1;
            continue;
        }

        const bool comment = StartsWith(q, static_cast<size_t>(end - q), "!--", 3);
        if (!comment && q < end && (*q == '?' || *q == '!'))
        {
            // Outside the root a document type declaration or a processing instruction holds nothing the
            // engine reads. Inside an element such markup would be read as elements, losing what
            // follows it: the walk stops there instead.
            const bool cdata = StartsWith(q, static_cast<size_t>(end - q), "![CDATA[", 8);
            if (level == 0 && !cdata)
            {
                const char* after = *q == '?' ? SkipProcessingInstruction(q, end) : SkipDeclaration(q, end);
                if (!after)
                {
                    stopAt(*q == '?' ? "a processing instruction cut short" : "a declaration cut short", p);
                    return 0;
                }
                p = after;
                continue;
            }
            stopAt(*q == '?' ? "a processing instruction"
                   : cdata   ? "a CDATA section"
                             : "a markup declaration",
                   p);
            stopped = true;
            break;
        }

        if (level > 0) records[level - 1].text = XmlSlice();

        if (comment)
        {
            const std::string_view rest(q + 3, static_cast<size_t>(end - q - 3));
            const size_t close = rest.find("-->");
            if (close == std::string_view::npos)
            {
                stopAt("a comment cut short", p);
                return 0;
            }
            p = rest.data() + close + 3;
            continue;
        }

        // Start tag.
        while (q < end && *q == ' ') ++q;
        while (q < end && !IsNameChar(*q)) ++q;
        const char* name = q;
        while (q < end && IsNameChar(*q)) ++q;
        if (q == end || level >= kXmlMaxLevels)
        {
            stopAt(q == end ? "a start tag cut short" : "elements nested deeper than 64 levels", p);
            return 0;
        }
        XmlRecord& rec = records[level];
        rec.name = XmlSlice{name, static_cast<size_t>(q - name)};
        rec.user = nullptr;
        rec.userSlice = XmlSlice();
        // A new element has no text yet: an earlier sibling's text may point into the work buffer, which
        // a value decoded below can move.
        rec.text = XmlSlice();
        if (onElementStart) onElementStart(context, records, level);

        const auto cutShort = [&]
        {
            stopAt("a start tag cut short", p);
            return 0;
        };
        for (;;)
        {
            while (q < end && !IsNameChar(*q) && *q != '/' && *q != '>') ++q;
            if (q == end) return cutShort();
            if (*q == '/' || *q == '>') break;
            const char* attrName = q;
            while (q < end && IsNameChar(*q)) ++q;
            const XmlSlice nameSlice{attrName, static_cast<size_t>(q - attrName)};
            while (q < end && *q != '"' && *q != '\'') ++q;
            if (q == end) return cutShort();
            const char quote = *q++;
            const char* value = q;
            if (utf8)
            {
                while (q < end && *q != quote)
                {
                    const size_t step = Utf8Step(static_cast<unsigned char>(*q));
                    if (step > static_cast<size_t>(end - q)) return cutShort();
                    q += step;
                }
            }
            else
            {
                q = static_cast<const char*>(std::memchr(q, quote, static_cast<size_t>(end - q)));
                if (!q) return cutShort();
            }
            if (q == end) return cutShort();
            XmlSlice valueSlice{value, static_cast<size_t>(q - value)};
            ++q;
            if (std::memchr(valueSlice.data, '&', valueSlice.size)) DecodeEntities(valueSlice, work);
            if (onAttribute) onAttribute(context, records, level, nameSlice, valueSlice, utf8);
        }

        if (onAttributesDone) onAttributesDone(context, records, level);

        if (*q == '/')
        {
            if (q + 1 == end) return cutShort();
            if (q[1] != '>')
            {
                stopAt("a \"/\" not followed by \">\"", q);
                stopped = true;
                break;
            }
            if (onElementEnd) onElementEnd(context, records, level);
            p = q + 2;
            continue;
        }
        // '>'
        rec.text = XmlSlice{q + 1, 0};
        ++level;
        if (level < kXmlMaxLevels) records[level].text = XmlSlice();
        p = q + 1;
    }
    if (!stopped && level > 0) stopAt("an element left open", records[level - 1].name.data);
    walk->whole = !stopped && level == 0;
    return 1;
}

std::string XmlWalk::Describe() const
{
    if (whole) return std::string();
    return line > 0 ? std::string(stop) + " at line " + std::to_string(line) : std::string(stop);
}

} // namespace ko::misc
