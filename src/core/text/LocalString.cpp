/*
 * Keeps a text with the form the string table formats it to; equality formats the other text the
 * same way and compares the results.
 */
#include "core/text/LocalString.h"

#include "core/text/StringTable.h"

namespace ko
{
namespace misc
{

void CLocalString::InitFromText(const std::u16string& text)
{
    m_Source = text;
    m_Local = CStringTable::Instance().FormatByStringsID(text);
}

bool CLocalString::operator==(const std::u16string& text) const
{
    return CStringTable::Instance().FormatByStringsID(text) == m_Local;
}

} // namespace misc
} // namespace ko
