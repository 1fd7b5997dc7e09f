// A text kept together with its localized form ("$<id>" references replaced from the string table).
#pragma once

#include <string>

namespace ko
{
namespace misc
{

class CLocalString
{
public:
    CLocalString() = default;
    CLocalString(const std::u16string& text) { InitFromText(text); }
    CLocalString(const char16_t* text) { InitFromText(text ? std::u16string(text) : std::u16string()); }

    void InitFromText(const std::u16string& text);
    void Assign(const std::u16string& text) { InitFromText(text); }

    const char16_t* c_str() const { return m_Local.c_str(); }
    const std::u16string& GetLocal() const { return m_Local; }
    const std::u16string& GetSource() const { return m_Source; }

    // Equal when the other text localizes to the same text.
    bool operator==(const std::u16string& text) const;
    bool operator!=(const std::u16string& text) const { return !(*this == text); }
    friend bool operator==(const std::u16string& text, const CLocalString& s) { return s == text; }
    friend bool operator!=(const std::u16string& text, const CLocalString& s) { return !(s == text); }

private:
    std::u16string m_Source;
    std::u16string m_Local;
};

} // namespace misc
} // namespace ko
