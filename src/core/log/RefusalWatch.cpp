/*
 * A thread_local pointer holds the innermost open watch. Each constructor pushes itself and each
 * destructor restores the outer one, so watches must end in reverse order of opening. Keep records
 * only the first refusal given.
 */
#include "core/log/RefusalWatch.h"

#include "core/log/Log.h"

namespace ko::core
{

namespace
{
thread_local RefusalWatch* t_Watch = nullptr;
} // namespace

RefusalWatch::RefusalWatch() : m_Outer(t_Watch)
{
    t_Watch = this;
}

RefusalWatch::~RefusalWatch()
{
    t_Watch = m_Outer;
}

bool RefusalWatch::Keep(const std::string& why)
{
    if (!t_Watch) return false;
    if (t_Watch->m_First.empty()) t_Watch->m_First = why;
    return true;
}

void SayRefusedCall(const char* channel, const std::string& why)
{
    if (!RefusalWatch::Keep(why)) CLog::Instance().Print(channel, LogError, "%s", why.c_str());
}

} // namespace ko::core
