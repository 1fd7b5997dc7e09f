// One open element of a CXmlWriter document: attributes go into its start tag until its first child is
// created; the end is written when it is flushed or goes out of scope.
#pragma once

#include <string>

namespace ko::misc
{

class CXmlWriter;

class CXmlElement
{
public:
    CXmlElement() = default;
    CXmlElement(CXmlWriter& writer, const std::string& name) { InitRoot(writer, name); }
    CXmlElement(CXmlElement& parent, const std::string& name) { InitChild(parent, name); }
    ~CXmlElement() { Flush(); }
    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    void InitRoot(CXmlWriter& writer, const std::string& name);
    void InitChild(CXmlElement& parent, const std::string& name);

    // The value is escaped, so any text (quotes, '<', '&', line breaks) reads back as it was given.
    void Attr(const std::string& name, const std::string& value);
    void AttrW(const std::string& name, const std::u16string& value);
    void SetAttributeBool(const std::string& name, bool value);
    void SetAttributeInt(const std::string& name, int value);
    void SetAttributeFloat(const std::string& name, float value);

    // Writes the end once; later calls do nothing.
    void Flush();

private:
    void Open(CXmlWriter& writer, const std::string& name);
    void WriteAttribute(const std::string& name, const std::string& escapedValue);
    void CloseStartTag();

    CXmlWriter* m_Writer = nullptr;
    std::string m_Name;
    bool m_HasChildren = false;
    bool m_Closed = false;
};

} // namespace ko::misc
