/*
 * Runs the main window's frame: Update swaps in a pending window (closing the old, opening the
 * new), drops a window flagged dead and updates it unless disabled; Draw skips disabled or dead
 * windows, and input is translated only while no replay plays.
 */
#include "core/app/WidgetManagerBase.h"

#include "core/replay/Playback.h"
#include "platform/win32/Win32Api.h"

namespace ko
{
namespace core
{

CWidgetManagerBase::~CWidgetManagerBase() = default;

void CWidgetManagerBase::Update()
{
    UpdateMainWindow();
    OnUpdated();
}

void CWidgetManagerBase::UpdateMainWindow()
{
    if (m_PendingMainWindow)
    {
        // Replacing the main window does not depend on its answer.
        if (m_MainWindow) m_MainWindow->OnClose();
        m_MainWindow = m_PendingMainWindow;
        // Cleared before OnOpen, so a window set as main inside OnOpen is kept and applied at the
        // next Update.
        m_PendingMainWindow.reset();
        if (m_MainWindow) m_MainWindow->OnOpen();
    }
    if (!m_MainWindow) return;
    // Hold the window: its update may replace or drop it.
    MainWindowPtr window = m_MainWindow;
    const uint32_t flags = window->GetFlags();
    if (flags & IMainWindow::FlagDead)
    {
        // A dead window is dropped without OnClose and is neither updated nor drawn.
        m_MainWindow.reset();
        return;
    }
    if (flags & IMainWindow::FlagDisabled) return;
    window->Update();
}

void CWidgetManagerBase::Draw(IRenderer& renderer)
{
    if (!m_MainWindow) return;
    MainWindowPtr window = m_MainWindow;
    if (window->GetFlags() & (IMainWindow::FlagDisabled | IMainWindow::FlagDead)) return;
    window->Draw(renderer);
}

void CWidgetManagerBase::Clear()
{
    m_MainWindow.reset();
    m_PendingMainWindow.reset();
}

void CWidgetManagerBase::SetViewport(const misc::FloatRect& viewport, const misc::FloatVector& scale)
{
    m_Viewport = viewport;
    m_Scale = scale;
}

void CWidgetManagerBase::HandleMessage(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                       platform::LPARAM lParam)
{
    if (replay::CPlayback::Instance().IsPlaying()) return;
    TranslateInput(window, message, wParam, lParam);
}

void CWidgetManagerBase::ReleaseMouseCapture()
{
    // The count is zeroed, not decremented, since the system capture is released whatever the
    // nesting.
    m_MouseCapture = 0;
    platform::ReleaseCapture();
}

} // namespace core
} // namespace ko
