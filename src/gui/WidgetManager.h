// The GUI's widget manager: turns window messages into GUI input in virtual-screen coordinates and
// delivers it to the main window, a hit-test pass and then a broadcast pass for the mouse. Messages are
// translated here (clamping, the full-screen put-back, the wheel, mouse capture, key codes) and passed
// on through the recorded entry points, so a replay feeds the same points again.
#pragma once

#include "core/app/WidgetManagerBase.h"
#include "gui/BaseWindow.h"

namespace ko::gui
{

class CWidgetManager : public core::CWidgetManagerBase
{
public:
    CWidgetManager() = default;
    ~CWidgetManager() override;

    // A viewport without area or a scale that is not positive (a minimised window) is not taken: the
    // last usable one stays.
    void SetViewport(const misc::FloatRect& viewport, const misc::FloatVector& scale) override;

    // A point of the window's client area in the main window's space.
    misc::IntVector ToRootCoords(const misc::IntVector& clientPoint) const;
    // A point of the client area on the virtual screen.
    misc::IntVector ToVirtual(const misc::IntVector& clientPoint) const;

    // Entry points: virtual-screen points, as the message translation and the replay player give them.
    void OnMouseDown(int x, int y, int button, int modifiers) override;
    void OnMouseUp(int x, int y, int button, int modifiers) override;
    void OnMouseMove(int x, int y, int modifiers) override;
    void OnDoubleClick(int x, int y, int modifiers) override;
    void OnMouseWheel(int x, int y, int steps, int modifiers) override;
    void OnKeyDown(int key, int modifiers, uint32_t keyData) override;
    void OnKeyUp(int key, int modifiers, uint32_t keyData) override;
    void OnChar(char16_t character, int modifiers, uint32_t keyData) override;

    // Counts presses and releases: the mouse is captured from the first press to the last release.
    void CaptureMouse(bool press);

    // Modifier bits from the key state, and from a mouse message's word (Shift and Control from it, Alt
    // from the key state).
    static int GetKeyboardState();
    static int GetMouseModifiers(platform::WPARAM wParam);

    // The current main window when it is a GUI window.
    CBaseWindow* GetMainGuiWindow() const;

protected:
    // A dialog opened or closed, or another main window: what is under the pointer changed without a
    // move, so the widgets there choose the hover and the cursor again as if the mouse had moved.
    void OnUpdated() override;
    void TranslateInput(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                        platform::LPARAM lParam) override;

private:
    enum class Mouse
    {
        Move,
        Down,
        Up,
        DoubleClick,
        Wheel
    };
    void DeliverMouse(Mouse kind, int x, int y, int button, int steps, int modifiers);
    void MouseMoveMessage(platform::WPARAM wParam, platform::LPARAM lParam);

    platform::HWND m_Window = nullptr;
    bool m_PointerOnScreen = false;    // a move put the pointer on the screen, and it has not left since
    const void* m_TopWindow = nullptr; // compared only: the window on top at the last update
};

} // namespace ko::gui
