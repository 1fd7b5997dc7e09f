// The application shell's main window as the renderer draws into it: its handle (where the device
// presents) and its client size.
#pragma once

#include "graphics/render/RenderWindow.h"

namespace ko::core
{
class CStandaloneApplicationWindows;
}

namespace ko::graphics
{

class CShellRenderWindow : public IRenderWindow
{
public:
    explicit CShellRenderWindow(core::CStandaloneApplicationWindows* shell) : m_Shell(shell) {}
    void SetShell(core::CStandaloneApplicationWindows* shell) { m_Shell = shell; }

    platform::WindowHandle GetWindowHandle() override;
    // Leaves the values alone without a shell.
    void GetClientSize(int& width, int& height) override;

private:
    core::CStandaloneApplicationWindows* m_Shell;
};

} // namespace ko::graphics
