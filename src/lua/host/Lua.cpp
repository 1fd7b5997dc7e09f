// A named Lua state: libraries, loading and running scripts, error boxes and reloading changed files.
#include "lua/host/Lua.h"

#include "lua/binding/memorysafety/MemorySafety.h"
#include "lua/binding/std/StdTable.h"
#include "lua/heap/LuaHeap.h"
#include "lua/host/BindOnce.h"
#include "lua/host/FileWatcher.h"
#include "lua/host/LuaLuaApi.h"
#include "lua/host/LuaReport.h"
#include "lua/host/ScriptSource.h"
#include "lua/binding/TestHooks.h"

#include "core/time/TimeManager.h"

#include <lfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/text/String.h"

namespace ko::lua
{

namespace
{
// The living states of each name, oldest first; the newest answers to the name. A level made again
// before the last one is collected is the one clicks must reach, and the old one's end must not
// take the name from it.
std::map<std::string, std::vector<CLua*>>& Registry()
{
    static std::map<std::string, std::vector<CLua*>> registry;
    return registry;
}
bool IsRegistered(const CLua* state)
{
    for (const auto& entry : Registry())
        if (std::find(entry.second.begin(), entry.second.end(), state) != entry.second.end()) return true;
    return false;
}

int32_t g_LastStep = 0;
const int32_t GcInterval = 1000;
const int GcStepSize = 5;
// Shares of the Lua heap: where a collection cycle should have ended, and where every state is
// collected in full at the next frame.
const double GcTarget = 0.8;
const double GcEmergency = 0.9;
// Whether the last frame paced the named states away from Lua's defaults, and the heap's pressure
// requests seen by then.
bool g_Paced = false;
std::size_t g_PressureSeen = 0;

// BindStd in a bracket of its own: the misc step until the engine's misc registration takes over.
void RegisterStdTable(CLua& state)
{
    state.BeginRegistration();
    BindStd(state);
    state.EndRegistration();
}

// The scripting host's own steps; a subsystem may install its registration over them.
const LuaRegistration g_DefaultSteps[static_cast<int>(BindStep::Count)] = {
    nullptr, nullptr, &RegisterStdTable, &RegisterLuaLuaApi};
LuaRegistration g_Steps[static_cast<int>(BindStep::Count)] = {nullptr, nullptr, &RegisterStdTable,
                                                              &RegisterLuaLuaApi};

std::u16string ToWide(const std::string& text)
{
    return ko::AnsiToWide(text);
}

std::string ToAnsi(const std::u16string& text)
{
    return ko::WideToAnsi(text);
}

// Brackets a call into Lua with this host on the current-host stack.
class HostScope
{
public:
    explicit HostScope(mluabind::CHost* host) : m_Pushed(mluabind::CHost::PushCurrentHost(host)) {}
    ~HostScope()
    {
        if (m_Pushed) mluabind::CHost::PopCurrentHost();
    }
    bool Pushed() const { return m_Pushed; }

private:
    bool m_Pushed;
};
} // namespace

CLua::CLua(const std::string& name, bool watchFiles) : m_LuaState(GetState()), m_Name(name)
{
    if (watchFiles) m_Watcher = std::make_unique<ko::misc::CFileWatcher>(true, 1000);
    luaL_openlibs(m_LuaState);
    mluabind::i::BoundPatterns(m_LuaState);
    mluabind::i::WrapDebugLibrary(m_LuaState);
    mluabind::i::FenceChunkLoaders(m_LuaState);
    UseSharedRandom(m_LuaState);
    luaopen_lfs(m_LuaState);
    lua_settop(m_LuaState, 0);
    if (!m_Name.empty()) Registry()[m_Name].push_back(this);
}

CLua::~CLua()
{
    m_ObjectLife.EndLife();
    Retire();
    // The collector's deleters run here, while every class descriptor still exists.
    CloseState();
    m_LuaState = nullptr;
    m_Watcher.reset();
    ReleaseDeclarations();
}

void CLua::Retire()
{
    // Once only: a later state may have taken the name meanwhile.
    if (m_Retired) return;
    m_Retired = true;
    EndLife();
    if (m_Name.empty()) return;
    auto it = Registry().find(m_Name);
    if (it == Registry().end()) return;
    std::vector<CLua*>& states = it->second;
    states.erase(std::remove(states.begin(), states.end(), this), states.end());
    if (states.empty()) Registry().erase(it);
}

CLua* CLua::GetLua(const std::string& name)
{
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second.back();
}

bool CLua::LoadScript(const char* path)
{
    Pin pin(this);
    mluabind::test_hooks::Crossing(this, mluabind::test_hooks::Door::LoadScript);
    // The path is the chunk's name and is named in reports after the chunk ran: a copy of its own.
    const std::string name(path ? path : "");
    std::string bytes;
    bool ok = false;
    if (LoadScriptFile(name.c_str(), bytes))
    {
        const int top = lua_gettop(m_LuaState);
        // The load's collection checks may run finalizers: they run with this host current, as the chunk.
        HostScope scope(this);
        if (!scope.Pushed())
        {
            ReportError("%s: calls into Lua nested too deeply", name.c_str());
            return false;
        }
        // A script may run scripts of other states, which run more: the native stack budget's door.
        int status = mluabind::i::NativeStackDoor(m_LuaState);
        if (status == 0)
            status = mluabind::i::LoadSourceBuffer(m_LuaState, bytes.data(), bytes.size(), name.c_str());
        if (status == LUA_ERRSYNTAX)
            ShowLoadFailure("failed to load lua file: %s (LUA_ERRSYNTAX)", name.c_str());
        else if (status == LUA_ERRMEM)
            ShowLoadFailure("failed to load lua file: %s (LUA_ERRMEM)", name.c_str());
        if (status == 0) ok = lua_pcall(m_LuaState, 0, LUA_MULTRET, 0) == 0;
        if (!ok) ReportFailure();
        lua_settop(m_LuaState, top);
        Settle();
    }
    if (m_Watcher) m_Watcher->WatchFile(ToWide(name), false);
    return ok;
}

std::string CLua::Compile(const std::string& bytes, const char* name)
{
    Pin pin(this);
    mluabind::test_hooks::Crossing(this, mluabind::test_hooks::Door::Compile);
    const std::string own(name ? name : "");
    const int top = lua_gettop(m_LuaState);
    // As a load before a run: finalizers the load's collection checks run have this host current.
    HostScope scope(this);
    if (!scope.Pushed()) return own + ": calls into Lua nested too deeply";
    std::string problem;
    if (mluabind::i::NativeStackDoor(m_LuaState) != 0 ||
        mluabind::i::LoadSourceBuffer(m_LuaState, bytes.data(), bytes.size(), own.c_str()) != 0)
    {
        problem = mluabind::ErrorText(m_LuaState, -1);
        if (problem.empty()) problem = own + " cannot be read";
    }
    lua_settop(m_LuaState, top);
    return problem;
}

void CLua::LoadLuaScripts(const char* folder)
{
    const std::size_t start = std::strlen(folder);
    std::vector<std::string> paths;
    EnumScriptFiles(folder,
                    [&](const char* path)
                    {
                        const std::string p(path);
                        if (p.find('/', start) != std::string::npos) return;
                        if (p.find(".lua") != std::string::npos) paths.push_back(p);
                    });
    // One script may drop the state: the rest still load into it, and it closes after the last.
    Pin pin(this);
    for (const std::string& p : paths) LoadScript(p.c_str());
}

bool CLua::Run(const std::string& chunk)
{
    Pin pin(this);
    mluabind::test_hooks::Crossing(this, mluabind::test_hooks::Door::Run);
    // Loaded from a copy: the loader's collection checks may run a finalizer that changes the caller's
    // text (a script's std.string).
    const std::string text(chunk);
    const int top = lua_gettop(m_LuaState);
    HostScope scope(this);
    if (!scope.Pushed())
    {
        ReportError("Run: calls into Lua nested too deeply");
        return false;
    }
    const bool ok = mluabind::i::NativeStackDoor(m_LuaState) == 0 &&
                    mluabind::i::LoadSourceBuffer(m_LuaState, text.c_str(), std::strlen(text.c_str()),
                                                  text.c_str()) == 0 &&
                    lua_pcall(m_LuaState, 0, LUA_MULTRET, 0) == 0;
    if (!ok) ReportFailure();
    // Results and an error value without a text form are not kept on the stack.
    lua_settop(m_LuaState, top);
    Settle();
    return ok;
}

bool CLua::Run(const std::u16string& chunk)
{
    return Run(ToAnsi(chunk));
}

void CLua::CheckFileChanges()
{
    if (!m_Watcher || !m_Watcher->IsFilesChanged()) return;
    Pin pin(this);
    // Taken before the reload: a file saved again while a slow reload runs is reloaded at the next check.
    for (const std::u16string& path : m_Watcher->TakeChangedFiles()) LoadScript(ToAnsi(path).c_str());
}

void CLua::ReportErrorV(lua_State*, const char* format, va_list args)
{
    std::vector<char> text(65536);
    std::vsnprintf(text.data(), text.size(), format, args);
    ShowLuaErrorBox(text.data());
    LogLuaLine(3, text.data());
}

void CLua::ReportTopError()
{
    if (lua_gettop(m_LuaState) == 0) return;
    const int t = lua_type(m_LuaState, -1);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) return;
    const std::string text = mluabind::ErrorText(m_LuaState, -1);
    lua_pop(m_LuaState, 1);
    ReportError("%s", text.c_str());
}

void CLua::ReportFailure()
{
    const std::string text = lua_gettop(m_LuaState) ? mluabind::ErrorText(m_LuaState, -1) : std::string();
    ReportTopError();
    RecoverCollector(text);
}

void CLua::CollectGarbageStep()
{
    CollectGarbageStep(ko::core::CTimeManager::GetNowCopy());
}

void CLua::CollectGarbageStep(int32_t nowMs)
{
    // A finalizer may drop another state, which leaves the registry at once.
    std::vector<CLua*> states;
    for (auto& entry : Registry()) states.insert(states.end(), entry.second.begin(), entry.second.end());
    PaceCollectors(states);
    if (static_cast<int32_t>(static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(g_LastStep)) <= GcInterval)
        return;
    g_LastStep = nowMs;
    for (CLua* state : states)
    {
        if (!IsRegistered(state)) continue;
        // A finalizer that raises is a script error like any other, never the end of the game.
        state->RunProtected([](lua_State* L) { lua_gc(L, LUA_GCSTEP, GcStepSize); });
    }
}

void CLua::PaceCollectors(const std::vector<CLua*>& states)
{
    // Every state shares the one heap, and with Lua's own pacing a state's next cycle begins only when
    // its memory has doubled: a game holding more than half the heap would end on its garbage alone.
    // The fuller the heap, the sooner a cycle begins and the faster it runs, so that it ends below
    // GcTarget; Lua's defaults (200, 200) stand while the heap is less than half that full.
    const LuaHeap& heap = LuaHeap::Global();
    if (!heap.IsInitialised() || heap.Capacity() == 0) return;
    const double capacity = static_cast<double>(heap.Capacity());
    const double used = std::max(1.0, static_cast<double>(heap.BytesInUse()));
    const double room = capacity * GcTarget - used;
    const int pause = static_cast<int>(std::clamp(100.0 + 100.0 * room / used, 110.0, 200.0));
    const int stepMul = std::clamp(200 * 100 / (pause - 100), 200, 2000);
    // While the heap is that full every state is paced at every frame, a state made since the last one
    // too. With room a script's own settings stand; the defaults come back once, and after the heap's
    // pressure mark made a state collect in one go (its step multiplier 0).
    const bool paced = pause < 200;
    const std::size_t pressure = heap.PressureCount();
    if (paced || g_Paced || pressure != g_PressureSeen)
        for (CLua* state : states)
        {
            if (!IsRegistered(state)) continue;
            lua_gc(state->GetState(), LUA_GCSETPAUSE, pause);
            lua_gc(state->GetState(), LUA_GCSETSTEPMUL, stepMul);
        }
    g_Paced = paced;
    g_PressureSeen = pressure;
    // Garbage that still came close to the end: a full collection now, before a frame's allocations
    // can reach it.
    if (used <= capacity * GcEmergency) return;
    for (CLua* state : states)
        if (IsRegistered(state)) state->RunProtected([](lua_State* L) { lua_gc(L, LUA_GCCOLLECT, 0); });
}

void CLua::ResetGarbageStepForTests()
{
    g_LastStep = 0;
    g_Paced = false;
    g_PressureSeen = LuaHeap::Global().PressureCount();
}

void SetBindStep(BindStep step, LuaRegistration registration)
{
    // Null gives the slot back to the host's own step, if it has one.
    g_Steps[static_cast<int>(step)] = registration ? registration : g_DefaultSteps[static_cast<int>(step)];
}

void BindKO(CLua& state)
{
    // A step's placement may drop the state; the later steps still need it open.
    mluabind::CHost::Pin pin(&state);
    // Declared twice, every overload would stand beside itself and each overloaded call be ambiguous.
    if (!MarkBound(state, "ko"))
    {
        state.RunProtected(
            [&](lua_State* L) {
                state.ReportOnce(L, "BindKO", "the state is bound already; binding it again changes nothing");
            });
        return;
    }
    for (LuaRegistration step : g_Steps)
        if (step) step(state);
}

} // namespace ko::lua
