// Where script files come from: the game pack once it is there, loose files until then. The Lua
// states read scripts only through these two functions.
#pragma once

#include <functional>
#include <string>

namespace ko::lua
{

// The file's bytes; false when no source has it.
bool LoadScriptFile(const char* path, std::string& bytes);

// Every file whose path starts with prefix, in the source's order.
void EnumScriptFiles(const char* prefix, const std::function<void(const char* path)>& visit);

} // namespace ko::lua
