#include "gui/FlagsChangeEffect.h"

#include "gui/BaseWidget.h"

namespace ko::gui
{

CFlagsChangeEffect::CFlagsChangeEffect(int flags, bool add, float delay, core::CGroupTimer* group)
    : m_Flags(flags), m_Add(add), m_Start(delay), m_Clock(group)
{
}

CFlagsChangeEffect::CFlagsChangeEffect(int flags, bool add, float delay, const char* groupName)
    : m_Flags(flags), m_Add(add), m_Start(delay), m_Clock(groupName)
{
}

void CFlagsChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_Start += m_Clock.Now();
}

void CFlagsChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    if (m_Clock.IsAlive() && m_Clock.Now() < m_Start) return;
    if (m_Add)
        widget.AddFlags(m_Flags);
    else
        widget.RemFlags(m_Flags);
    SetDead(true);
}

} // namespace ko::gui
