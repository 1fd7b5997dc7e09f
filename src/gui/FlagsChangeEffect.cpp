/*
 * Changes a widget's flags once its delay has passed. The time line has zero duration, so it stays
 * Waiting and then turns Done.
 */
#include "gui/FlagsChangeEffect.h"

#include "gui/BaseWidget.h"

namespace ko::gui
{

CFlagsChangeEffect::CFlagsChangeEffect(int flags, bool add, float delay, core::CGroupTimer* group)
    : m_Flags(flags), m_Add(add), m_TimeLine(delay, 0.0f, group)
{
}

CFlagsChangeEffect::CFlagsChangeEffect(int flags, bool add, float delay, const char* groupName)
    : m_Flags(flags), m_Add(add), m_TimeLine(delay, 0.0f, groupName)
{
}

void CFlagsChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_TimeLine.Begin();
}

void CFlagsChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    float k = 0;
    // Done also comes when the clock's group is gone, so the flags change at once in that case.
    if (m_TimeLine.Step(k) != CEffectTimeLine::Done) return;
    if (m_Add)
        widget.AddFlags(m_Flags);
    else
        widget.RemFlags(m_Flags);
    SetDead(true);
}

} // namespace ko::gui
