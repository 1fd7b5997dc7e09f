// Reading script files from the game pack or from loose files.
#include "lua/host/ScriptSource.h"

#include "core/files/GamePack.h"

namespace ko::lua
{

bool LoadScriptFile(const char* path, std::string& bytes)
{
    const core::CGamePack& pack = core::CGamePack::Instance();
    uint32_t size = 0;
    // The pack supplies the data pointer and its size in bytes.
    const void* data = pack.LoadFile(path, &size);
    if (!data) return false;
    // The bytes are copied before the pack's buffer is freed, so the caller's string outlives it.
    bytes.assign(static_cast<const char*>(data), size);
    pack.FreeFile(data);
    return true;
}

void EnumScriptFiles(const char* prefix, const std::function<void(const char* path)>& visit)
{
    // The std::function's address travels as the void* user value, and the captureless lambda
    // casts it back before calling it.
    core::CGamePack::Instance().EnumFiles(
        prefix,
        [](void* user, const char* name)
        { (*static_cast<const std::function<void(const char*)>*>(user))(name); },
        const_cast<std::function<void(const char*)>*>(&visit));
}

} // namespace ko::lua
