// Turns SDL events of one window into the window messages Win32 would deliver for the same input,
// with wParam and lParam packed the Win32 way.
#pragma once

#include "platform/win32/WindowActivity.h"
#include "platform/win32/Win32Types.h"

#include <SDL.h>
#include <vector>

namespace ko
{
namespace platform
{

class CSdlEventTranslator
{
public:
    // The window the messages are for; events of other SDL windows are dropped.
    void SetWindow(HWND window, Uint32 sdlWindowId)
    {
        m_Window = window;
        m_WindowId = sdlWindowId;
        m_HasMousePosition = false;
        m_PointerInWindow = false;
        m_Activity.SetPointerInside(false);
    }
    // Screen position and client size of the window, for wheel coordinates and WM_SIZE.
    void SetWindowGeometry(int x, int y, int width, int height)
    {
        m_WindowX = x;
        m_WindowY = y;
        m_Width = width;
        m_Height = height;
    }
    void Translate(const SDL_Event& event, std::vector<MSG>& out);
    // The messages of a move to the pointer's last position, for a pointer the window moved or resized
    // under; nothing while the pointer is not in the window or outside the client area.
    void RepeatMouseMove(std::vector<MSG>& out, Uint32 time) const;

    // Where the last mouse event translated put the pointer, in client coordinates: the point the
    // widgets were told. False before the window's first mouse event.
    bool GetMousePosition(int& x, int& y) const
    {
        x = m_MouseX;
        y = m_MouseY;
        return m_HasMousePosition;
    }
    // A warp moves the pointer without an event of ours.
    void SetMousePosition(int x, int y)
    {
        m_MouseX = x;
        m_MouseY = y;
        m_HasMousePosition = true;
    }

    // Whether another window holds the keyboard focus, as the window system answers when asked (SDL does not
    // say): WM_ACTIVATEAPP when the window's activity changes by it. Until told, a window that lost the focus
    // takes it to be held elsewhere.
    void SetFocusElsewhere(bool elsewhere, std::vector<MSG>& out, Uint32 time);
    bool IsActive() const { return m_Activity.IsActive(); }
    bool HangsOnFocusElsewhere() const { return m_Activity.HangsOnFocusElsewhere(); }
    bool IsMinimized() const { return m_Minimized; }

private:
    void Add(std::vector<MSG>& out, UINT message, WPARAM wParam, LPARAM lParam, Uint32 time) const;
    WPARAM MouseKeyState() const;
    void TranslateKey(const SDL_KeyboardEvent& key, std::vector<MSG>& out);
    void TranslateWindowEvent(const SDL_WindowEvent& window, std::vector<MSG>& out);
    // WM_ACTIVATEAPP when the activity changed.
    void TellActivity(std::vector<MSG>& out, Uint32 time);

    HWND m_Window = nullptr;
    Uint32 m_WindowId = 0;
    int m_WindowX = 0;
    int m_WindowY = 0;
    int m_Width = 0;
    int m_Height = 0;
    Uint16 m_Mod = 0;
    Uint32 m_Buttons = 0; // SDL_BUTTON masks held
    int m_MouseX = 0;
    int m_MouseY = 0;
    bool m_HasMousePosition = false;
    bool m_PointerInWindow = false; // between the window system's enter and leave news
    CWindowActivity m_Activity{true};
    bool m_Minimized = false;
    bool m_Maximized = false;
};

} // namespace platform
} // namespace ko
