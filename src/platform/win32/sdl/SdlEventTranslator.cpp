/*
 * Translates SDL events for one window into Win32-style MSG records appended to a caller's vector,
 * with wParam and lParam packed as Win32 does. Translate drops events of other windows and sends
 * the rest to the key, window-event and mouse branches; each branch ends in Add, which stamps the
 * handle, the time and the held modifiers. State kept between events (the last key event's
 * modifiers, the held buttons, the pointer position, the window geometry and the minimized and
 * maximized flags) shapes later messages, so events must be fed in the order SDL delivers them.
 * Activity changes go through m_Activity and come out as WM_ACTIVATEAPP only when TakeChange
 * reports one.
 */
#include "platform/win32/sdl/SdlEventTranslator.h"

#include "platform/win32/Utf16.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/sdl/SdlKeyMap.h"

namespace ko
{
namespace platform
{

namespace
{
// Casts through SHORT so a negative coordinate keeps its two's-complement low word: -5 becomes
// 0xFFFB, which a signed read of that lParam half turns back into -5.
WORD Word(int v)
{
    return static_cast<WORD>(static_cast<SHORT>(v));
}
} // namespace

void CSdlEventTranslator::Add(std::vector<MSG>& out, UINT message, WPARAM wParam, LPARAM lParam,
                              Uint32 time) const
{
    MSG msg;
    msg.hwnd = m_Window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = time;
    // As of this event: SDL's own modifier state has already moved on to every event it has pumped.
    msg.heldKeys = ((m_Mod & KMOD_SHIFT) ? HeldShift : 0) | ((m_Mod & KMOD_CTRL) ? HeldControl : 0) |
                   ((m_Mod & KMOD_ALT) ? HeldAlt : 0);
    out.push_back(msg);
}

// Builds the MK_ flags of mouse messages from the tracked button mask and the modifiers of the
// last key event; Alt has no MK_ flag, so it is not reported here.
WPARAM CSdlEventTranslator::MouseKeyState() const
{
    WPARAM w = 0;
    if (m_Buttons & SDL_BUTTON_LMASK) w |= MK_LBUTTON;
    if (m_Buttons & SDL_BUTTON_RMASK) w |= MK_RBUTTON;
    if (m_Buttons & SDL_BUTTON_MMASK) w |= MK_MBUTTON;
    if (m_Buttons & SDL_BUTTON_X1MASK) w |= MK_XBUTTON1;
    if (m_Buttons & SDL_BUTTON_X2MASK) w |= MK_XBUTTON2;
    if (m_Mod & KMOD_SHIFT) w |= MK_SHIFT;
    if (m_Mod & KMOD_CTRL) w |= MK_CONTROL;
    return w;
}

void CSdlEventTranslator::Translate(const SDL_Event& event, std::vector<MSG>& out)
{
    switch (event.type)
    {
    case SDL_QUIT:
        Add(out, WM_CLOSE, 0, 0, event.quit.timestamp);
        return;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == m_WindowId) TranslateWindowEvent(event.window, out);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Unlike mouse and window events, key events with window id 0 are taken too.
        if (event.key.windowID == m_WindowId || event.key.windowID == 0) TranslateKey(event.key, out);
        return;
    case SDL_TEXTINPUT:
    {
        if (event.text.windowID != m_WindowId && event.text.windowID != 0) return;
        // Each UTF-16 code unit is its own WM_CHAR with repeat count 1, so a character outside the
        // basic plane arrives as two surrogate messages.
        for (char16_t unit : Utf8ToUtf16(event.text.text)) Add(out, WM_CHAR, unit, 1, event.text.timestamp);
        return;
    }
    // Taps arrive as the mouse events SDL makes of the first finger (which is SDL_TOUCH_MOUSEID): a move,
    // a press and a release at the touch point, as Windows turns taps into mouse messages. The finger
    // events SDL sends beside them are left alone, so a tap is delivered once.
    case SDL_MOUSEMOTION:
    {
        const SDL_MouseMotionEvent& m = event.motion;
        if (m.windowID != m_WindowId) return;
        SetMousePosition(m.x, m.y);
        // The motion's state replaces the whole mask, so a button change whose event was missed is
        // picked up here.
        m_Buttons = m.state;
        Add(out, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_Window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE),
            m.timestamp);
        Add(out, WM_MOUSEMOVE, MouseKeyState(), MAKELPARAM(Word(m.x), Word(m.y)), m.timestamp);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const SDL_MouseButtonEvent& b = event.button;
        if (b.windowID != m_WindowId) return;
        SetMousePosition(b.x, b.y);
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The mask is updated before MouseKeyState runs, so a press reports its own button as held
        // and a release no longer does.
        if (down)
            m_Buttons |= SDL_BUTTON(b.button);
        else
            m_Buttons &= ~SDL_BUTTON(b.button);
        UINT base;
        switch (b.button)
        {
        case SDL_BUTTON_LEFT:
            base = WM_LBUTTONDOWN;
            break;
        case SDL_BUTTON_RIGHT:
            base = WM_RBUTTONDOWN;
            break;
        case SDL_BUTTON_MIDDLE:
            base = WM_MBUTTONDOWN;
            break;
        default:
            // X1, X2 and other buttons still update m_Buttons but produce no message.
            return;
        }
        // The window class takes double clicks: every second click of a series is one.
        UINT message = down ? (b.clicks >= 2 && b.clicks % 2 == 0 ? base + 2 : base) : base + 1;
        // Only presses are preceded by WM_SETCURSOR, and the mouse message it announces goes in
        // the high word.
        if (down)
            Add(out, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_Window), MAKELPARAM(HTCLIENT, Word(message)),
                b.timestamp);
        Add(out, message, MouseKeyState(), MAKELPARAM(Word(b.x), Word(b.y)), b.timestamp);
        return;
    }
    case SDL_MOUSEWHEEL:
    {
        const SDL_MouseWheelEvent& w = event.wheel;
        if (w.windowID != m_WindowId) return;
        SetMousePosition(w.mouseX, w.mouseY);
        // The position is recorded first, then a purely horizontal scroll yields nothing.
        if (w.y == 0) return;
        // A flipped wheel is negated so that scrolling away from the user stays positive; two
        // notches become 2 * WHEEL_DELTA = 240 in the high word.
        const int steps = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
        // Wheel messages carry the pointer in screen coordinates.
        const LPARAM lp = MAKELPARAM(Word(w.mouseX + m_WindowX), Word(w.mouseY + m_WindowY));
        Add(out, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(MouseKeyState()), Word(steps * WHEEL_DELTA)), lp,
            w.timestamp);
        return;
    }
    default:
        return;
    }
}

void CSdlEventTranslator::RepeatMouseMove(std::vector<MSG>& out, Uint32 time) const
{
    // The pointer must be inside the window, have a known position and lie within the client size:
    // after a shrink to 100 pixels wide, a pointer at x = 120 produces nothing.
    if (!m_PointerInWindow || !m_HasMousePosition || m_MouseX < 0 || m_MouseY < 0 || m_MouseX >= m_Width ||
        m_MouseY >= m_Height)
        return;
    Add(out, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_Window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), time);
    Add(out, WM_MOUSEMOVE, MouseKeyState(), MAKELPARAM(Word(m_MouseX), Word(m_MouseY)), time);
}

void CSdlEventTranslator::TranslateKey(const SDL_KeyboardEvent& key, std::vector<MSG>& out)
{
    // Modifiers are stored before the lookup, so even unmapped keys update what later mouse
    // messages and Add report.
    m_Mod = key.keysym.mod;
    const SdlKeyInfo info = LookUpSdlKey(key.keysym);
    if (info.virtualKey == 0) return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (m_Mod & KMOD_ALT) != 0;
    const bool ctrl = (m_Mod & KMOD_CTRL) != 0;
    // Alt without Control (and F10) makes the "system" forms; Ctrl+Alt keys are plain key messages.
    const bool system = !ctrl && (alt || info.virtualKey == VK_F10);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);

    // Repeat count 1 in bits 0..15, scan code in 16..23, extended in 24, Alt in 29, previous state
    // in 30 (repeats and releases), transition in 31 (releases); a first press of extended scan
    // code 0x48 gives 0x01480001.
    DWORD lp = 1;
    lp |= static_cast<DWORD>(info.scanCode & 0xFF) << 16;
    if (info.extended) lp |= 1u << 24;
    if (alt) lp |= 1u << 29;
    if (!down || key.repeat) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    Add(out, message, static_cast<WPARAM>(info.virtualKey), static_cast<LPARAM>(lp), key.timestamp);

    // Releases and system keys produce no WM_CHAR.
    if (!down || system) return;
    // Keys that produce characters without text input, as the system's translation gives them.
    char16_t c = 0;
    const int vk = info.virtualKey;
    // Ctrl+letter gives control codes 1 to 26 (Ctrl+C gives 3); Backspace, Tab, Enter and Escape
    // give their virtual-key values, which equal their ASCII codes 8, 9, 13 and 27.
    if (ctrl && !alt && vk >= 'A' && vk <= 'Z')
        c = static_cast<char16_t>(vk - 'A' + 1);
    else if (!ctrl && !alt && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE))
        c = static_cast<char16_t>(vk);
    // The character message reuses the key-down lParam, scan code and repeat bit included.
    if (c != 0) Add(out, WM_CHAR, c, static_cast<LPARAM>(lp), key.timestamp);
}

void CSdlEventTranslator::SetFocusElsewhere(bool elsewhere, std::vector<MSG>& out, Uint32 time)
{
    m_Activity.SetFocusElsewhere(elsewhere);
    TellActivity(out, time);
}

void CSdlEventTranslator::TellActivity(std::vector<MSG>& out, Uint32 time)
{
    bool active = false;
    // TakeChange reports each change once, so several events in a row that leave the activity
    // unchanged add nothing.
    if (m_Activity.TakeChange(active)) Add(out, WM_ACTIVATEAPP, active ? 1 : 0, 0, time);
}

void CSdlEventTranslator::TranslateWindowEvent(const SDL_WindowEvent& w, std::vector<MSG>& out)
{
    switch (w.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        Add(out, WM_CLOSE, 0, 0, w.timestamp);
        break;
    case SDL_WINDOWEVENT_ENTER:
        m_PointerInWindow = true;
        m_Activity.SetPointerInside(true);
        TellActivity(out, w.timestamp);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        m_PointerInWindow = false;
        // A drag goes on outside the window: the mouse is captured until its buttons are up.
        if (m_Buttons == 0) Add(out, WM_MOUSELEAVE, 0, 0, w.timestamp);
        m_Activity.SetPointerInside(false);
        TellActivity(out, w.timestamp);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Add(out, WM_PAINT, 0, 0, w.timestamp);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m_Activity.SetFocused(true);
        TellActivity(out, w.timestamp);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        m_Activity.SetFocused(false);
        TellActivity(out, w.timestamp);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // Repeated minimize events yield a single WM_SIZE, whose lParam is zero.
        if (!m_Minimized) Add(out, WM_SIZE, SIZE_MINIMIZED, 0, w.timestamp);
        m_Minimized = true;
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        m_Minimized = false;
        m_Maximized = true;
        // The size reported is the one last stored from a size change or from SetWindowGeometry.
        Add(out, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(Word(m_Width), Word(m_Height)), w.timestamp);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // A restore reports only when leaving the minimized or maximized state, so restoring a
        // normal window is silent.
        if (m_Minimized || m_Maximized)
            Add(out, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Word(m_Width), Word(m_Height)), w.timestamp);
        m_Minimized = false;
        m_Maximized = false;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        m_Width = w.data1;
        m_Height = w.data2;
        // Size changes while minimized update the stored size without a message; the restore
        // reports that size later.
        if (!m_Minimized)
            Add(out, WM_SIZE, m_Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                MAKELPARAM(Word(m_Width), Word(m_Height)), w.timestamp);
        break;
    case SDL_WINDOWEVENT_MOVED:
        // The stored position also offsets the wheel coordinates into screen space.
        m_WindowX = w.data1;
        m_WindowY = w.data2;
        Add(out, WM_MOVE, 0, MAKELPARAM(Word(m_WindowX), Word(m_WindowY)), w.timestamp);
        break;
    default:
        break;
    }
}

} // namespace platform
} // namespace ko
