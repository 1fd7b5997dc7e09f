// A named Lua state: the standard libraries and LuaFileSystem opened, scripts loaded and run, script
// errors shown in a "Lua Error" box and logged, and optional reloading of changed script files.
#pragma once

#include "core/memory/LifeLink.h"
#include "lua/binding/Host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ko::misc
{
class CFileWatcher;
}

namespace ko::lua
{

// Engine-owned: its owner (the engine, or the script that made it) closes it, and every handle of it -
// a script's view, a native callback's - reads as gone from the moment it is dropped. It has two lives:
// the one of its base (GetLifeLink) ends when it is dropped, which is what every user asks; the object's
// own (GetObjectHandle) ends only when the object goes, later if a call into it was still running.
class CLua : public mluabind::CHost, public ko::misc::CLifeTracked
{
public:
    CLua(const std::string& name, bool watchFiles);
    ~CLua() override;

    // The newest living state of that name, or null.
    static CLua* GetLua(const std::string& name);

    // Loads and runs a script file; false when it is missing or failed (a failure is reported).
    bool LoadScript(const char* path);
    // Compiles a script's text without running it: empty when it compiles, else the compiler's message.
    std::string Compile(const std::string& bytes, const char* name);
    // Loads every ".lua" file directly inside folder (not in its sub-folders).
    void LoadLuaScripts(const char* folder);
    bool Run(const std::string& chunk);
    bool Run(const std::u16string& chunk);
    void CheckFileChanges();
    const std::string& GetId() const { return m_Name; }

    void ReportErrorV(lua_State* L, const char* format, va_list args) override;
    // Reports the error value on top of the stack when it has a text form, and pops it.
    virtual void ReportTopError();

    // One incremental collector step for every named state, at most once a second of application time;
    // at every call the named states' collectors are paced to the Lua heap's room.
    static void CollectGarbageStep();
    // The same against a given application time in ms.
    static void CollectGarbageStep(int32_t nowMs);
    // Tests only.
    static void ResetGarbageStepForTests();

    ko::misc::CFileWatcher* GetWatcher() const { return m_Watcher.get(); }

    // Reads empty only when the object itself goes: a dropped state may still be open for a call.
    ko::misc::CLifeHandle<CLua> GetObjectHandle() { return {this, m_ObjectLife}; }

protected:
    // The name and the life go as soon as the state is dropped, even while it is still pinned.
    void Retire() override;

private:
    static void PaceCollectors(const std::vector<CLua*>& states);
    // A failed load or run: the error reported, the collector recovered.
    void ReportFailure();

    ko::misc::CLifePart m_ObjectLife;
    lua_State* m_LuaState = nullptr;
    std::string m_Name;
    std::unique_ptr<ko::misc::CFileWatcher> m_Watcher;
    bool m_Retired = false;
};

// Binds the framework's Lua API into a state: the registration steps in their fixed order.
enum class BindStep
{
    Core,
    Graphics,
    Misc,
    Lua,
    Gui,
    Sound,
    Replay,
    Diag,
    Application,
    Count
};
using LuaRegistration = void (*)(CLua& state);
// Each subsystem installs its registration (or the application its hook) in its slot.
// The host fills the Misc slot with the "std" table and the Lua slot with ko.lua; null restores those.
void SetBindStep(BindStep step, LuaRegistration registration);
// Runs the steps once per state; a second binding changes nothing and is reported once.
void BindKO(CLua& state);

} // namespace ko::lua
