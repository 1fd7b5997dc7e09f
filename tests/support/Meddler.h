// A hostile script at every native door into Lua, as a test tool. While it runs, each door (every protected
// call from native code: calls by name, widgets' events, look-ups, collections, registrations; a run, a
// script load or compile, a step of the collector's recovery, a finalizer, a state's close) first runs the
// meddling script, in a state of its own: every group of the trees it was given leaves its parent, deepest
// first (fresh copies take their place), every widget of its windows leaves its parent, the states scripts
// made are dropped (and made again under their names), the windows load again from the fresh groups, and the
// collector runs to the end, in its own state and in the states it made. It never runs inside itself; it runs
// at every crossing, or every Nth, and drops the states at every Mth time it runs or when asked (a bound
// state takes long to make). One meddler may serve many tests: Reset forgets the trees and the windows. The
// script's pieces (meddler.StripGroups, meddler.StripWidgets) serve other meddling tests too.
#pragma once

#include "core/settings/SettingsGroup.h"
#include "gui/BaseWidget.h"
#include "lua/host/Lua.h"
#include "support/LuaScripts.h"
#include "support/SourceTree.h"
#include "support/TestHooks.h"

#include <array>
#include <memory>
#include <string>

namespace ko::test
{

// The meddling script (tests/lua/meddler/meddler.lua).
inline std::string MeddlerScript()
{
    return ReadTextFile(SourceRoot() / "tests" / "lua" / "meddler" / "meddler.lua");
}

class Meddler
{
public:
    using Door = mluabind::test_hooks::Door;

    // The state the script runs in; the framework is bound into it (and into the states it makes) by
    // whatever steps the test installed.
    // statesEvery 0: the states are dropped only when asked.
    explicit Meddler(int every = 1, int statesEvery = 1) : m_StatesEvery(statesEvery)
    {
        SetEvery(every);
        m_Lua = std::make_unique<lua::CLua>("meddler", false);
        lua::BindKO(*m_Lua);
        m_Lua->Run(MeddlerScript());
    }
    ~Meddler()
    {
        Stop();
        m_Lua.reset();
    }
    Meddler(const Meddler&) = delete;
    Meddler& operator=(const Meddler&) = delete;

    lua::CLua& State() { return *m_Lua; }
    // From the next crossing on, it runs at every every-th.
    void SetEvery(int every)
    {
        m_Every = every > 0 ? every : 1;
        m_Count = 0;
    }

    // The groups under root leave it at every meddling; a copy of them as they are now comes back.
    void AddTree(core::CSettingsGroup& root) { m_Lua->CallLuaFunction("meddler.AddTree", &root); }
    // The window (held by the meddler from now on) loads again from the element named element with that
    // id under root, with root's group templates.
    void AddWindow(gui::CBaseWidget* window, core::CSettingsGroup& root, const char* element, const char* id,
                   const char* templates = "GUITemplates")
    {
        m_Lua->CallLuaFunction("meddler.AddWindow", window, &root, element, id, templates);
    }
    // A state the script makes under name, bound and with chunk run in it; dropped and made again at
    // every meddling.
    void AddState(const char* name, const char* chunk)
    {
        m_Lua->CallLuaFunction("meddler.AddState", name, chunk);
    }

    void Start()
    {
        s_Active = this;
        mluabind::test_hooks::g_CrossingHook = &Crossed;
    }
    void Stop()
    {
        if (s_Active != this) return;
        mluabind::test_hooks::g_CrossingHook = nullptr;
        s_Active = nullptr;
    }

    // The next meddling drops the states.
    void DropStatesNext() { m_DropNext = true; }
    // Stopped, with no trees, windows or counts any more; the states it made stay.
    void Reset()
    {
        Stop();
        m_Lua->CallLuaFunction("meddler.Reset");
        m_Count = m_Meddled = m_Finished = 0;
        m_DropNext = false;
        m_Crossings = {};
    }

    // How many times the script ran, and ran to its end.
    int Meddled() const { return m_Meddled; }
    int Finished() const { return m_Finished; }
    // The crossings met at each door (the meddler's own excepted), and at all of them.
    int Crossings(Door door) const { return m_Crossings[std::size_t(door)]; }
    int Crossings() const
    {
        int all = 0;
        for (int n : m_Crossings) all += n;
        return all;
    }

private:
    static void Crossed(mluabind::CHost* host, Door door)
    {
        Meddler* self = s_Active;
        // Its own state is no door, nor is any other work in a state on its way out but the close itself;
        // inside the script nothing is.
        if (!self || self->m_Busy || !host || host == self->m_Lua.get() ||
            (host->CloseAsked() && door != Door::Close))
            return;
        ++self->m_Crossings[std::size_t(door)];
        if (++self->m_Count % self->m_Every != 0) return;
        self->m_Busy = true;
        const bool dropStates =
            self->m_DropNext || (self->m_StatesEvery > 0 && self->m_Meddled % self->m_StatesEvery == 0);
        self->m_DropNext = false;
        ++self->m_Meddled;
        mluabind::CHost::CallStatus status = mluabind::CHost::CallStatus::Failed;
        self->m_Lua->CallLuaFunction(status, "meddler.Meddle", dropStates);
        if (status == mluabind::CHost::CallStatus::Called) ++self->m_Finished;
        self->m_Busy = false;
    }

    static inline Meddler* s_Active = nullptr;
    std::unique_ptr<lua::CLua> m_Lua;
    int m_Every = 1;
    int m_StatesEvery;
    int m_Count = 0;
    int m_Meddled = 0;
    int m_Finished = 0;
    bool m_Busy = false;
    bool m_DropNext = false;
    std::array<int, std::size_t(Door::Count)> m_Crossings{};
};

} // namespace ko::test
