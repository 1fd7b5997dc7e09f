// Fades a widget's colour, channel by channel, to a target colour over a duration, after a delay.
#pragma once

#include "core/math/Color.h"
#include "gui/Effect.h"
#include "gui/EffectClock.h"

namespace ko::gui
{

// The colour a fade from from to to shows at k (0..1) of its way, channel by channel.
graphics::Color ColorBetween(const graphics::Color& from, const graphics::Color& to, float k);

class CColorChangeEffect : public CEffect
{
public:
    CColorChangeEffect(const graphics::Color& target, float duration, float delay,
                       core::CGroupTimer* group = nullptr);
    CColorChangeEffect(const graphics::Color& target, float duration, float delay, const char* groupName);

    void InitWidget(CBaseWidget& widget) override;
    void UpdateWidget(CBaseWidget& widget) override;

private:
    graphics::Color m_Target;
    graphics::Color m_StartColor;
    CEffectTimeLine m_TimeLine;
};

} // namespace ko::gui
