/*
 * Streams one XML element straight to a writer: the start tag stays open for attributes until the
 * first child closes it with ">", and Flush then writes either "/>" or a full end tag. Nothing is
 * buffered, so calls must follow document order.
 */
#include "core/xml/XmlElement.h"

#include "core/log/Log.h"
#include "core/text/String.h"
#include "core/xml/XmlValueFormat.h"
#include "core/xml/XmlWriter.h"

namespace ko::misc
{

void CXmlElement::InitRoot(CXmlWriter& writer, const std::string& name)
{
    Open(writer, name);
}

void CXmlElement::InitChild(CXmlElement& parent, const std::string& name)
{
    // A parent that was never opened has no writer; the child then stays unopened and all its
    // calls do nothing.
    if (!parent.m_Writer) return;
    parent.CloseStartTag();
    Open(*parent.m_Writer, name);
}

void CXmlElement::Open(CXmlWriter& writer, const std::string& name)
{
    // Closes whatever this element held before, so reusing one never leaves an element
    // unterminated.
    Flush();
    m_Writer = &writer;
    m_Name = name;
    m_HasChildren = false;
    m_Closed = false;
    writer.Write("<", 1);
    writer.Write(name.data(), static_cast<int>(name.size()));
    // Each attribute follows this space and ends with one, giving <a x="1" /> for an element with
    // no children.
    writer.Write(" ", 1);
}

void CXmlElement::CloseStartTag()
{
    if (m_HasChildren || m_Closed) return;
    m_Writer->Write(">\n", 2);
    // The flag doubles as "start tag closed", which WriteAttribute and Flush both read.
    m_HasChildren = true;
}

void CXmlElement::WriteAttribute(const std::string& name, const std::string& escapedValue)
{
    if (!m_Writer) return;
    // Once the start tag is closed an attribute would land in the element's content.
    if (m_HasChildren || m_Closed)
    {
        CLog::Instance().Print("xmlwriter", LogWarning, "attribute %s after the start tag of %s is dropped",
                               name.c_str(), m_Name.c_str());
        return;
    }
    m_Writer->Write(name.data(), static_cast<int>(name.size()));
    m_Writer->Write("=\"", 2);
    m_Writer->Write(escapedValue.data(), static_cast<int>(escapedValue.size()));
    m_Writer->Write("\" ", 2);
}

void CXmlElement::Attr(const std::string& name, const std::string& value)
{
    WriteAttribute(name, EscapeXmlText(value));
}

void CXmlElement::AttrW(const std::string& name, const std::u16string& value)
{
    WriteAttribute(name, WideToXmlText(value));
}

void CXmlElement::SetAttributeBool(const std::string& name, bool value)
{
    Attr(name, FormatBool(value));
}

void CXmlElement::SetAttributeInt(const std::string& name, int value)
{
    Attr(name, FormatInt(value));
}

void CXmlElement::SetAttributeFloat(const std::string& name, float value)
{
    Attr(name, FormatFloat(value));
}

void CXmlElement::Flush()
{
    if (!m_Writer || m_Closed) return;
    m_Closed = true;
    if (!m_HasChildren)
        m_Writer->Write("/>\n", 3);
    else
    {
        m_Writer->Write("</", 2);
        m_Writer->Write(m_Name.data(), static_cast<int>(m_Name.size()));
        m_Writer->Write(">\n", 2);
    }
}

} // namespace ko::misc
