/*
 * Exposes the replay recorder and player to Lua under the table ko.replay. Both classes are
 * declared as application objects with four methods each. The namespaces g_Record and g_Playback
 * each get an Instance function. All of it is declared between BeginRegistration and
 * EndRegistration on the given state.
 */
#include "luaapi/ReplayLuaApi.h"

#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"

namespace ko::luaapi
{
namespace
{
// Returns the address of the process-wide recorder. Scripts then share that one object rather than
// building their own, and PlaybackInstance does the same for the player.
ko::replay::CRecord* RecordInstance()
{
    return &ko::replay::CRecord::Instance();
}
ko::replay::CPlayback* PlaybackInstance()
{
    return &ko::replay::CPlayback::Instance();
}
} // namespace

void RegisterReplayLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    using ko::replay::CPlayback;
    using ko::replay::CRecord;
    state.BeginRegistration();
    state.RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("replay")
            .AddClass(Class<CRecord>("CRecord")
                          .Application()
                          .Method("Start", &CRecord::Start)
                          .Method("Stop", &CRecord::Stop)
                          .Method("IsRecording", &CRecord::IsRecording)
                          .Method("SaveEvents", &CRecord::SaveEvents))
            .AddClass(Class<CPlayback>("CPlayback")
                          .Application()
                          .Method("Start", &CPlayback::Start)
                          .Method("Stop", &CPlayback::Stop)
                          .Method("IsPlaying", &CPlayback::IsPlaying)
                          .Method("LoadEvents", &CPlayback::LoadEvents))
            .AddNamespace(DeclareNamespace("g_Record").AddFunction(Function("Instance", &RecordInstance)))
            .AddNamespace(
                DeclareNamespace("g_Playback").AddFunction(Function("Instance", &PlaybackInstance)))));
    state.EndRegistration();
}

} // namespace ko::luaapi
