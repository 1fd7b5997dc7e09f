// The undo and redo list of an edit field: the texts it held, oldest first, and the position of the
// current one. A text equal to the current entry is not pushed again, so undoing (which sets the text
// it steps to) leaves the list as it was.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace ko::gui
{

class CTextHistory
{
public:
    // Entries past the current one are dropped; when more than kCapacity remain the oldest goes, and
    // then the text is appended, so a full list holds kCapacity + 1 entries.
    static constexpr std::size_t kCapacity = 40;

    void Push(const std::u16string& text);
    bool CanStepBack() const { return !m_Entries.empty() && m_Position >= 2; }
    // The text before the current one, which becomes current.
    const std::u16string& StepBack();
    bool CanStepForward() const { return !m_Entries.empty() && m_Position < m_Entries.size(); }
    // The text after the current one, which becomes current.
    const std::u16string& StepForward();

    std::size_t GetCount() const { return m_Entries.size(); }
    // The number of entries up to and including the current one.
    std::size_t GetPosition() const { return m_Position; }

private:
    std::deque<std::u16string> m_Entries;
    std::size_t m_Position = 0;
};

} // namespace ko::gui
