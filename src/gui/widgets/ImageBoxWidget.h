// A framed panel: a box image stretched over the whole widget above its children, and an optional
// content widget centred in it and cut to the frame's insets. It takes every move and wheel turn that
// reaches it and tells its parent "on_mouse_down" on a press.
#pragma once

#include "graphics/images/Image.h"
#include "gui/Widget.h"

namespace ko::gui
{

class CImageBoxWidget : public CWidget
{
public:
    enum StretchMode
    {
        StretchNone = 0,
        StretchFit = 1,
        StretchWidth = 2,
        StretchHeight = 3,
        StretchFill = 4,
    };

    CImageBoxWidget() : CImageBoxWidget(StringA88(), StringA88(), LayerTop, 0) {}
    CImageBoxWidget(const StringA88& frameTexture, const StringA88& id, uint32_t layer, int broadcastMask);
    CImageBoxWidget(const graphics::CImage& frame, const StringA88& id, uint32_t layer, int broadcastMask);
    ~CImageBoxWidget() override;

    void SetSize(float width, float height) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    // Modes 0 to 4 are stored (the drawing does not depend on them); others are ignored.
    void SetStretchMode(int mode);
    int GetStretchMode() const { return m_StretchMode; }
    // Held here, not a child: updated and drawn by the box, centred in it. Null removes it.
    void SetContent(CWidget* content);
    CWidget* GetContent() const { return m_Content.get(); }
    const graphics::CImage& GetFrameImage() const { return m_Frame; }

private:
    void UpdateFrame();

    graphics::CImage m_Frame;
    // Held so a content dropped by everyone else cannot be updated and drawn after it is gone.
    CWidgetPtr m_Content;
    int m_StretchMode = StretchFit;
    FloatInsets m_ReservedInsets;
};

} // namespace ko::gui
