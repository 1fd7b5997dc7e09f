// Whether the window is active, from what the window system says of the keyboard focus and the pointer: a
// window that has the focus is active, and so is one the pointer is in while no other window holds the
// focus. Without a window manager the focus may rest on nobody, or follow the pointer, after another
// window had it: keys then reach the window under the pointer, and no news of a regained focus ever comes.
#pragma once

namespace ko
{
namespace platform
{

class CWindowActivity
{
public:
    // focusElsewhere: what is taken for "another window holds the focus" until the window system says.
    explicit CWindowActivity(bool focusElsewhere) : m_FocusElsewhere(focusElsewhere) {}

    void SetFocused(bool focused) { m_Focused = focused; }
    void SetPointerInside(bool inside) { m_PointerInside = inside; }
    void SetFocusElsewhere(bool elsewhere) { m_FocusElsewhere = elsewhere; }

    bool IsActive() const { return m_Focused || (m_PointerInside && !m_FocusElsewhere); }
    // The pointer is in the window, which lacks the focus: the activity hangs on who holds the focus, and no
    // news comes when that changes (another window takes it, or lets it go to nobody), so it must be asked.
    bool HangsOnFocusElsewhere() const { return !m_Focused && m_PointerInside; }

    // True once for each change of the activity since the last one taken, with the new activity.
    bool TakeChange(bool& active)
    {
        active = IsActive();
        if (active == m_Told) return false;
        m_Told = active;
        return true;
    }

private:
    bool m_Focused = false;
    bool m_PointerInside = false;
    bool m_FocusElsewhere;
    bool m_Told = false; // the activity last taken: none is told before the first change
};

} // namespace platform
} // namespace ko
