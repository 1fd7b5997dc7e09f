/*
 * Passes one-time failure reports to the current Lua host. When no host is current, CurrentHost
 * yields null and the report is dropped.
 */
#include "luaapi/ReportOnce.h"

#include "lua/binding/Host.h"

namespace ko::luaapi
{
void ReportOnce(const char* member, const char* text)
{
    if (mluabind::CHost* host = mluabind::CHost::CurrentHost()) host->ReportOnce(nullptr, member, text);
}

bool HasRenderer(const graphics::CRenderer* renderer, const char* member)
{
    if (renderer) return true;
    ReportOnce(member, "no renderer given (nil), nothing is drawn");
    return false;
}

} // namespace ko::luaapi
