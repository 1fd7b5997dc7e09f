/*
 * Builds the Lua table "ko.diag". It holds the log level constants, two logging functions for
 * narrow and UTF-16 text, and a nested "message" table that forwards to the message functions.
 * ShowA and ShowW each get two overloads under one script name.
 */
#include "luaapi/DiagLuaApi.h"

#include "core/log/Log.h"
#include "core/text/String.h"
#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"

namespace ko::luaapi
{
namespace
{
// Scripts' texts are logged as they stand: a "%" in them is not a format.
void LogA(const char* channel, int level, const char* text)
{
    // A nil text is logged as an empty line, not passed on as null.
    CLog::Instance().Write(channel, level, text ? text : "");
}
void LogW(const char* channel, int level, const char16_t* text)
{
    // UTF-16 text is converted to UTF-8 before it is written, and nil becomes the empty string.
    CLog::Instance().Write(channel, level, WideToUtf8(text ? text : u""));
}
} // namespace

// Registers the whole namespace in one call, between BeginRegistration and EndRegistration.
void RegisterDiagLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    state.BeginRegistration();
    state.RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("diag")
            .AddConstant(Constant("LogTrace", int(LogTrace)))
            .AddConstant(Constant("LogInfo", int(LogInfo)))
            .AddConstant(Constant("LogWarning", int(LogWarning)))
            .AddConstant(Constant("LogError", int(LogError)))
            .AddFunction(Function("LogA", &LogA))
            .AddFunction(Function("LogW", &LogW))
            .AddNamespace(DeclareNamespace("message")
                              .AddFunction(Function("ShowA", &message::ShowA))
                              .AddFunction(Function("ShowA", &message::ShowDefaultA))
                              .AddFunction(Function("ShowW", &message::ShowW))
                              .AddFunction(Function("ShowW", &message::ShowDefaultW))
                              .AddFunction(Function("Supress", &message::Supress)))));
    state.EndRegistration();
}

} // namespace ko::luaapi
