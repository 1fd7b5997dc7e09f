// The host's reports through the log and the message boxes.
#include "lua/host/LuaReport.h"

#include "core/log/Log.h"

namespace ko::lua
{

void LogLuaLine(int level, const char* text)
{
    CLog::Instance().Write("lua", level, text);
    if (level >= LogError) CLog::Instance().Flush();
}

void ShowLuaErrorBox(const char* text)
{
    message::ShowA("Lua Error", text);
}

void ShowLoadFailure(const char* format, const char* path)
{
    ShowMessageFormatA("Lua Error", format, path);
}

} // namespace ko::lua
