/*
 * Answers the renderer's window queries from the application shell: its native handle, or null,
 * and its client size, untouched while no shell is set.
 */
#include "graphics/render/ShellRenderWindow.h"

#include "core/app/StandaloneApplicationWindows.h"

namespace ko::graphics
{

platform::WindowHandle CShellRenderWindow::GetWindowHandle()
{
    return m_Shell ? static_cast<platform::WindowHandle>(m_Shell->GetHWND()) : nullptr;
}

void CShellRenderWindow::GetClientSize(int& width, int& height)
{
    if (!m_Shell) return;
    misc::IntRect rect;
    m_Shell->GetClientRect(rect);
    width = rect.width;
    height = rect.height;
}

} // namespace ko::graphics
