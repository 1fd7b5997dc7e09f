// The widget manager's main-window switching: a window set as main takes effect at the next update,
// which closes the old window and opens the new one. The GUI's widget manager derives from this and
// adds message translation and input routing over the same entry points.
#pragma once

#include "core/app/MainWindow.h"
#include "core/replay/Record.h"
#include "core/math/Rect.h"
#include "core/replay/ReplayHost.h"
#include "core/math/Vector.h"
#include "platform/win32/Win32Types.h"

namespace ko
{
namespace core
{

class IRenderer;

class CWidgetManagerBase : public replay::IInputSink
{
public:
    CWidgetManagerBase() = default;
    ~CWidgetManagerBase() override;
    CWidgetManagerBase(const CWidgetManagerBase&) = delete;
    CWidgetManagerBase& operator=(const CWidgetManagerBase&) = delete;

    // Becomes the current main window at the next Update.
    void SetMainWindow(const MainWindowPtr& window) { m_PendingMainWindow = window; }
    // The current main window (not the pending one).
    const MainWindowPtr& GetMainWindow() const { return m_MainWindow; }
    const MainWindowPtr& GetPendingMainWindow() const { return m_PendingMainWindow; }

    void Update();
    void Draw(IRenderer& renderer);
    // Drops the current main window, then the pending one.
    void Clear();

    // Window rectangle (pixels) that shows the virtual screen, and window pixels per virtual unit.
    virtual void SetViewport(const misc::FloatRect& viewport, const misc::FloatVector& scale);
    const misc::FloatRect& GetViewport() const { return m_Viewport; }
    const misc::FloatVector& GetScale() const { return m_Scale; }

    // Turns a window message into GUI input (TranslateInput); real input is dropped while a replay
    // plays back, so only the replay drives the GUI.
    void HandleMessage(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                       platform::LPARAM lParam);
    virtual void ReleaseMouseCapture();
    int GetMouseCaptureCount() const { return m_MouseCapture; }

    // GUI input entry points (virtual-screen points); without a main window that takes input they do nothing.
    void OnMouseDown(int, int, int, int) override {}
    void OnMouseUp(int, int, int, int) override {}
    void OnMouseMove(int, int, int) override {}
    void OnDoubleClick(int, int, int) override {}
    void OnMouseWheel(int, int, int, int) override {}
    void OnKeyDown(int, int, uint32_t) override {}
    void OnKeyUp(int, int, uint32_t) override {}
    void OnChar(char16_t, int, uint32_t) override {}

protected:
    // The GUI's manager turns a message into calls of the entry points here, made through Input() so
    // that a running recorder keeps what the GUI received. The base ignores input.
    virtual void TranslateInput(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam)
    {
    }
    replay::IInputSink& Input() { return m_Input; }
    // Called at the end of every Update, after the main window and its dialogs have had their frame.
    virtual void OnUpdated() {}

    int m_MouseCapture = 0;

private:
    void UpdateMainWindow();

    replay::CRecordingInputSink m_Input{*this};
    MainWindowPtr m_PendingMainWindow;
    MainWindowPtr m_MainWindow;
    misc::FloatRect m_Viewport;
    misc::FloatVector m_Scale{1.0f, 1.0f};
};

} // namespace core
} // namespace ko
