// The scripting host's only links to the log and the message boxes, kept in one place.
#pragma once

namespace ko::lua
{

// A verbatim line on the log channel "lua" at the given level (0 trace .. 3 error).
void LogLuaLine(int level, const char* text);

// The "Lua Error" message box (logged, and shown unless message boxes are suppressed).
void ShowLuaErrorBox(const char* text);

// A formatted message box, as used for script load failures.
void ShowLoadFailure(const char* format, const char* path);

} // namespace ko::lua
