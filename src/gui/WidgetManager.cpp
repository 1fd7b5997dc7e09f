#include "gui/WidgetManager.h"

#include "core/app/Application.h"
#include "core/app/SystemIntegration.h"
#include "gui/Cursor.h"
#include "gui/KeyCodes.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Constants.h"

#include <algorithm>

namespace ko::gui
{

using misc::IntVector;
using misc::detail::TruncToInt;
using namespace ko::platform;

namespace
{
// The low and high words of a message parameter, signed: points left of or above the primary monitor
// are negative.
int LowWord(uint64_t v)
{
    return int16_t(uint16_t(v & 0xFFFF));
}
int HighWord(uint64_t v)
{
    return int16_t(uint16_t((v >> 16) & 0xFFFF));
}

bool Unusable(const CBaseWindow& window)
{
    return window.GetFlags() & (CBaseWidget::FlagDisabled | CBaseWidget::FlagDead);
}
} // namespace

CWidgetManager::~CWidgetManager() = default;

void CWidgetManager::SetViewport(const misc::FloatRect& viewport, const misc::FloatVector& scale)
{
    if (!(viewport.width > 0) || !(viewport.height > 0) || !(scale.x > 0) || !(scale.y > 0)) return;
    CWidgetManagerBase::SetViewport(viewport, scale);
}

CBaseWindow* CWidgetManager::GetMainGuiWindow() const
{
    return dynamic_cast<CBaseWindow*>(GetMainWindow().get());
}

IntVector CWidgetManager::ToVirtual(const IntVector& p) const
{
    const misc::FloatRect& v = GetViewport();
    const misc::FloatVector& k = GetScale();
    // The origin stays a float: a letterbox of half a pixel moves the point.
    return IntVector(TruncToInt((float(p.x) - v.x) / k.x), TruncToInt((float(p.y) - v.y) / k.y));
}

IntVector CWidgetManager::ToRootCoords(const IntVector& p) const
{
    const CBaseWindow* main = GetMainGuiWindow();
    if (!main) return p;
    return main->AdaptPos(ToVirtual(p));
}

// ---- entry points ----------------------------------------------------------------------------------

void CWidgetManager::DeliverMouse(Mouse kind, int x, int y, int button, int steps, int modifiers)
{
    // A recorded button other than the three is no button at all.
    if ((kind == Mouse::Down || kind == Mouse::Up) &&
        (button < CBaseWidget::LeftButton || button > CBaseWidget::MiddleButton))
        return;
    // Held for both passes: a handler may switch the main window or drop its last other holder.
    const CBaseWindowPtr main(GetMainGuiWindow());
    if (!main || Unusable(*main)) return;
    const auto b = static_cast<CBaseWidget::MouseButtons>(button);
    for (bool broadcast : {false, true})
    {
        if (broadcast && Unusable(*main)) return;
        // Converted for each pass: the first may have moved the window (a drag), and the second must
        // not move it by the same way again.
        const IntVector p = main->AdaptPos(IntVector(x, y));
        switch (kind)
        {
        case Mouse::Move:
            main->OnMouseMove(p, modifiers, broadcast);
            break;
        case Mouse::Down:
            main->OnMouseDown(p, b, modifiers, broadcast);
            break;
        case Mouse::Up:
            main->OnMouseUp(p, b, modifiers, broadcast);
            break;
        case Mouse::DoubleClick:
            main->OnDoubleClick(p, modifiers, broadcast);
            break;
        case Mouse::Wheel:
            main->OnMouseWheel(p, steps, modifiers, broadcast);
            break;
        }
    }
}

void CWidgetManager::OnMouseDown(int x, int y, int button, int modifiers)
{
    DeliverMouse(Mouse::Down, x, y, button, 0, modifiers);
}

void CWidgetManager::OnMouseUp(int x, int y, int button, int modifiers)
{
    DeliverMouse(Mouse::Up, x, y, button, 0, modifiers);
}

void CWidgetManager::OnMouseMove(int x, int y, int modifiers)
{
    CCursor& cursor = CCursor::Instance();
    m_PointerOnScreen = x >= 0 && y >= 0;
    cursor.SetPosition(IntVector(x, y));
    DeliverMouse(Mouse::Move, x, y, 0, 0, modifiers);
    cursor.Update();
}

void CWidgetManager::OnUpdated()
{
    const CBaseWindow* top = GetMainGuiWindow();
    while (top && top->GetChildWindow()) top = top->GetChildWindow().get();
    if (top == m_TopWindow) return;
    m_TopWindow = top;
    // Not recorded: a replay switches the same windows at the same frame and comes here itself.
    if (!top || !m_PointerOnScreen) return;
    const IntVector p = CCursor::Instance().GetPosition();
    OnMouseMove(p.x, p.y, GetKeyboardState());
}

void CWidgetManager::OnDoubleClick(int x, int y, int modifiers)
{
    DeliverMouse(Mouse::DoubleClick, x, y, 0, 0, modifiers);
}

void CWidgetManager::OnMouseWheel(int x, int y, int steps, int modifiers)
{
    DeliverMouse(Mouse::Wheel, x, y, 0, steps, modifiers);
}

void CWidgetManager::OnKeyDown(int key, int modifiers, uint32_t keyData)
{
    const CBaseWindowPtr main(GetMainGuiWindow());
    if (main && !Unusable(*main)) main->OnKeyDown(key, modifiers, int(keyData), false);
}

void CWidgetManager::OnKeyUp(int key, int modifiers, uint32_t keyData)
{
    const CBaseWindowPtr main(GetMainGuiWindow());
    if (main && !Unusable(*main)) main->OnKeyUp(key, modifiers, int(keyData), false);
}

void CWidgetManager::OnChar(char16_t character, int modifiers, uint32_t keyData)
{
    const CBaseWindowPtr main(GetMainGuiWindow());
    if (main && !Unusable(*main)) main->OnChar(character, modifiers, int(keyData), false);
}

// ---- capture and modifiers -------------------------------------------------------------------------

void CWidgetManager::CaptureMouse(bool press)
{
    if (press)
    {
        if (++m_MouseCapture == 1) platform::SetCapture(m_Window);
        return;
    }
    // A release without a press (the press went to another window) leaves the count at 0, so the
    // next press captures again.
    if (m_MouseCapture == 0) return;
    if (--m_MouseCapture == 0) ReleaseMouseCapture();
}

int CWidgetManager::GetKeyboardState()
{
    // As of the message being handled: a chord let go before its key is handled still counts (and a
    // recording keeps what the key was pressed with).
    int modifiers = 0;
    if (platform::GetKeyState(VK_SHIFT) & 0x8000) modifiers |= CBaseWidget::ShiftPressed;
    if (platform::GetKeyState(VK_CONTROL) & 0x8000) modifiers |= CBaseWidget::ControlPressed;
    if (platform::GetKeyState(VK_MENU) & 0x8000) modifiers |= CBaseWidget::AltPressed;
    return modifiers;
}

int CWidgetManager::GetMouseModifiers(WPARAM wParam)
{
    int modifiers = 0;
    if (wParam & MK_SHIFT) modifiers |= CBaseWidget::ShiftPressed;
    if (wParam & MK_CONTROL) modifiers |= CBaseWidget::ControlPressed;
    if (platform::GetKeyState(VK_MENU) & 0x8000) modifiers |= CBaseWidget::AltPressed;
    return modifiers;
}

// ---- message translation ---------------------------------------------------------------------------

void CWidgetManager::MouseMoveMessage(WPARAM wParam, LPARAM lParam)
{
    int x = LowWord(uint64_t(lParam)), y = HighWord(uint64_t(lParam));
    const misc::FloatRect& v = GetViewport();
    core::CApplication* app = core::CApplication::Instance();
    const bool fullscreen = app && app->GetRenderer().IsFullscreen();
    const bool outside =
        float(x) < v.x || float(x) > v.x + v.width || float(y) < v.y || float(y) > v.y + v.height;
    x = TruncToInt(std::clamp(float(x), v.x, v.x + v.width));
    y = TruncToInt(std::clamp(float(y), v.y, v.y + v.height));
    if (fullscreen && outside)
    {
        // The move this causes comes back here. Client and screen coordinates coincide only where the
        // full-screen window covers the screen, which a window system without a manager does not do.
        if (core::CSystemIntegration* shell = app->GetSystemIntegration())
        {
            IntVector screen(x, y);
            shell->ClientToScreen(screen);
            shell->SetCursorPos(screen);
        }
        return;
    }
    const IntVector p = ToVirtual(IntVector(x, y));
    Input().OnMouseMove(p.x, p.y, GetMouseModifiers(wParam));
}

void CWidgetManager::TranslateInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    m_Window = window;
    const IntVector point(LowWord(uint64_t(lParam)), HighWord(uint64_t(lParam)));
    const IntVector p = ToVirtual(point);
    const int mouseModifiers = GetMouseModifiers(wParam);
    switch (message)
    {
    case WM_MOUSEMOVE:
        MouseMoveMessage(wParam, lParam);
        break;
    case WM_MOUSELEAVE:
    {
        // The pointer went off the window: a move to a point off the screen takes every hover away.
        const IntVector away = CCursor::AwayPosition();
        Input().OnMouseMove(away.x, away.y, GetKeyboardState());
        break;
    }
    case WM_LBUTTONDOWN:
        CaptureMouse(true);
        Input().OnMouseDown(p.x, p.y, CBaseWidget::LeftButton, mouseModifiers);
        break;
    case WM_LBUTTONUP:
        CaptureMouse(false);
        Input().OnMouseUp(p.x, p.y, CBaseWidget::LeftButton, mouseModifiers);
        break;
    case WM_LBUTTONDBLCLK:
        CaptureMouse(true);
        Input().OnDoubleClick(p.x, p.y, mouseModifiers);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        CaptureMouse(true);
        Input().OnMouseDown(p.x, p.y, CBaseWidget::RightButton, mouseModifiers);
        break;
    case WM_RBUTTONUP:
        CaptureMouse(false);
        Input().OnMouseUp(p.x, p.y, CBaseWidget::RightButton, mouseModifiers);
        break;
    case WM_MBUTTONDOWN:
        CaptureMouse(true);
        Input().OnMouseDown(p.x, p.y, CBaseWidget::MiddleButton, mouseModifiers);
        break;
    case WM_MBUTTONUP:
        CaptureMouse(false);
        Input().OnMouseUp(p.x, p.y, CBaseWidget::MiddleButton, mouseModifiers);
        break;
    case WM_MOUSEWHEEL:
    {
        // The wheel's point is on the screen.
        IntVector client = point;
        core::CApplication* app = core::CApplication::Instance();
        if (core::CSystemIntegration* shell = app ? app->GetSystemIntegration() : nullptr)
            shell->ScreenToClient(client);
        const IntVector w = ToVirtual(client);
        const int steps = HighWord(uint64_t(wParam)) / 120;
        Input().OnMouseWheel(w.x, w.y, steps, GetMouseModifiers(WPARAM(uint16_t(wParam & 0xFFFF))));
        break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Input().OnKeyDown(TranslateVirtualKey(int(wParam)), GetKeyboardState(), uint32_t(lParam));
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        Input().OnKeyUp(TranslateVirtualKey(int(wParam)), GetKeyboardState(), uint32_t(lParam));
        break;
    case WM_CHAR:
        Input().OnChar(static_cast<char16_t>(wParam & 0xFFFF), GetKeyboardState(), uint32_t(lParam));
        break;
    default:
        break;
    }
}

} // namespace ko::gui
