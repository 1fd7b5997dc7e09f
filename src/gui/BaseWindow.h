// A widget that can stand at the top of the tree: the widget manager's main window, or a child window
// shown above another window, which then takes all of its input. It keeps the keyboard focus and runs
// a child window as a modal dialog in a nested message loop while the application goes on.
#pragma once

#include "core/app/MainWindow.h"
#include "gui/BaseWidget.h"

namespace ko::gui
{

class CBaseWindow;
typedef boost::intrusive_ptr<CBaseWindow> CBaseWindowPtr;

class CBaseWindow : public CBaseWidget, public core::IMainWindow
{
public:
    // The widget flags, not the manager's copies of two of them.
    using CBaseWidget::FlagDead;
    using CBaseWidget::FlagDisabled;

    explicit CBaseWindow(const StringA88& id);
    ~CBaseWindow() override;

    misc::FloatVector GetAbsPos(bool throughWindows) const override;
    void SetChildFocused(CWidget* child) override;
    bool OnChar(char16_t ch, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    // A window that is this one or one of its parent windows is refused: the chain would be a cycle. So is
    // one that would nest windows (its own child windows counted) deeper than MaxDepth.
    virtual void AddChildWindow(const CBaseWindowPtr& window);
    // Asks the child window's OnClose; only a yes drops it.
    virtual void RemoveChildWindow();
    void OnOpen() override {}
    bool OnClose() override { return true; }

    // Shows dialog as the child window and runs a nested message loop until the dialog's EndModal;
    // the result is the dialog's modal result.
    int DoModal(const CBaseWindowPtr& dialog);
    // Stores the result; while this window runs as a modal dialog, ends the innermost nested loop, once
    // until that loop has ended.
    void EndModal(int result);
    int GetModalResult() const { return m_ModalResult; }
    bool IsRunningModal() const { return m_ModalRuns > 0; }

    const CBaseWindowPtr& GetChildWindow() const { return m_ChildWindow; }
    CBaseWindow* GetParentWindow() const { return m_ParentWindow; }
    // The focused widget while it still lives in this window; a dead one, or one that left the window,
    // loses the focus here.
    CWidget* GetFocusedWidget();

    // The main window as the application sees it.
    void AddWindowRef() override;
    void ReleaseWindowRef() override;
    uint32_t GetFlags() const override { return uint32_t(m_Flags); }
    void Update() override { CBaseWidget::Update(); }
    void Draw(core::IRenderer& renderer) override;
    using CBaseWidget::Draw;
    core::IMainWindow* GetChildMainWindow() const override { return m_ChildWindow.get(); }

protected:
    // The routing of this class, without any override of a derived window (the Lua "Super" calls).
    bool BaseOnChar(char16_t ch, int modifiers, int keyData, bool broadcast);
    bool BaseOnKeyDown(int key, int modifiers, int keyData, bool broadcast);
    bool BaseOnKeyUp(int key, int modifiers, int keyData, bool broadcast);
    bool BaseOnMouse(const MouseEvent& event, const misc::IntVector& pos, bool broadcast);

private:
    bool RouteWindowKey(const KeyEvent& event, bool broadcast);
    bool IsInThisWindow(const CWidget* widget) const;

    int m_ModalResult = 0;
    CBaseWindow* m_ParentWindow = nullptr;
    CBaseWindowPtr m_ChildWindow;
    // Held, so a widget freed elsewhere is never reached through the focus.
    CWidgetPtr m_Focused;
    int m_ModalRuns = 0;
    // Exits of nested loops are asked for and spent innermost first, whoever asked: a window's ask is
    // pending until as many loops ended as exits were asked up to it (its ticket).
    unsigned long m_ExitTicket = 0;
    static unsigned long s_ExitsAsked;
    static unsigned long s_ExitsSpent;
    static int s_ModalDepth;
};

// Windows count their holders once, through the widget base, whichever interface holds them.
inline void intrusive_ptr_add_ref(CBaseWindow* window)
{
    intrusive_ptr_add_ref(static_cast<const misc::CRefCountedObj*>(window));
}
inline void intrusive_ptr_release(CBaseWindow* window)
{
    intrusive_ptr_release(static_cast<const misc::CRefCountedObj*>(window));
}

} // namespace ko::gui
