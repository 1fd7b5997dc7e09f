/*
 * Registers the game's C++ classes and free functions into Lua states under the table "game". Each
 * binder first pins the state and then asks FirstBinding whether its part is still unmarked on
 * that state, so a part is registered once per state. Declarations are wrapped between
 * BeginRegistration and EndRegistration. BindGame registers the "__QEBindGame" entry, the shared
 * classes and the options and records part. QEBindGame, which Lua reaches through that entry, adds
 * the shared classes, free functions for settings, the background sounds and the bordered clip
 * drawer. The adaptors in the anonymous namespace turn overloads, singletons and pointer arguments
 * into single free functions for the binder.
 */
#include "game/luaapi/GameLuaApi.h"

#include "anim/Clip.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "game/App.h"
#include "game/GameQuest.h"
#include "game/effects/GameEffects.h"
#include "game/luaapi/ClipFunctions.h"
#include "game/options/GameOptions.h"
#include "game/profiles/ProfileManager.h"
#include "game/records/RecordTable.h"
#include "game/sound/BackgroundSounds.h"
#include "game/sound/TrackManager.h"
#include "graphics/render/Renderer.h"
#include "gui/BaseWidget.h"
#include "lua/host/BindOnce.h"
#include "lua/binding/Declare.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/binding/InstanceTable.h"
#include "lua/host/Lua.h"
#include "luaapi/ReportOnce.h"

namespace game
{
namespace
{
using mluabind::Class;
using mluabind::DeclareNamespace;
using mluabind::Function;
using mluabind::NamespaceDeclaration;
using W = const std::u16string&;
using ko::misc::anim::CClip;

// Each part is bound once per state: a second binding would list every member twice.
bool FirstBinding(ko::lua::CLua& state, const char* part)
{
    // The mark's key is "game." plus the part, for example "game.classes". Callers stop when
    // MarkBound answers false.
    return ko::lua::MarkBound(state, (std::string("game.") + part).c_str());
}
using ko::lua::DeclareInstanceTable;

// ---- adaptors ----

bool IsValidProfileName(W name)
{
    // A name counts as valid when any character is not a plain space: "" and "   " are rejected
    // and " a" is accepted. Only u' ' counts as a space, so a tab makes a name valid.
    return name.find_first_not_of(u' ') != std::u16string::npos;
}
int NextClipPhraseTime(const CClip& clip, bool previous)
{
    return GetNextClipPhraseTime(clip, previous);
}
int CharToInt(char c)
{
    // The value goes through signed char, so bytes above 127 come out negative on every platform:
    // byte 0xE9 gives -23, not 233.
    return static_cast<signed char>(c);
}
std::u16string CreateGUIDString()
{
    // The ANSI id is widened to UTF-16, the string type the bindings take.
    return ko::AnsiToWide(ko::CreateUniqueId());
}
int GetDificultyLevel()
{
    // Reads the options singleton, so these free functions need no CGameOptions instance in Lua.
    return CGameOptions::Instance().GetDificultyLevel();
}
void SetDificultyLevel(int level)
{
    CGameOptions::Instance().SetDificultyLevel(level);
}
int GetSoundVolume()
{
    // The volume is truncated to an int, so 57.9 gives 57.
    return ko::misc::detail::TruncToInt(CGameOptions::Instance().GetSoundVolume());
}
int GetMusicVolume()
{
    return ko::misc::detail::TruncToInt(CGameOptions::Instance().GetMusicVolume());
}
void RenderBordered(ko::graphics::CRenderer* renderer, const CClip* clip, float x, float y,
                    ko::graphics::Color color)
{
    // A missing renderer stops here, and HasRenderer makes the report under the Lua name.
    if (!ko::luaapi::HasRenderer(renderer, "game.misc.RenderBorderedClip")) return;
    if (!clip)
    {
        // Kept apart from the renderer's report, so each is made once.
        ko::luaapi::ReportOnce("game.misc.RenderBorderedClip (clip)",
                               "no clip given (nil), nothing is drawn");
        return;
    }
    // RenderBorderedClip takes a non-const clip because it calls Draw on it, while the binding
    // hands over a const pointer.
    RenderBorderedClip(*renderer, const_cast<CClip&>(*clip), x, y, color);
}
void BindGameInto(ko::lua::CLua& state)
{
    // Exposed to Lua as "__QEBindGame", so a script passes a state and QEBindGame binds the game
    // into it.
    QEBindGame(state);
}
CProfileAchievementsStats& Stats(CProfile& profile)
{
    // Returns a reference into the profile, so script changes through the stats object reach the
    // profile's own stats.
    return profile.GetAchievementsStats();
}
const CProfile* ProfileAt(const CProfileManager& m, unsigned index)
{
    // This and ProfileNamed each pick one overload of GetProfile. Both are bound under the one Lua
    // name "GetProfile", with an index or a name as the argument.
    return m.GetProfile(index);
}
const CProfile* ProfileNamed(const CProfileManager& m, W name)
{
    return m.GetProfile(name);
}
void SelectNamed(CProfileManager& m, W name)
{
    // SelectNamed and SelectAt pick the name and index overloads of SetCurrentProfile, and both
    // are bound under that one Lua name.
    m.SetCurrentProfile(name);
}
void SelectAt(CProfileManager& m, unsigned index)
{
    m.SetCurrentProfile(index);
}

// ---- classes ----

mluabind::i::CCl<CTrackManager>& TrackManagerClass()
{
    // The track manager's class, whose instance is exposed next to it in BindGameClasses as the
    // table "g_TrackManager".
    return Class<CTrackManager>("CTrackManager")
        .Application()
        .Method("InitTracks", &CTrackManager::InitTracks)
        .Method("SetActiveGroup", &CTrackManager::SetActiveGroup)
        .Method("ReplayGroup", &CTrackManager::ReplayGroup);
}

mluabind::i::CCl<CApp>& AppClass()
{
    // The application states are exposed as int constants so scripts can compare them with
    // GetState.
    return Class<CApp>("CApp")
        .Application()
        .Constant("StateNormal", int(CApp::StateNormal))
        .Constant("StateRecord", int(CApp::StateRecord))
        .Constant("StatePlayback", int(CApp::StatePlayback))
        .Method("GetState", &CApp::GetState)
        .Method("GetStateLevel", &CApp::GetStateLevel);
}

mluabind::i::CCl<CGameQuest>& GameQuestClass()
{
    // With a default constructor bound, scripts can create quests and load them themselves.
    return Class<CGameQuest>("CGameQuest")
        .Value()
        .Constructor<>()
        .Method("Load", &CGameQuest::Load)
        .Method("GetLevelById", &CGameQuest::GetLevelById);
}

mluabind::i::CCl<CProfileAchievementsStats>& StatsClass()
{
    using S = CProfileAchievementsStats;
    // The four properties are bound straight to data members, and the level methods are bound as
    // they stand.
    return Class<S>("CProfileAchievementsStats")
        .Counted()
        .Property("RightClicksInSuccess", &S::m_RightClicksInSuccess)
        .Property("HogObjectsFoundInSuccess", &S::m_HogObjectsFoundInSuccess)
        .Property("GameTime", &S::m_GameTime)
        .Property("HogTime", &S::m_HogTime)
        .Method("AddEasyLevel", &S::AddEasyLevel)
        .Method("AddHardLevel", &S::AddHardLevel)
        .Method("EnumEasyLevels", &S::EnumEasyLevels)
        .Method("EnumHardLevels", &S::EnumHardLevels);
}

mluabind::i::CCl<CProfile>& ProfileClass()
{
    using P = CProfile;
    // Every enum value is exposed as an int constant. GetAchievementsStats goes through Stats, so
    // scripts get the profile's own stats object.
    return Class<P>("CProfile")
        .Counted()
        .Constructor<>()
        .Constant("SaveGameTypeBase", int(P::SaveGameTypeBase))
        .Constant("SaveGameTypeBonus", int(P::SaveGameTypeBonus))
        .Constant("GameStepTypeLevel", int(P::GameStepTypeLevel))
        .Constant("GameStepTypeComics", int(P::GameStepTypeComics))
        .Constant("LevelStateTypeNew", int(P::LevelStateTypeNew))
        .Constant("LevelStateTypeInGame", int(P::LevelStateTypeInGame))
        .Constant("LevelStateTypeFinished", int(P::LevelStateTypeFinished))
        .Method("GetGUID", &P::GetGUID)
        .Method("GetName", &P::GetName)
        .Method("SetName", &P::SetName)
        .Method("GetGameGUID", &P::GetGameGUID)
        .Method("SetGameGUID", &P::SetGameGUID)
        .Method("GetStep", &P::GetStep)
        .Method("SetStep", &P::SetStep)
        .Method("SetSaveGameType", &P::SetSaveGameType)
        .Method("GetSaveGameType", &P::GetSaveGameType)
        .Method("GetStepType", &P::GetStepType)
        .Method("SetStepType", &P::SetStepType)
        .Method("GetLevelState", &P::GetLevelState)
        .Method("SetLevelState", &P::SetLevelState)
        .Method("GetPointsCount", &P::GetPointsCount)
        .Method("SetPointsCount", &P::SetPointsCount)
        .Method("GetHintsCount", &P::GetHintsCount)
        .Method("SetHintsCount", &P::SetHintsCount)
        .Method("GetThermometerPoints", &P::GetThermometerPoints)
        .Method("SetThermometerPoints", &P::SetThermometerPoints)
        .Method("GetAlphaThermometerPoints", &P::GetAlphaThermometerPoints)
        .Method("SetAlphaThermometerPoints", &P::SetAlphaThermometerPoints)
        .Method("GetHintsUseCount", &P::GetHintsUseCount)
        .Method("SetHintsUseCount", &P::SetHintsUseCount)
        .Method("GetHintsUseFlag", &P::GetHintsUseFlag)
        .Method("SetHintsUseFlag", &P::SetHintsUseFlag)
        .Method("GetSaveFileName", &P::GetSaveFileName)
        .Method("SetComicsStepAvailable", &P::SetComicsStepAvailable)
        .Method("SetLevelStepAvailable", &P::SetLevelStepAvailable)
        .Method("IsComicsStepAvailable", &P::IsComicsStepAvailable)
        .Method("IsLevelStepAvailable", &P::IsLevelStepAvailable)
        .Method("ClearLevelSteps", &P::ClearLevelSteps)
        .Method("SetVariableValue", &P::SetVariableValue)
        .Method("GetVariableValue", &P::GetVariableValue)
        .Method("GetAchievementsStats", &Stats)
        .Method("UpdateSaveFileCRC", &P::UpdateSaveFileCRC)
        .Method("CheckSaveFileCRC", &P::CheckSaveFileCRC);
}

mluabind::i::CCl<CProfileManager>& ProfileManagerClass()
{
    using M = CProfileManager;
    // The two SetCurrentProfile entries and the two GetProfile entries share Lua names and take a
    // name or an index.
    return Class<M>("CProfileManager")
        .Application()
        .Method("Save", &M::Save)
        .Method("SetCurrentProfile", &SelectNamed)
        .Method("SetCurrentProfile", &SelectAt)
        .Method("EnumProfiles", &M::EnumProfiles)
        .Method("GetProfile", &ProfileAt)
        .Method("GetProfile", &ProfileNamed)
        .Method("GetCurrentProfile", &M::GetCurrentProfile)
        .Method("Rename", &M::Rename)
        .Method("DeleteProfile", &M::DeleteProfile)
        .Method("CreateProfile", &M::CreateProfile)
        .Method("Clear", &M::Clear)
        .Method("GetSavesFolder", &M::GetSavesFolder)
        .Method("GetCorruptFlag", &M::GetCorruptFlag)
        .Method("SetCorruptFlag", &M::SetCorruptFlag);
}

mluabind::i::CCl<ScreenModeInfo>& ScreenModeClass()
{
    using S = ScreenModeInfo;
    // Two constructors are bound: an empty one and a copy from another ScreenModeInfo.
    return Class<S>("ScreenModeInfo")
        .Value()
        .Constructor<>()
        .Constructor<const S&>()
        .Property("Width", &S::Width)
        .Property("Height", &S::Height)
        .Property("Bpp32", &S::Bpp32)
        .Property("FullScreen", &S::FullScreen)
        .Property("KeepProportions", &S::KeepProportions);
}

template <typename C> C& OptionsConstants(C& c)
{
    // Shared by the full options class and the constants-only class of QEBindGame, so the constant
    // names and values are the same on both paths.
    return c.Constant("DificultyLevelNoirmal", int(CGameOptions::DificultyLevelNoirmal))
        .Constant("DificultyLevelHard", int(CGameOptions::DificultyLevelHard));
}

mluabind::i::CCl<CGameOptions>& OptionsClass()
{
    using O = CGameOptions;
    // The constants are declared on the class before its methods are chained on.
    return OptionsConstants(Class<O>("CGameOptions").Application())
        .Method("UpdateLocalSettings", &O::UpdateLocalSettings)
        .Method("Save", &O::Save)
        .Method("RestoreOptions", &O::RestoreOptions)
        .Method("RestoreResolution", &O::RestoreResolution)
        .Method("GetDificultyLevel", &O::GetDificultyLevel)
        .Method("SetDificultyLevel", &O::SetDificultyLevel)
        .Method("SetSoundVolume", &O::SetSoundVolume)
        .Method("GetSoundVolume", &O::GetSoundVolume)
        .Method("SetMusicVolume", &O::SetMusicVolume)
        .Method("GetMusicVolume", &O::GetMusicVolume)
        .Method("SetVoiceVolume", &O::SetVoiceVolume)
        .Method("GetVoiceVolume", &O::GetVoiceVolume)
        .Method("GetScreenMode", &O::GetScreenMode)
        .Method("SetScreenMode", &O::SetScreenMode)
        .Method("GetBrightness", &O::GetBrightness)
        .Method("SetBrightness", &O::SetBrightness)
        .Method("IsCustomCursors", &O::IsCustomCursors)
        .Method("SetCustomCursors", &O::SetCustomCursors)
        .Method("GetFullScreenMode", &O::GetFullScreenMode)
        .Method("SetFullScreenMode", &O::SetFullScreenMode)
        .Method("GetProportionsMode", &O::GetProportionsMode)
        .Method("SetProportionsMode", &O::SetProportionsMode)
        .Method("ApplyOptionsChanges", &O::ApplyOptionsChanges)
        .Method("ApplyMusicChanges", &O::ApplyMusicChanges);
}

mluabind::i::CCl<CRecordTable>& RecordTableClass()
{
    using R = CRecordTable;
    return Class<R>("CRecordTable")
        .Application()
        .Method("GetRecords", &R::GetRecords)
        .Method("Clear", &R::Clear)
        .Method("GetLastRecordPos", &R::GetLastRecordPos)
        .Method("AddRecord", &R::AddRecord)
        .Method("Save", &R::Save);
}

mluabind::i::CCl<CBackgroundSounds>& BackgroundSoundsClass()
{
    using B = CBackgroundSounds;
    // Each of the sound manager's methods is bound directly, with no adaptor.
    return Class<B>("CBackgroundSounds")
        .Application()
        .Method("InsertSound", &B::InsertSound)
        .Method("AddSceneInfoToSound", &B::AddSceneInfoToSound)
        .Method("Stop", &B::Stop)
        .Method("Update", &B::Update)
        .Method("UpdateSoundsVolume", &B::UpdateSoundsVolume)
        .Method("ReplaySound", &B::ReplaySound)
        .Method("Init", &B::Init);
}
} // namespace

void BindGameClasses(ko::lua::CLua& state)
{
    // The pin is taken before the bound check, so it covers the early return as well.
    const mluabind::CHost::Pin pin(&state);
    // Both BindGame and QEBindGame call this function, and the second call on a state returns
    // here.
    if (!FirstBinding(state, "classes")) return;
    state.BeginRegistration();
    // Each manager's class is added before the table "g_..." that exposes its instance.
    NamespaceDeclaration& ns = DeclareNamespace("game")
                                   .AddClass(TrackManagerClass())
                                   .AddNamespace(DeclareInstanceTable<CTrackManager>("g_TrackManager"))
                                   .AddClass(AppClass())
                                   .AddClass(GameQuestClass())
                                   .AddClass(StatsClass())
                                   .AddClass(ProfileClass())
                                   .AddClass(ProfileManagerClass())
                                   .AddNamespace(DeclareInstanceTable<CProfileManager>("g_ProfileManager"))
                                   .AddFunction(Function("IsValidProfileName", &IsValidProfileName))
                                   .AddFunction(Function("GetNextClipPhraseTime", &NextClipPhraseTime));
    // Only after this registration does a second call on the state find the part already marked.
    state.RegisterNamespace(ns);
    state.EndRegistration();
}

void BindGame(ko::lua::CLua& state)
{
    const mluabind::CHost::Pin pin(&state);
    if (!FirstBinding(state, "main")) return;
    state.BeginRegistration();
    // The global table "" takes the entry so scripts can call "__QEBindGame" by that name.
    state.RegisterNamespace(DeclareNamespace("").AddFunction(Function("__QEBindGame", &BindGameInto)));
    state.EndRegistration();
    // The classes open their own registration, so they are bound after this registration has
    // ended.
    BindGameClasses(state);
    // The mark's answer is ignored. Setting it here keeps a later QEBindGame on this state from
    // declaring the constants-only CGameOptions over the full class registered below.
    FirstBinding(state, "options");
    state.BeginRegistration();
    // The iterator class sits in a nested namespace named "CRecordTable", beside the class of that
    // name, so it is reached through that name.
    NamespaceDeclaration& ns =
        DeclareNamespace("game")
            .AddFunction(Function("CharToInt", &CharToInt))
            .AddNamespace(
                DeclareNamespace("misc").AddFunction(Function("CreateGUIDString", &CreateGUIDString)))
            .AddClass(ScreenModeClass())
            .AddClass(OptionsClass())
            .AddNamespace(DeclareInstanceTable<CGameOptions>("g_GameOptions"))
            .AddClass(Class<RecordInfo>("RecordInfo")
                          .Value()
                          .Property("Name", &RecordInfo::Name)
                          .Property("Score", &RecordInfo::Score))
            .AddClass(RecordTableClass())
            .AddNamespace(DeclareNamespace("CRecordTable")
                              .AddClass(mluabind::DeclareIteratorClass<CRecordTable::RecordsIteratorT>(
                                  "RecordsIteratorT")))
            .AddNamespace(DeclareInstanceTable<CRecordTable>("g_RecordTable"));
    state.RegisterNamespace(ns);
    state.EndRegistration();
}

void QEBindGame(ko::lua::CLua& state)
{
    const mluabind::CHost::Pin pin(&state);
    // The classes come before the "qe" check, so a state bound only through "__QEBindGame" still
    // gets them, and the call adds nothing where they are already there.
    BindGameClasses(state);
    // A second QEBindGame on the state stops here.
    if (!FirstBinding(state, "qe")) return;
    state.BeginRegistration();
    // Difficulty and volume are also offered as free functions that read the options singleton,
    // without the instance table.
    NamespaceDeclaration& ns =
        DeclareNamespace("game")
            .AddFunction(Function("GetDificultyLevel", &GetDificultyLevel))
            .AddFunction(Function("SetDificultyLevel", &SetDificultyLevel))
            .AddFunction(Function("GetSoundVolume", &GetSoundVolume))
            .AddFunction(Function("GetMusicVolume", &GetMusicVolume))
            .AddFunction(Function("AddEffectToWidget", &AddEffectToWidget))
            .AddFunction(Function("AddRemoveEffectToWidget", &AddRemoveEffectToWidget));
    // A state bound with BindGame has the whole class already.
    if (FirstBinding(state, "options"))
        ns.AddClass(OptionsConstants(Class<CGameOptions>("CGameOptions").Application()));
    // The bordered clip drawer goes into "misc", which is reached only through this path.
    ns.AddClass(BackgroundSoundsClass())
        .AddNamespace(DeclareInstanceTable<CBackgroundSounds>("g_BackgroundSounds"))
        .AddNamespace(DeclareNamespace("misc").AddFunction(Function("RenderBorderedClip", &RenderBordered)));
    state.RegisterNamespace(ns);
    state.EndRegistration();
}

} // namespace game
