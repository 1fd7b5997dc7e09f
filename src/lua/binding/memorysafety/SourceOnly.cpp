// Source only: the loaders refuse precompiled chunks (load, loadstring, loadfile, dofile and the engine's
// own) and native code (package.loadlib, require's searchers of C libraries).
#include "lua/binding/memorysafety/MemorySafety.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace mluabind::i
{

namespace
{
// Lua picks its undumper when the first byte it reads is this one, and never looks again.
const char SignatureByte = LUA_SIGNATURE[0];

// A reader over another that ends the stream at once when the first block starts a precompiled chunk.
struct SourceOnly
{
    lua_Reader read;
    void* data;
    bool first;
    bool refused;
};

const char* ReadSourceOnly(lua_State* L, void* ud, std::size_t* size)
{
    auto* source = static_cast<SourceOnly*>(ud);
    *size = 0;
    if (source->refused) return nullptr;
    const char* block = source->read(L, source->data, size);
    if (source->first && block && *size > 0 && block[0] == SignatureByte)
    {
        source->refused = true;
        *size = 0;
        return nullptr;
    }
    source->first = false;
    return block;
}

// The chunk's name as Lua's messages show it, without the bytes of a binary one.
void PushChunkLabel(lua_State* L, const char* chunkName)
{
    if (*chunkName == '=' || *chunkName == '@')
    {
        lua_pushstring(L, chunkName + 1);
        return;
    }
    std::size_t length = 0;
    while (length < 40 && std::isprint(static_cast<unsigned char>(chunkName[length]))) ++length;
    lua_pushliteral(L, "[string \"");
    lua_pushlstring(L, chunkName, length);
    lua_pushstring(L, chunkName[length] ? "...\"]" : "\"]");
    lua_concat(L, 3);
}

int Refuse(lua_State* L, const char* chunkName)
{
    PushChunkLabel(L, chunkName);
    lua_pushstring(L, ": cannot load a precompiled chunk: scripts are loaded from Lua source only");
    lua_concat(L, 2);
    return LUA_ERRSYNTAX;
}

int LoadSource(lua_State* L, lua_Reader read, void* data, const char* chunkName)
{
    SourceOnly source{read, data, true, false};
    const int status = lua_load(L, &ReadSourceOnly, &source, chunkName);
    if (!source.refused) return status;
    // What Lua made of the empty stream.
    lua_pop(L, 1);
    return Refuse(L, chunkName);
}

struct Bytes
{
    const char* bytes;
    std::size_t size;
};

const char* ReadBytes(lua_State*, void* ud, std::size_t* size)
{
    auto* b = static_cast<Bytes*>(ud);
    if (b->size == 0) return nullptr;
    *size = b->size;
    b->size = 0;
    return b->bytes;
}

// As the base library's loadfile reads a file: a first line starting with '#' is skipped (its line end
// kept, so line numbers stay right); nil reads standard input. The buffer is not on the stack: the load's
// collection checks run finalizers inside this frame, and each may load again (the native stack budget
// counts Lua's own buffers only).
struct File
{
    FILE* file;
    bool extraLine;
    std::unique_ptr<char[]> buffer{new char[LUAL_BUFFERSIZE]};
};

const char* ReadFile(lua_State*, void* ud, std::size_t* size)
{
    auto* f = static_cast<File*>(ud);
    if (f->extraLine)
    {
        f->extraLine = false;
        *size = 1;
        return "\n";
    }
    if (std::feof(f->file)) return nullptr;
    *size = std::fread(f->buffer.get(), 1, LUAL_BUFFERSIZE, f->file);
    return *size > 0 ? f->buffer.get() : nullptr;
}

int FileError(lua_State* L, const char* what, int nameIndex)
{
    const char* reason = std::strerror(errno);
    const char* name = lua_tostring(L, nameIndex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, name, reason);
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

int LoadSourceFile(lua_State* L, const char* path)
{
    const int nameIndex = lua_gettop(L) + 1;
    File f;
    f.extraLine = false;
    if (!path)
    {
        lua_pushliteral(L, "=stdin");
        f.file = stdin;
    }
    else
    {
        lua_pushfstring(L, "@%s", path);
        f.file = std::fopen(path, "r");
        if (!f.file) return FileError(L, "open", nameIndex);
    }
    int c = std::getc(f.file);
    if (c == '#')
    {
        f.extraLine = true;
        while ((c = std::getc(f.file)) != EOF && c != '\n')
        {
        }
        if (c == '\n') c = std::getc(f.file);
    }
    // Lua's own loader would read a binary chunk after that line too.
    if (c == SignatureByte)
    {
        if (path) std::fclose(f.file);
        Refuse(L, lua_tostring(L, nameIndex));
        lua_remove(L, nameIndex);
        return LUA_ERRSYNTAX;
    }
    if (c != EOF) std::ungetc(c, f.file);
    const int status = LoadSource(L, &ReadFile, &f, lua_tostring(L, -1));
    const bool failed = std::ferror(f.file) != 0;
    if (path) std::fclose(f.file);
    if (failed)
    {
        lua_settop(L, nameIndex);
        return FileError(L, "read", nameIndex);
    }
    lua_remove(L, nameIndex);
    return status;
}

// The loaders' answer: the function, or nil and the message.
int LoadResult(lua_State* L, int status)
{
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadString(lua_State* L)
{
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* chunkName = luaL_optstring(L, 2, text);
    return LoadResult(L, LoadSourceBuffer(L, text, size, chunkName));
}

// load's reader: each call of the function at 1 gives the next piece, kept alive at 3.
const char* ReadPieces(lua_State* L, void*, std::size_t* size)
{
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1))
    {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    return lua_tolstring(L, 3, size);
}

int Load(lua_State* L)
{
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);
    return LoadResult(L, LoadSource(L, &ReadPieces, nullptr, chunkName));
}

int LoadFile(lua_State* L)
{
    return LoadResult(L, LoadSourceFile(L, luaL_optstring(L, 1, nullptr)));
}

int DoFile(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    const int base = lua_gettop(L);
    if (LoadSourceFile(L, path) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// As the package library finds a module's file: the first readable file the path at package[field]
// names, its name left on the stack; or null, with the message of the files tried left instead.
// Upvalue: the package table.
const char* FindModuleFile(lua_State* L, const char* name, const char* field)
{
    const char* module = luaL_gsub(L, name, ".", LUA_DIRSEP); // module
    lua_getfield(L, lua_upvalueindex(1), field);              // module, path
    const char* path = lua_tostring(L, -1);
    if (!path) luaL_error(L, LUA_QL("package.%s") " must be a string", field);
    lua_pushliteral(L, ""); // module, path, tried
    for (;;)
    {
        while (*path == *LUA_PATHSEP) ++path;
        if (!*path) return nullptr;
        const char* end = std::strchr(path, *LUA_PATHSEP);
        if (!end) end = path + std::strlen(path);
        lua_pushlstring(L, path, std::size_t(end - path)); // module, path, tried, template
        path = end;
        const char* file = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, module);
        // module, path, tried, template, file
        lua_remove(L, -2); // module, path, tried, file
        if (FILE* f = std::fopen(file, "r"))
        {
            std::fclose(f);
            return file;
        }
        lua_pushfstring(L, "\n\tno file " LUA_QS, file); // module, path, tried, file, line
        lua_remove(L, -2);                               // module, path, tried, line
        lua_concat(L, 2);                                // module, path, tried
    }
}

int ModuleError(lua_State* L, const char* file, const char* why)
{
    return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", lua_tostring(L, 1),
                      file, why);
}

// require's searcher of Lua files, as the package library's. Upvalue: the package table.
int SearchLuaFile(lua_State* L)
{
    const char* file = FindModuleFile(L, luaL_checkstring(L, 1), "path");
    if (!file) return 1; // the files tried
    if (LoadSourceFile(L, file) != 0) return ModuleError(L, file, lua_tostring(L, -1));
    return 1;
}

// Native code is never loaded: what dlopen would run is outside every check the engine makes.
const char* const NativeRefusal = "cannot load native code: scripts load Lua source only";

// require's searchers of C libraries, for the module (package.cpath) and for the root of a dotted name
// (which the package library tries last). A file found is refused before anything opens it; none found
// gives the files tried, as before. Upvalue: the package table.
int SearchNativeFile(lua_State* L)
{
    const char* file = FindModuleFile(L, luaL_checkstring(L, 1), "cpath");
    return file ? ModuleError(L, file, NativeRefusal) : 1;
}

int SearchNativeRoot(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* dot = std::strchr(name, '.');
    if (!dot) return 0;
    lua_pushlstring(L, name, std::size_t(dot - name));
    const char* file = FindModuleFile(L, lua_tostring(L, -1), "cpath");
    return file ? ModuleError(L, file, NativeRefusal) : 1;
}

// package.loadlib's answer to a library it cannot load: nil, the message and where it failed.
int LoadLib(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", path, NativeRefusal);
    lua_pushliteral(L, "open");
    return 3;
}
} // namespace

int LoadSourceBuffer(lua_State* L, const char* bytes, std::size_t size, const char* chunkName)
{
    Bytes b{bytes, size};
    return LoadSource(L, &ReadBytes, &b, chunkName);
}

void FenceChunkLoaders(lua_State* L)
{
    const struct
    {
        const char* name;
        lua_CFunction fn;
    } loaders[] = {
        {"loadstring", &LoadString}, {"load", &Load}, {"loadfile", &LoadFile}, {"dofile", &DoFile}};
    for (const auto& loader : loaders)
    {
        lua_getglobal(L, loader.name);
        const bool present = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (!present) continue;
        lua_pushcclosure(L, loader.fn, 0);
        lua_setglobal(L, loader.name);
    }
    // require's searchers: the preloaded functions (kept), Lua files, C libraries, C roots.
    lua_getglobal(L, "package");
    if (lua_istable(L, -1))
    {
        const int package = lua_gettop(L);
        lua_getfield(L, package, "loaders");
        if (lua_istable(L, -1))
        {
            const lua_CFunction searchers[] = {&SearchLuaFile, &SearchNativeFile, &SearchNativeRoot};
            for (int i = 0; i < 3; ++i)
            {
                lua_rawgeti(L, -1, i + 2);
                const bool present = lua_isfunction(L, -1);
                lua_pop(L, 1);
                if (!present) continue;
                lua_pushvalue(L, package);
                lua_pushcclosure(L, searchers[i], 1);
                lua_rawseti(L, -2, i + 2);
            }
        }
        lua_pop(L, 1);
        lua_getfield(L, package, "loadlib");
        const bool present = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (present)
        {
            lua_pushcfunction(L, &LoadLib);
            lua_setfield(L, package, "loadlib");
        }
    }
    lua_pop(L, 1);
}

} // namespace mluabind::i
