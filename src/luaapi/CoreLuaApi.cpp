/*
 * Builds the Lua table "ko.core". It wraps the application, its texture, font and audio managers,
 * the settings tree and the timer system as free functions that take the native object first, then
 * binds them as script methods in RegisterCoreLuaApi. Most wrappers forward a single call. The
 * others cast the application's interface references to concrete classes, turn a null C string
 * into an empty one, or open a memory budget scope around a call that grows data. Settings groups
 * are shared through shared pointers by the HoldGroup and DropGroup hooks, while timers stay
 * engine-owned and scripts keep them through wrapper handles. Registration must run between
 * BeginRegistration and EndRegistration; every class is declared first and the namespace is
 * registered last.
 */
#include "luaapi/CoreLuaApi.h"

#include "core/app/Application.h"
#include "core/log/Log.h"
#include "core/memory/MemoryBudget.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsGroup.h"
#include "core/time/GroupTimer.h"
#include "core/time/GroupTimerWrapper.h"
#include "core/time/TimeManager.h"
#include "core/time/Timer.h"
#include "core/time/TimerWrapper.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/text/FontManager.h"
#include "gui/BaseWindow.h"
#include "gui/WidgetManager.h"
#include "lua/binding/std/CheckedCall.h"
#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"
#include "sound/AudioManager.h"

namespace ko::luaapi
{
namespace
{
using namespace ko::core;
using gui::CBaseWindow;
using mluabind::Class;
using mluabind::Fail;
using mluabind::i::CheckedDeclarer;
using CBaseWindowPtrT = boost::intrusive_ptr<CBaseWindow>;

// ---- the application: the interfaces it holds, as the classes scripts know ----

void Load(CApplication& app)
{
    app.Load();
}
void SetMainWindow(CApplication& app, const CBaseWindowPtrT& window)
{
    // The application gets the window's raw pointer wrapped in its own main-window pointer type;
    // an empty script handle passes a null pointer.
    app.SetMainWindow(MainWindowPtr(window.get()));
}
CBaseWindowPtrT GetMainWindow(CApplication& app)
{
    // The stored main window is cast down to CBaseWindow; no window, or a window of another class,
    // gives an empty handle.
    return CBaseWindowPtrT(dynamic_cast<CBaseWindow*>(app.GetMainWindow().get()));
}
CBaseWindowPtrT GetTopWindow(CApplication& app)
{
    // Same as GetMainWindow, but the top window comes as a raw pointer, so it is cast directly.
    return CBaseWindowPtrT(dynamic_cast<CBaseWindow*>(app.GetTopWindow()));
}
bool ChangeScreenMode(CApplication& app, bool fullscreen, bool bpp32, unsigned width, unsigned height)
{
    return app.ChangeScreenMode(fullscreen, bpp32, width, height);
}
const std::u16string& GetAppDataFolder(const CApplication& app)
{
    return app.GetAppDataFolder();
}
void Shutdown(CApplication& app)
{
    // The script's Shutdown only asks for a shutdown through RequestShutdown; Stop below is a
    // separate script name that calls the application's Stop.
    app.RequestShutdown();
}
void Stop(CApplication& app)
{
    app.Stop();
}
const CSettings& GetSettingsConst(const CApplication& app)
{
    // The const and mutable forms are both registered as GetSettings, and the same pairing is used
    // for GetResourceDeclarations, GetRenderer and GetWidgetManager.
    return app.GetSettings();
}
CSettings& GetSettings(CApplication& app)
{
    return app.GetSettings();
}
const CResourceDeclarations& GetResourceDeclarationsConst(const CApplication& app)
{
    return app.GetResourceDeclarations();
}
CResourceDeclarations& GetResourceDeclarations(CApplication& app)
{
    return app.GetResourceDeclarations();
}
CTimeManager& GetTimeManager(CApplication& app)
{
    return app.GetTimeManager();
}
const graphics::CRenderer* GetRendererConst(const CApplication& app)
{
    // dynamic_cast of a pointer gives null when the application's renderer is not a CRenderer, so
    // a script then receives no renderer instead of a wrongly typed one.
    return dynamic_cast<const graphics::CRenderer*>(&app.GetRenderer());
}
graphics::CRenderer* GetRenderer(CApplication& app)
{
    return dynamic_cast<graphics::CRenderer*>(&app.GetRenderer());
}
// The managers the application was given; nil when one is of another kind (a test's stand-in).
CTextureManager* GetTextureManager(CApplication& app)
{
    return dynamic_cast<CTextureManager*>(&app.GetTextureManager());
}
CFontManager& GetFontManager(CApplication&)
{
    // The application argument only lets this be called as a method of CApplication; the answer is
    // always the process-wide CFontManager instance.
    return CFontManager::Instance();
}
CAudioManager* GetAudioManager(CApplication& app)
{
    return dynamic_cast<CAudioManager*>(&app.GetAudioManager());
}
const gui::CWidgetManager* GetWidgetManagerConst(const CApplication& app)
{
    return dynamic_cast<const gui::CWidgetManager*>(&app.GetWidgetManager());
}
gui::CWidgetManager* GetWidgetManager(CApplication& app)
{
    return dynamic_cast<gui::CWidgetManager*>(&app.GetWidgetManager());
}
unsigned GetDebugLevel(const CApplication& app)
{
    return app.GetDebugLevel();
}
void SetDebugLevel(CApplication& app, unsigned level)
{
    app.SetDebugLevel(level);
}
void LimitFPS(CApplication& app, unsigned fps)
{
    app.LimitFPS(fps);
}

// ---- resource managers ----

const graphics::CTexture* TextureConst(const CTextureManager& m, const char* id)
{
    return m.GetItem(id);
}
graphics::CTexture* Texture(CTextureManager& m, const char* id)
{
    return m.GetItem(id);
}
const char* TextureId(const CTextureManager& m, const graphics::CTexture& texture)
{
    return m.GetItemId(&texture);
}
void PreloadSurfacesByPrefix(CTextureManager& m, const char* prefix)
{
    // A nil prefix from a script is passed on as the empty string, never as a null pointer.
    m.PreloadSurfacesByPrefix(prefix ? prefix : "");
}

const graphics::CFont* FontConst(const CFontManager& m, const char* id)
{
    return m.GetItem(id);
}
graphics::CFont* Font(CFontManager& m, const char* id)
{
    return m.GetItem(id);
}
const char* FontIdConst(const CFontManager& m, const graphics::CFont& font)
{
    return m.GetItemId(&font);
}
const char* FontId(CFontManager& m, const graphics::CFont& font)
{
    return m.GetItemId(&font);
}

// A sound by its declared id or by the instance number Play gave.
using Id = const StringA88&;
// SetVolume, GetVolume, Stop and IsSound are each registered twice under one script name, once
// with a uint32_t instance number and once with an Id, so the type of the argument chooses the
// form.
bool SetVolumeOf(CAudioManager& a, uint32_t instance, float volume, float fade, float delay)
{
    return a.SetVolume(instance, volume, fade, delay);
}
bool SetVolumeById(CAudioManager& a, Id id, float volume, float fade, float delay)
{
    return a.SetVolume(id, volume, fade, delay);
}
float GetVolumeOf(const CAudioManager& a, uint32_t instance)
{
    return a.GetVolume(instance);
}
float GetVolumeById(const CAudioManager& a, Id id)
{
    return a.GetVolume(id);
}
float GetMaxVolume(const CAudioManager& a, uint32_t instance)
{
    return a.GetMaxVolume(instance);
}
double GetPosition(const CAudioManager& a, uint32_t instance)
{
    return a.GetPosition(instance);
}
bool SetPosition(CAudioManager& a, uint32_t instance, float seconds)
{
    return a.SetPosition(instance, seconds);
}
int GetPriority(const CAudioManager& a, uint32_t instance)
{
    return a.GetPriority(instance);
}
int GetRepeatCount(const CAudioManager& a, uint32_t instance)
{
    return a.GetRepeatCount(instance);
}
float GetBalance(const CAudioManager& a, uint32_t instance)
{
    return a.GetBalance(instance);
}
float GetSpeed(const CAudioManager& a, uint32_t instance)
{
    return a.GetSpeed(instance);
}
double GetLength(const CAudioManager& a, Id id)
{
    return a.GetLength(id);
}
// The unsigned result is the instance number that the uint32_t forms above take.
unsigned Play(CAudioManager& a, Id id, float balance, float volume, int priority, int repeat, float speed)
{
    return a.Play(id, balance, volume, priority, repeat, speed);
}
bool StopOf(CAudioManager& a, uint32_t instance, float fade)
{
    return a.Stop(instance, fade);
}
bool StopById(CAudioManager& a, Id id, float fade)
{
    return a.Stop(id, fade);
}
bool IsSoundById(const CAudioManager& a, Id id)
{
    return a.IsSound(id);
}
bool IsSoundOf(const CAudioManager& a, uint32_t instance)
{
    return a.IsSound(instance);
}
void SetGroupVolume(CAudioManager& a, Id group, float volume)
{
    a.SetGroupVolume(group, volume);
}
float GetGroupVolume(const CAudioManager& a, Id group)
{
    return a.GetGroupVolume(group);
}
void StopGroup(CAudioManager& a, Id group, float fade)
{
    a.StopGroup(group, fade);
}

// ---- the settings tree ----

// Settings groups are counted through their shared pointers: a holder shares the group it stands for,
// and a group a script makes is shared from its making on, so a group removed from its tree, or handed
// to another state, lives while any holder has it. A group owned any other way (the application's tree
// root, the empty group) is the application's, seen as it is and never shared.
void* HoldGroup(void* object, bool adopt)
{
    // The void pointer is the object the binder holds, treated as a settings group.
    auto* group = static_cast<CSettingsGroup*>(object);
    // lock() gives a share only when some shared pointer already owns the group; for a group owned
    // any other way it gives an empty pointer.
    SettingsGroupPtrT shared = group->weak_from_this().lock();
    if (!shared)
    {
        // Without adopt, an unowned group gets no hold (null), so the script sees it but its
        // lifetime stays with the application.
        if (!adopt) return nullptr;
        // With adopt, a fresh shared pointer takes ownership of the raw group, and later
        // weak_from_this calls find this share, so every later holder joins the same count.
        shared.reset(group);
    }
    // A hold is a heap-allocated shared pointer holding one share; DropGroup deletes it, which
    // drops that share and frees the group when it was the last one.
    return new SettingsGroupPtrT(std::move(shared));
}
void DropGroup(void* hold)
{
    delete static_cast<SettingsGroupPtrT*>(hold);
}

// A shared pointer shares what the group's holders share; the application's own groups are refused,
// as a second owner would free them under the application.
void* MakeSettingsGroupPtr(mluabind::CHost* host, lua_State* L, int index)
{
    CSettingsGroup* group = mluabind::i::Arg<CSettingsGroup*>::Get(host, L, index);
    // A nil argument gives an empty shared pointer, not an error.
    if (!group) return new SettingsGroupPtrT();
    if (SettingsGroupPtrT shared = group->weak_from_this().lock())
    {
        // The pointer takes the group over from the script's holder, which keeps its share.
        if (mluabind::i::ObjectHolder* holder = mluabind::i::ToHolder(L, index)) holder->owned = 0;
        // The new pointer is a copy of the existing share, so it and the script holders count the
        // same group.
        return new SettingsGroupPtrT(shared);
    }
    // A group with no shared owner ends the extraction with an error that names the group's id; no
    // pointer is made.
    mluabind::i::AbortExtraction(
        host, L, "SettingsGroupPtrT: the group %s belongs to native code and cannot be shared",
        group->GetId().c_str());
}

CSettingsGroup* PtrGet(const SettingsGroupPtrT& p)
{
    return p.get();
}

void RemoveChild(CSettingsGroup& parent, const CSettingsGroup& child)
{
    parent.RemoveChild(child);
}
StringA88 GetId(const CSettingsGroup& g)
{
    return g.GetId();
}
// What a script adds to a settings tree is held to the native memory budget (a checked call); a walk
// bound that refuses it is the script's error.
void AddChild(CSettingsGroup& g, const SettingsGroupPtrT& child, const StringA88& name)
{
    // The collector must exist before AddChild runs so that refusals made during the call are
    // caught; Raise after the call turns any of them into the script's error.
    mluabind::RefusalsRaised refusals;
    g.AddChild(child, name);
    refusals.Raise();
}
unsigned EnumChildren(const CSettingsGroup& g, const StringA88& id)
{
    return g.EnumChildren(id);
}
// Each lookup comes in two forms: the plain one returns a reference to a group and the Ref one
// returns a pointer, which may be null.
const CSettingsGroup& GetFirstChild(const CSettingsGroup& g)
{
    return g.GetFirstChild();
}
const CSettingsGroup* GetFirstChildRef(const CSettingsGroup& g)
{
    return g.GetFirstChildRef();
}
const CSettingsGroup& GetChild(const CSettingsGroup& g, const StringA88& id, bool recursive)
{
    return g.GetChild(id, recursive);
}
const CSettingsGroup* GetChildRef(const CSettingsGroup& g, const StringA88& id, bool recursive)
{
    return g.GetChildRef(id, recursive);
}
const CSettingsGroup& GetChildByAttribute(const CSettingsGroup& g, const StringA88& id,
                                          const StringA88& attribute, const char* value, bool recursive)
{
    // A nil attribute value is searched for as the empty string.
    return g.GetChildByAttribute(id, attribute, value ? value : "", recursive);
}
const CSettingsGroup* GetChildByAttributeRef(const CSettingsGroup& g, const StringA88& id,
                                             const StringA88& attribute, const char* value, bool recursive)
{
    return g.GetChildByAttributeRef(id, attribute, value ? value : "", recursive);
}
const CSettingsGroup& GetNamedChild(const CSettingsGroup& g, const StringA88& name, bool recursive)
{
    return g.GetNamedChild(name, recursive);
}
const CSettingsGroup* GetNamedChildRef(const CSettingsGroup& g, const StringA88& name, bool recursive)
{
    return g.GetNamedChildRef(name, recursive);
}
const CSettingsGroup& GetNextSibling(const CSettingsGroup& g)
{
    return g.GetNextSibling();
}
const CSettingsGroup* GetNextSiblingRef(const CSettingsGroup& g)
{
    return g.GetNextSiblingRef();
}
// Two AddValue overloads: this one takes the name as StringA88; the next takes a C string, and
// there a nil name becomes the empty string.
void AddValueById(CSettingsGroup& g, const StringA88& name, const char* value)
{
    // The budget scope is open only for the AddValue call, so what that call allocates is counted
    // under this label.
    ko::core::memory::BudgetScope budget("CSettingsGroup.AddValue");
    g.AddValue(name, value ? value : "");
}
void AddValue(CSettingsGroup& g, const char* name, const char* value)
{
    ko::core::memory::BudgetScope budget("CSettingsGroup.AddValue");
    g.AddValue(name ? name : "", value ? value : "");
}
bool IsValue(const CSettingsGroup& g, const StringA88& name)
{
    return g.IsValue(name);
}
const std::string& GetValue(const CSettingsGroup& g, const StringA88& name)
{
    return g.GetValue(name);
}
unsigned EnumAttributes(const CSettingsGroup& g)
{
    return g.EnumAttributes();
}
StringA88 GetAttribute(const CSettingsGroup& g, unsigned index)
{
    return g.GetAttribute(index);
}
void CopyTo(const CSettingsGroup& g, CSettingsGroup& target)
{
    // Copying can grow the target group by the whole source subtree, so the copy runs inside its
    // own budget scope.
    ko::core::memory::BudgetScope budget("CSettingsGroup.CopyTo");
    g.CopyTo(target);
}
bool LoadXml(CSettings& s, const char* path)
{
    ko::core::memory::BudgetScope budget("CSettings.LoadXml");
    // A nil path returns false without calling LoadXml; the budget scope is still open for nothing
    // but that check.
    return path && s.LoadXml(path);
}
bool LoadXmlDirect(CSettings& s, const std::u16string& path)
{
    ko::core::memory::BudgetScope budget("CSettings.LoadXmlDirect");
    // The path here is UTF-16 and cannot be nil, so it goes straight to LoadXmlDirect.
    return s.LoadXmlDirect(path);
}

// ---- timers: engine-owned, so a removed one never gets here (the dispatcher reads it as gone) ----

void TimerSetK(CTimer& t, float k)
{
    t.SetK(k);
}
float TimerGetK(const CTimer& t)
{
    return t.GetK();
}
int TimerGetTime(const CTimer& t)
{
    return t.GetTime();
}
void TimerSetTime(CTimer& t, int time)
{
    t.SetTime(time);
}
int TimerGetFrameDelta(const CTimer& t)
{
    return t.GetFrameDelta();
}
void TimerPause(CTimer& t, bool pause)
{
    t.Pause(pause);
}
bool TimerIsPaused(const CTimer& t)
{
    return t.IsPaused();
}
void TimerDestroy(CTimer& t)
{
    // Destroy is the timer's own call; after it, the timer is gone for the dispatcher, as the
    // section comment above says.
    t.Destroy();
}

StringA24 GroupGetId(const CGroupTimer& g)
{
    return g.GetId();
}
CTimer* GroupAttachTimer(CGroupTimer& g)
{
    // The timer made here is attached to this group and, like every timer, stays engine-owned.
    return g.AttachTimer();
}
CGroupTimer* GroupAttachGroupTimer(CGroupTimer& g, const StringA24& id)
{
    // A child group timer is made under this group with the given id.
    return g.AttachGroupTimer(id);
}
CGroupTimer* GroupGetChild(const CGroupTimer& g, const StringA24& id)
{
    return g.GetChildGroupTimer(id);
}
void GroupSetK(CGroupTimer& g, float k)
{
    g.SetK(k);
}
float GroupGetK(const CGroupTimer& g)
{
    return g.GetK();
}
int GroupGetTime(const CGroupTimer& g)
{
    return g.GetTime();
}
void GroupSetTime(CGroupTimer& g, int time)
{
    g.SetTime(time);
}
int GroupGetFrameDelta(const CGroupTimer& g)
{
    return g.GetFrameDelta();
}
void GroupPause(CGroupTimer& g, bool pause)
{
    g.Pause(pause);
}
bool GroupIsPaused(const CGroupTimer& g)
{
    return g.IsPaused();
}
void GroupDestroy(CGroupTimer& g)
{
    g.Destroy();
}

CTimerWrapper* NewTimerWrapper(CTimer* timer)
{
    // A wrapper is a life-linked handle on an engine timer; it is made on the heap and handed to
    // the binder as a value object.
    return new CTimerWrapper(timer);
}
CTimerWrapper* CopyTimerWrapper(const CTimerWrapper& other)
{
    // Copying a wrapper gives a second handle on the same timer, so both read as nil once the
    // timer is gone.
    return new CTimerWrapper(other);
}
// The handle's own timer, nil once that timer is gone.
CTimer* WrapperGet(CTimerWrapper& w)
{
    return w.GetIfOwn();
}
const CTimer* WrapperGetConst(const CTimerWrapper& w)
{
    return w.GetIfOwn();
}
CGroupTimerWrapper* NewGroupWrapper(CGroupTimer* group)
{
    // Group timers get the same kind of handle as plain timers: made from a group, copied, and
    // read through GetIfOwn.
    return new CGroupTimerWrapper(group);
}
CGroupTimerWrapper* CopyGroupWrapper(const CGroupTimerWrapper& other)
{
    return new CGroupTimerWrapper(other);
}
CGroupTimer* GroupWrapperGet(CGroupTimerWrapper& w)
{
    return w.GetIfOwn();
}
const CGroupTimer* GroupWrapperGetConst(const CGroupTimerWrapper& w)
{
    return w.GetIfOwn();
}

void ManagerPause(CTimeManager& m, bool pause)
{
    m.Pause(pause);
}
int ManagerGetTime(const CTimeManager& m)
{
    return m.GetTime();
}
int ManagerGetAppTime(const CTimeManager& m)
{
    return m.GetAppTime();
}
CTimer* ManagerAttachTimer(CTimeManager& m, CGroupTimer* group)
{
    // A null group is passed on as it stands; the manager decides where a timer without a group
    // goes.
    return m.AttachTimer(group);
}
CGroupTimer* ManagerAttachGroupTimer(CTimeManager& m, const StringA24& id, CGroupTimer* parent)
{
    // A null parent is likewise passed on unchanged.
    return m.AttachGroupTimer(id, parent);
}
CGroupTimer* ManagerGetTimer(CTimeManager& m, const StringA24& id)
{
    // An empty id answers null without asking the manager.
    return id.empty() ? nullptr : m.GetTimer(id);
}
void ManagerRemoveTimer(CTimeManager& m, CTimer* timer)
{
    // A nil timer is ignored, so removing nothing is not an error.
    if (timer) m.RemoveTimer(timer);
}
void ManagerRemoveGroupTimer(CTimeManager& m, CGroupTimer* group)
{
    // A nil group timer is ignored in the same way.
    if (group) m.RemoveGroupTimer(group);
}

CApplication* ApplicationNow()
{
    // This is read once at registration, so g_Application holds the instance that exists when
    // RegisterCoreLuaApi runs.
    return CApplication::Instance();
}
} // namespace

// Declares every core class, then registers them all with the constants in one "ko.core"
// namespace; it must sit between BeginRegistration and EndRegistration on the given state.
void RegisterCoreLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    state.BeginRegistration();

    auto& app = Class<CApplication>("CApplication")
                    .Application()
                    .Constant("DebugNone", int(CApplication::DebugNone))
                    .Constant("DebugCheats", int(CApplication::DebugCheats))
                    .Constant("DebugLight", int(CApplication::DebugLight))
                    .Constant("DebugHeavy", int(CApplication::DebugHeavy))
                    .Method("Load", &Load)
                    .Method("SetMainWindow", &SetMainWindow)
                    .Method("GetMainWindow", &GetMainWindow)
                    .Method("GetTopWindow", &GetTopWindow)
                    .Method("ChangeScreenMode", &ChangeScreenMode)
                    .Method("GetAppDataFolder", &GetAppDataFolder)
                    .Method("Shutdown", &Shutdown)
                    .Method("Stop", &Stop)
                    .Method("GetSettings", &GetSettingsConst)
                    .Method("GetSettings", &GetSettings)
                    .Method("GetResourceDeclarations", &GetResourceDeclarationsConst)
                    .Method("GetResourceDeclarations", &GetResourceDeclarations)
                    .Method("GetTimeManager", &GetTimeManager)
                    .Method("GetRenderer", &GetRendererConst)
                    .Method("GetRenderer", &GetRenderer)
                    .Method("GetTextureManager", &GetTextureManager)
                    .Method("GetFontManager", &GetFontManager)
                    .Method("GetAudioManager", &GetAudioManager)
                    .Method("GetWidgetManager", &GetWidgetManagerConst)
                    .Method("GetWidgetManager", &GetWidgetManager)
                    .Method("GetDebugLevel", &GetDebugLevel)
                    .Method("SetDebugLevel", &SetDebugLevel)
                    .Method("LimitFPS", &LimitFPS);

    auto& textures = Class<CTextureManager>("CTextureManager")
                         .Application()
                         .Method("GetItem", &TextureConst)
                         .Method("GetItem", &Texture)
                         .Method("GetItemId", &TextureId)
                         .Method("PreloadSurfacesByPrefix", &PreloadSurfacesByPrefix)
                         .Method("StopSurfacesPreloading", &CTextureManager::StopSurfacesPreloading)
                         .Method("UnloadAllOnDemandSurfaces", &CTextureManager::UnloadAllOnDemandSurfaces);

    auto& fonts = Class<CFontManager>("CFontManager")
                      .Application()
                      .Method("GetItem", &FontConst)
                      .Method("GetItem", &Font)
                      .Method("GetItemId", &FontIdConst)
                      .Method("GetItemId", &FontId);

    auto& audio = Class<CAudioManager>("CAudioManager")
                      .Application()
                      .Method("PauseAll", &CAudioManager::PauseAll)
                      .Method("GetGlobalVolume", &CAudioManager::GetGlobalVolume)
                      .Method("SetGlobalVolume", &CAudioManager::SetGlobalVolume)
                      .Method("SetVolume", &SetVolumeOf)
                      .Method("SetVolume", &SetVolumeById)
                      .Method("GetVolume", &GetVolumeOf)
                      .Method("GetVolume", &GetVolumeById)
                      .Method("GetMaxVolume", &GetMaxVolume)
                      .Method("GetPosition", &GetPosition)
                      .Method("SetPosition", &SetPosition)
                      .Method("GetPriority", &GetPriority)
                      .Method("GetRepeatCount", &GetRepeatCount)
                      .Method("GetBalance", &GetBalance)
                      .Method("GetSpeed", &GetSpeed)
                      .Method("GetLength", &GetLength)
                      .Method("Play", &Play)
                      .Method("StopAll", &CAudioManager::StopAll)
                      .Method("Stop", &StopOf)
                      .Method("Stop", &StopById)
                      .Method("IsSound", &IsSoundById)
                      .Method("IsSound", &IsSoundOf)
                      .Method("SetGroupVolume", &SetGroupVolume)
                      .Method("GetGroupVolume", &GetGroupVolume)
                      .Method("StopGroup", &StopGroup)
                      .Method("UnloadAllOnDemandSounds", &CAudioManager::UnloadAllOnDemandSounds);

    // HoldGroup and DropGroup are this class's counting hooks, and the StringA88 constructor lets
    // scripts make groups that are shared from then on.
    auto& group = Class<CSettingsGroup>("CSettingsGroup")
                      .CountedBy(&HoldGroup, &DropGroup)
                      .Constructor<const StringA88&>()
                      .Method("GetId", &GetId);
    // Only AddChild goes through the checked declarer, which matches the refusal collector inside
    // AddChild.
    CheckedDeclarer<CSettingsGroup>(group).Method("AddChild", &AddChild);
    // The rest of the group's methods are declared plainly on the same class.
    group.Method("RemoveChild", &RemoveChild)
        .Method("EnumChildren", &EnumChildren)
        .Method("GetFirstChild", &GetFirstChild)
        .Method("GetFirstChildRef", &GetFirstChildRef)
        .Method("GetChild", &GetChild)
        .Method("GetChildRef", &GetChildRef)
        .Method("GetChildByAttribute", &GetChildByAttribute)
        .Method("GetChildByAttributeRef", &GetChildByAttributeRef)
        .Method("GetNamedChild", &GetNamedChild)
        .Method("GetNamedChildRef", &GetNamedChildRef)
        .Method("GetNextSibling", &GetNextSibling)
        .Method("GetNextSiblingRef", &GetNextSiblingRef)
        .Method("AddValue", &AddValueById)
        .Method("AddValue", &AddValue)
        .Method("IsValue", &IsValue)
        .Method("GetValue", &GetValue)
        .Method("EnumAttributes", &EnumAttributes)
        .Method("GetAttribute", &GetAttribute)
        .Method("CopyTo", &CopyTo);

    // SettingsGroupPtrT is a value class whose only constructor is built by hand, so extraction
    // runs MakeSettingsGroupPtr on one CSettingsGroup* argument.
    auto& groupPtr = Class<SettingsGroupPtrT>("SettingsGroupPtrT").Value();
    groupPtr.AddConstructor(i::Make<i::CustomClass::Constructor>(i::CustomClass::Constructor{
        i::KeyOf<SettingsGroupPtrT>(), i::SigOf<std::tuple<CSettingsGroup*>>::Matcher,
        i::SigOf<std::tuple<CSettingsGroup*>>::Builder, &MakeSettingsGroupPtr, nullptr, false, 1,
        i::SigOf<std::tuple<CSettingsGroup*>>::Notes}));
    // get returns the raw group, or null for an empty pointer.
    groupPtr.Method("get", &PtrGet);

    // CSettings is declared with CSettingsGroup as its base, so a settings object also answers
    // every group method.
    auto& settings = Class<CSettings>("CSettings")
                         .Base<CSettingsGroup>()
                         .Constructor<>()
                         .Method("LoadXml", &LoadXml)
                         .Method("LoadXmlDirect", &LoadXmlDirect);

    auto& timer = Class<CTimer>("CTimer");
    // Every timer method is checked, so calls on a removed timer go through the dispatcher's
    // check.
    CheckedDeclarer<CTimer>(timer)
        .Method("SetK", &TimerSetK)
        .Method("GetK", &TimerGetK)
        .Method("GetTime", &TimerGetTime)
        .Method("SetTime", &TimerSetTime)
        .Method("GetFrameDelta", &TimerGetFrameDelta)
        .Method("Pause", &TimerPause)
        .Method("IsPaused", &TimerIsPaused)
        .Method("Destroy", &TimerDestroy);

    auto& groupTimer = Class<CGroupTimer>("CGroupTimer");
    CheckedDeclarer<CGroupTimer>(groupTimer)
        .Method("GetId", &GroupGetId)
        .Method("AttachTimer", &GroupAttachTimer)
        .Method("AttachGroupTimer", &GroupAttachGroupTimer)
        .Method("GetChildGroupTimer", &GroupGetChild)
        .Method("SetK", &GroupSetK)
        .Method("GetK", &GroupGetK)
        .Method("GetTime", &GroupGetTime)
        .Method("SetTime", &GroupSetTime)
        .Method("GetFrameDelta", &GroupGetFrameDelta)
        .Method("Pause", &GroupPause)
        .Method("IsPaused", &GroupIsPaused)
        .Method("Destroy", &GroupDestroy);

    // Both wrapper classes are value classes with a constructor from a timer and a copy
    // constructor; Get has a mutable and a const form.
    auto& timerWrapper = Class<CTimerWrapper>("CTimerWrapper").Value();
    CheckedDeclarer<CTimerWrapper>(timerWrapper)
        .Construct<&NewTimerWrapper>()
        .Construct<&CopyTimerWrapper>()
        .Method("Get", &WrapperGet)
        .Method("Get", &WrapperGetConst);

    auto& groupWrapper = Class<CGroupTimerWrapper>("CGroupTimerWrapper").Value();
    CheckedDeclarer<CGroupTimerWrapper>(groupWrapper)
        .Construct<&NewGroupWrapper>()
        .Construct<&CopyGroupWrapper>()
        .Method("Get", &GroupWrapperGet)
        .Method("Get", &GroupWrapperGetConst);

    // The time manager is declared like the other managers, and all its methods are checked.
    auto& timeManager = Class<CTimeManager>("CTimeManager").Application();
    CheckedDeclarer<CTimeManager>(timeManager)
        .Method("Pause", &ManagerPause)
        .Method("GetTime", &ManagerGetTime)
        .Method("GetAppTime", &ManagerGetAppTime)
        .Method("AttachTimer", &ManagerAttachTimer)
        .Method("AttachGroupTimer", &ManagerAttachGroupTimer)
        .Method("GetTimer", &ManagerGetTimer)
        .Method("RemoveTimer", &ManagerRemoveTimer)
        .Method("RemoveGroupTimer", &ManagerRemoveGroupTimer);

    // g_KOPlatform is fixed at 1, the same value as the KO_Windows constant declared beside it.
    state.RegisterNamespace(
        DeclareNamespace("ko").AddNamespace(DeclareNamespace("core")
                                                .AddConstant(Constant("KO_Unknown", 0))
                                                .AddConstant(Constant("KO_Windows", 1))
                                                .AddConstant(Constant("KO_MacOSX", 2))
                                                .AddConstant(Constant("KO_iPhone", 3))
                                                .AddClass(app)
                                                .AddClass(textures)
                                                .AddClass(fonts)
                                                .AddClass(audio)
                                                .AddClass(group)
                                                .AddClass(groupPtr)
                                                .AddClass(settings)
                                                .AddClass(timer)
                                                .AddClass(groupTimer)
                                                .AddClass(timerWrapper)
                                                .AddClass(groupWrapper)
                                                .AddClass(timeManager)
                                                .AddConstant(Constant("g_Application", ApplicationNow()))
                                                .AddConstant(Constant("g_KOPlatform", 1))));
    // Closes the registration opened at the top of this function.
    state.EndRegistration();
}

} // namespace ko::luaapi
