#include "quest/effects/AlphaEffect.h"

#include <cmath>

namespace qe
{

CAlphaEffect::CAlphaEffect(const CBaseSceneObjectPtrT& object, bool fadeIn, bool hold, float duration,
                           const ko::core::CGroupTimer* group)
    : CBaseEffect(object), m_Duration(duration), m_Clock(const_cast<ko::core::CGroupTimer*>(group)),
      m_FadeIn(fadeIn), m_Hold(hold)
{
}

bool CAlphaEffect::Update()
{
    // A clock whose group was removed, or a duration that no time exceeds, ends the fade now.
    if (!m_Object || !m_Clock.IsAlive() || !(m_Duration >= 0))
    {
        Finish();
        return false;
    }
    const float t = float(ko::misc::detail::TruncToInt(m_Clock.Now()));
    if (m_Duration > 0.1f)
        m_Object->SetTransparency(m_Hold ? 1.0f : m_FadeIn ? t / m_Duration : 1 - t / m_Duration);
    if (t > m_Duration)
    {
        Finish();
        return false;
    }
    return true;
}

void CAlphaEffect::Finish()
{
    if (m_Object) m_Object->SetTransparency(-1);
}

} // namespace qe
