// One animation clip shown as a widget: stretched to the widget's size, restarted whenever the widget is
// put into a parent, advanced and drawn with it. It draws no children.
#pragma once

#include "anim/Clip.h"
#include "gui/Widget.h"

namespace ko::gui
{

class CClipWidget : public CWidget
{
public:
    CClipWidget() : CClipWidget(StringA88(), LayerTop, 0) {}
    CClipWidget(const StringA88& id, uint32_t layer, int broadcastMask);
    ~CClipWidget() override;

    void SetSize(float width, float height) override;
    // The clip rectangle's own size.
    misc::FloatVector GetPreferredSize() const override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    void SetParent(CBaseWidget* parent) override;

    misc::anim::CClip& GetClip() { return m_Clip; }
    const misc::anim::CClip& GetClip() const { return m_Clip; }

private:
    misc::anim::CClip m_Clip;
};

typedef boost::intrusive_ptr<CClipWidget> CClipWidgetPtr;

} // namespace ko::gui
