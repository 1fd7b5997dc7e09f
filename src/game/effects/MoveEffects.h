// The effects that move a window in and out over the top of the screen: the drop with its damped
// bounce, and the rise of a closed window.
#pragma once

#include "core/math/Vector.h"
#include "gui/Effect.h"

#include <boost/intrusive_ptr.hpp>

namespace game
{

class CDrawWindowWidget;

// "drop_window_effect": the widget falls in from 250 pixels above its parent's space over the drop time
// and settles with a bounce that ends when it passes near rest.
class CDropEffect : public ko::gui::CEffect
{
public:
    CDropEffect();
    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;

private:
    float m_StartTime = 0;
    float m_TotalTime = 0;
    ko::misc::FloatVector m_From{0, -500};
    ko::misc::FloatVector m_To{0, 0};
};

// "go_up_window_effect": the closed window's picture, shown by a draw widget in its parent window,
// rises out of view and is removed. It stays on the window and holds the draw widget.
class CGoUpEffect : public ko::gui::CEffect
{
public:
    CGoUpEffect();
    ~CGoUpEffect() override;
    void InitWidget(ko::gui::CBaseWidget& widget) override;

    CDrawWindowWidget* GetDrawWidget() const { return m_DrawWidget.get(); }

private:
    boost::intrusive_ptr<CDrawWindowWidget> m_DrawWidget;
};

// The rise itself, on the draw widget.
class CGoUpEffectImpl : public ko::gui::CEffect
{
public:
    explicit CGoUpEffectImpl(float duration) : m_Duration(duration) {}
    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;

private:
    float m_StartTime = 0;
    float m_Duration;
    ko::misc::FloatVector m_From{0, -500};
    ko::misc::FloatVector m_To{0, 0};
};

// Both: the window's kept shadows end, and the widget is no longer marked dead.
void DropWindowShadows(ko::gui::CBaseWidget& widget);

} // namespace game
