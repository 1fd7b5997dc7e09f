/*
 * Stores texts in a deque whose position counts the entries up to the current one; Push drops
 * entries past it, and the steps move the position.
 */
#include "gui/widgets/TextHistory.h"

namespace ko::gui
{

void CTextHistory::Push(const std::u16string& text)
{
    if (!m_Entries.empty() && m_Position > 0 && m_Entries[m_Position - 1] == text) return;
    m_Entries.erase(m_Entries.begin() + std::ptrdiff_t(m_Position), m_Entries.end());
    if (m_Entries.size() > kCapacity) m_Entries.pop_front();
    m_Entries.push_back(text);
    m_Position = m_Entries.size();
}

const std::u16string& CTextHistory::StepBack()
{
    --m_Position;
    // Needs CanStepBack first: a position of 2 becomes 1 and entry 0 is returned.
    return m_Entries[m_Position - 1];
}

const std::u16string& CTextHistory::StepForward()
{
    return m_Entries[m_Position++];
}

} // namespace ko::gui
