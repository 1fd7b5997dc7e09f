// The one small callback-driven XML reader every data file of the engine goes through. It hands names,
// attribute values and element text to the caller as slices of the input buffer and never validates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ko::misc
{

// A piece of the input (or of the parser's decode buffer). A null data pointer means "no text".
struct XmlSlice
{
    const char* data = nullptr;
    size_t size = 0;

    bool IsNull() const { return data == nullptr; }
    std::string_view View() const { return data ? std::string_view(data, size) : std::string_view(); }
};

// Whether a name from the document is the keyword, compared whole and without regard to ASCII case.
inline bool XmlNameIs(XmlSlice name, std::string_view keyword)
{
    if (name.size != keyword.size()) return false;
    for (size_t i = 0; i < name.size; ++i)
    {
        char c = name.data[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char k = keyword[i];
        if (k >= 'A' && k <= 'Z') k = static_cast<char>(k - 'A' + 'a');
        if (c != k) return false;
    }
    return true;
}

// One open nesting level. The user fields belong to the callbacks and start cleared for each element.
struct XmlRecord
{
    XmlSlice name;
    void* user = nullptr;
    XmlSlice userSlice;
    XmlSlice text; // null once the element has a child or a comment
};

constexpr int kXmlMaxLevels = 64;

using XmlElementCallback = void (*)(void* context, XmlRecord* records, int level);
using XmlAttributeCallback = void (*)(void* context, XmlRecord* records, int level, XmlSlice name,
                                      XmlSlice value, int utf8);
using XmlTextCallback = void (*)(void* context, XmlRecord* records, int level, int utf8);

// How far a walk got. Whole: the walk reached the end of the buffer with every element closed. Otherwise
// what it stopped at, in words ("a CDATA section"), and the line (from 1) where that stands, so a reader
// that cannot use part of a document can refuse it and say why.
struct XmlWalk
{
    bool whole = false;
    const char* stop = "";
    int line = 0;

    // "a CDATA section at line 4"; empty when whole.
    std::string Describe() const;
};

// Walks the document and returns 1, or 0 when the declaration is missing or the document cannot be read
// without leaving its buffer or its 64 levels (markup truncated by the buffer's end, deeper nesting, an end
// tag with nothing open). A character reference cut short by the end of its value or text ends there with
// the digits it has. Callbacks already made before a failure stand. Any callback may be null.
// A document type declaration and processing instructions outside the root element are skipped: they
// hold nothing the engine reads. Markup the walk cannot keep inside an element (a processing
// instruction, a CDATA section, a declaration) ends it there rather than being read as elements.
// A walk that returns 1 may still have stopped early (such markup, a "/" not followed by ">") or left
// elements open (a document cut between two tags): walk, when given, tells which.
int ParseXml(const char* buffer, size_t length, void* context, XmlElementCallback onElementStart,
             XmlAttributeCallback onAttribute, XmlElementCallback onAttributesDone,
             XmlElementCallback onElementEnd, XmlTextCallback onText, XmlWalk* walk = nullptr);

} // namespace ko::misc
