/*
 * Advances a clip's clock by update increments while it is not paused.
 */
#include "platform/video/TheoraTimer.h"

namespace ko::platform
{

void TheoraTimer::Update(float timeIncrease)
{
    if (!m_Paused) m_Time += timeIncrease;
}

} // namespace ko::platform
