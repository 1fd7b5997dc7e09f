// Adds or removes widget flags once a delay has passed, then ends.
#pragma once

#include "gui/Effect.h"
#include "gui/EffectClock.h"

namespace ko::gui
{

class CFlagsChangeEffect : public CEffect
{
public:
    CFlagsChangeEffect(int flags, bool add, float delay, core::CGroupTimer* group = nullptr);
    CFlagsChangeEffect(int flags, bool add, float delay, const char* groupName);

    void InitWidget(CBaseWidget& widget) override;
    void UpdateWidget(CBaseWidget& widget) override;

private:
    int m_Flags;
    bool m_Add;
    CEffectTimeLine m_TimeLine;
};

} // namespace ko::gui
