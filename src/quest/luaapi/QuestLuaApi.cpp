/*
 * Declares the quest engine's C++ types and free functions to Lua under the table "qe" in one
 * pass, BindQuestEngine. Small wrappers in the anonymous namespace adapt members for scripts: list
 * getters return snapshot iterators, inserts and loads collect refusals and raise them as script
 * errors, and area calls filter by dynamic type. BindQuestEngine pins the state and returns early
 * when the state already carries "qe". Otherwise it builds each class declaration, gathers them
 * with the widget, runtime and free-function parts into one namespace, and registers it between
 * BeginRegistration and EndRegistration.
 */
#include "quest/luaapi/QuestLuaApi.h"
#include "quest/luaapi/QuestWidgetsLuaApi.h"
#include "quest/luaapi/RuntimeLuaApi.h"

#include "quest/effects/AlphaEffect.h"
#include "quest/helpers/ClipHelpers.h"
#include "quest/helpers/InventCondition.h"
#include "quest/helpers/TreeSelection.h"
#include "quest/luaapi/QuestFunctions.h"
#include "quest/effects/EffectsList.h"
#include "quest/model/Area.h"
#include "quest/model/ClipObject.h"
#include "quest/model/ImageObject.h"
#include "quest/model/Quest.h"
#include "quest/model/SceneGroup.h"

#include "core/settings/SettingsGroup.h"
#include "core/time/GroupTimer.h"
#include "core/xml/XmlElement.h"
#include "graphics/render/Renderer.h"
#include "anim/Clip.h"
#include "core/settings/Settings.h"
#include "gui/Window.h"
#include "lua/host/BindOnce.h"
#include "lua/binding/Declare.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/binding/std/CheckedCall.h"
#include "lua/binding/std/GenericIterator.h"
#include "lua/binding/InstanceTable.h"
#include "lua/host/Lua.h"

namespace qe
{
namespace
{
using ko::misc::FloatVector;

// The lists as a script walks them: references taken when asked, so a loop that inserts or removes
// never disturbs its own walk. Each list kind is a type of its own, as each has its own Lua class.
template <class T, bool Const, int Kind> struct Snapshot : ko::misc::CSnapshotIterator<T, Const>
{
    using ko::misc::CSnapshotIterator<T, Const>::CSnapshotIterator;
};
using ObjectIteratorT = Snapshot<CBaseSceneObjectPtrT, false, 0>;
using ConstObjectIteratorT = Snapshot<CBaseSceneObjectPtrT, true, 0>;
using GroupChildIteratorT = Snapshot<CBaseSceneObjectPtrT, false, 1>;
using ConstGroupChildIteratorT = Snapshot<CBaseSceneObjectPtrT, true, 1>;
using SceneIteratorT = Snapshot<CScenePtrT, false, 2>;
using ConstSceneIteratorT = Snapshot<CScenePtrT, true, 2>;
using LevelIteratorT = Snapshot<CLevelPtrT, false, 3>;
using ConstLevelIteratorT = Snapshot<CLevelPtrT, true, 3>;
using PointIteratorT = Snapshot<CAreaPointPtrT, false, 4>;
using ConstPointIteratorT = Snapshot<CAreaPointPtrT, true, 4>;

// ---- effects ----
CAlphaEffect* NewAlphaEffect(CBaseSceneObject& object, bool fadeIn, bool hold, float duration,
                             const ko::core::CGroupTimer* group)
{
    // The object is handed over inside a CBaseSceneObjectPtrT built from its address. The timer
    // loses its const here, because the script-facing signature takes it const while the
    // CAlphaEffect constructor takes it mutable. This is the factory that the checked declarer's
    // Construct uses in BindQuestEngine.
    return new CAlphaEffect(CBaseSceneObjectPtrT(&object), fadeIn, hold, duration,
                            const_cast<ko::core::CGroupTimer*>(group));
}
CBaseEffect* NewBaseEffect()
{
    // Factory for the CBaseEffect constructor declared in BindQuestEngine. The effect is created
    // on the heap, and its life is then governed by the references counted for it.
    return new CBaseEffect();
}

// ---- scene ----
ObjectIteratorT GetObjects(CScene& s)
{
    // Each getter builds a snapshot of the list at the moment of the call. A script that inserts
    // or removes objects inside its loop therefore still visits exactly the entries that were
    // present when it asked. The mutable and const forms are both bound under the one Lua name
    // GetObjects.
    return ObjectIteratorT(s.GetObjectList());
}
ConstObjectIteratorT GetConstObjects(const CScene& s)
{
    return ConstObjectIteratorT(s.GetObjectList());
}
ObjectIteratorT GetChilds(CScene& s)
{
    // Same snapshot form over the scene's child list. GetChilds is bound with both the mutable and
    // the const form.
    return ObjectIteratorT(s.GetChildList());
}
ConstObjectIteratorT GetConstChilds(const CScene& s)
{
    return ConstObjectIteratorT(s.GetChildList());
}
ObjectIteratorT GetAreas(CScene& s)
{
    // Areas are walked with the object iterator type rather than a type of their own, so a script
    // sees each area through CBaseSceneObjectPtrT.
    return ObjectIteratorT(s.GetAreaList());
}
ConstObjectIteratorT GetConstAreas(const CScene& s)
{
    return ConstObjectIteratorT(s.GetAreaList());
}
// A part the walk bound refuses in a script's insert or load is the script's error.
void InsertObject(CScene& s, const CBaseSceneObjectPtrT& object, CBaseSceneObject* after)
{
    // The collector is made before the insert and raised after it. Every refusal reported while
    // InsertObject runs is gathered, and it becomes a script error only once the scene call has
    // returned.
    mluabind::RefusalsRaised refusals;
    s.InsertObject(object, after);
    refusals.Raise();
}
void RemoveObject(CScene& s, CBaseSceneObject& object)
{
    // Removal collects no refusals, unlike insertion.
    s.RemoveObject(&object);
}
// Only areas go into the areas list; anything else is left out.
void InsertArea(CScene& s, const CBaseSceneObjectPtrT& area, CBaseSceneObject* after)
{
    // An after that is not an area reaches the scene as null, the same value as passing none.
    s.InsertArea(CAreaPtrT(dynamic_cast<CArea*>(area.get())), dynamic_cast<CArea*>(after));
}
void RemoveArea(CScene& s, CBaseSceneObject& area)
{
    // A non-area passed in is ignored without error, and the scene is not called at all.
    if (CArea* a = dynamic_cast<CArea*>(&area)) s.RemoveArea(a);
}
std::string GetScript(const CScene& s)
{
    // Returns the scene's script to Lua as a std::string value.
    return s.GetScript();
}

// ---- level and quest ----
SceneIteratorT GetScenes(CLevel& l)
{
    // Scenes get their own iterator kind (2), so their iterator classes are declared separately
    // under qe.CLevel.
    return SceneIteratorT(l.GetSceneList());
}
ConstSceneIteratorT GetConstScenes(const CLevel& l)
{
    return ConstSceneIteratorT(l.GetSceneList());
}
void InsertScene(CLevel& l, const CScenePtrT& scene, CScene* after)
{
    // Scene and level inserts are forwarded unchanged. Only object inserts, child inserts and
    // loads collect refusals.
    l.InsertScene(scene, after);
}
void RemoveScene(CLevel& l, CScene& scene)
{
    l.RemoveScene(&scene);
}
LevelIteratorT GetLevels(CQuest& q)
{
    return LevelIteratorT(q.GetLevelList());
}
ConstLevelIteratorT GetConstLevels(const CQuest& q)
{
    return ConstLevelIteratorT(q.GetLevelList());
}
void InsertLevel(CQuest& q, const CLevelPtrT& level, CLevel* after)
{
    q.InsertLevel(level, after);
}
void RemoveLevel(CQuest& q, CLevel& level)
{
    q.RemoveLevel(&level);
}

// ---- objects ----
PointIteratorT GetPoints(CArea& a)
{
    // Area points use their own iterator kind (4). As with the other lists, the snapshot keeps the
    // walk fixed when points are inserted or removed during it.
    return PointIteratorT(a.GetPointList());
}
ConstPointIteratorT GetConstPoints(const CArea& a)
{
    return ConstPointIteratorT(a.GetPointList());
}
void InsertPoint(CArea& a, const CAreaPointPtrT& point, CAreaPoint* after)
{
    // Only point insertion is wrapped; RemovePoint is bound directly from CArea.
    a.InsertPoint(point, after);
}
GroupChildIteratorT GetGroupChilds(CSceneGroup& g)
{
    // Group children have an iterator kind separate from scene objects (1 against 0), though both
    // hold CBaseSceneObjectPtrT. They therefore appear as distinct Lua classes under
    // qe.CSceneGroup.
    return GroupChildIteratorT(g.GetChildList());
}
ConstGroupChildIteratorT GetConstGroupChilds(const CSceneGroup& g)
{
    return ConstGroupChildIteratorT(g.GetChildList());
}
void InsertChild(CSceneGroup& g, const CBaseSceneObjectPtrT& child, CBaseSceneObject* after)
{
    // Same refusal collection as InsertObject: refusals reported during the group's insert become
    // the script's error after the insert returns.
    mluabind::RefusalsRaised refusals;
    g.InsertChild(child, after);
    refusals.Raise();
}
void RemoveChild(CSceneGroup& g, CBaseSceneObject& child)
{
    g.RemoveChild(&child);
}
void SetCurrent(CSceneGroup& g, const StringA88& id, bool hold, float time, ko::core::CGroupTimer* group)
{
    g.SetCurrent(id, hold, time, group);
}
// Scripts pass the flag enumerations as numbers.
void LoadObject(CBaseSceneObject& o, const ko::core::CSettingsGroup* node, bool partial)
{
    // The settings node and partial are passed through. Refusals reported while the object loads
    // are raised to the script after Load returns, as for inserts.
    mluabind::RefusalsRaised refusals;
    o.Load(node, partial);
    refusals.Raise();
}
void SaveObject(const CBaseSceneObject& o, ko::misc::CXmlElement& element, bool partial)
{
    // Save writes into the given XML element and collects no refusals.
    o.Save(element, partial);
}
} // namespace

// StartLevel calls this on every level start. The MarkBound check makes each repeat call on the
// same state return before any registration begins.
void BindQuestEngine(ko::lua::CLua& lua)
{
    using namespace mluabind;
    using ko::graphics::CRenderer;
    // Marking and placing may drop a script-made state; the rest still needs it open.
    const CHost::Pin pin(&lua);
    // A reused state (a level state started again, "main") keeps its one set of declarations.
    if (!ko::lua::MarkBound(lua, "qe")) return;
    // BeginRegistration and EndRegistration bracket every declaration below. The early return
    // comes before BeginRegistration, so a repeat call leaves no registration open.
    lua.BeginRegistration();

    // Every tree node, effect and area point is reference-counted: each Lua holder holds a reference.
    auto& treeNode = Class<CTreeNode>("CTreeNode").Counted();

    // Effects are counted like tree nodes. The base effect is built through NewBaseEffect instead
    // of a plain constructor, via the checked declarer that also carries Load, InsertChild and
    // InsertObject below.
    auto& baseEffect = Class<CBaseEffect>("CBaseEffect").Counted();
    i::CheckedDeclarer<CBaseEffect>(baseEffect).Construct<&NewBaseEffect>();
    // Declared with CBaseEffect as base and no Counted of its own. It is built through
    // NewAlphaEffect, taking from the script the object, fade direction, hold, duration and group
    // timer.
    auto& alphaEffect = Class<CAlphaEffect>("CAlphaEffect").Base<CBaseEffect>();
    i::CheckedDeclarer<CAlphaEffect>(alphaEffect).Construct<&NewAlphaEffect>();
    // The effects list gets a plain constructor. An instance table named g_EffectsList is also
    // added for it to the namespace further down.
    auto& effectsList = Class<CEffectsList>("CEffectsList")
                            .Application()
                            .Constructor<>()
                            .Method("Update", &CEffectsList::Update)
                            .Method("AddEffect", &CEffectsList::AddEffect)
                            .Method("Clear", &CEffectsList::Clear);

    // Flag and script-slot values are declared as int constants, so scripts pass and combine them
    // as numbers. Clone carries the adopt policy at index -1, as do the Clone methods of CScene
    // and CLevel. The chain breaks off after Save so Load can be added through the checked
    // declarer, and then resumes on base.
    auto& base = Class<CBaseSceneObject>("CBaseSceneObject")
                     .Base<CTreeNode>()
                     .Constant("FlagSelected", int(CBaseSceneObject::FlagSelected))
                     .Constant("FlagNoDrag", int(CBaseSceneObject::FlagNoDrag))
                     .Constant("FlagInvisible", int(CBaseSceneObject::FlagInvisible))
                     .Constant("FlagExpanded", int(CBaseSceneObject::FlagExpanded))
                     .Constant("ScriptMouseClick", int(CBaseSceneObject::ScriptMouseClick))
                     .Constant("ScriptMouseEnter", int(CBaseSceneObject::ScriptMouseEnter))
                     .Constant("ScriptMouseLeave", int(CBaseSceneObject::ScriptMouseLeave))
                     .Constant("ScriptInventoryClick", int(CBaseSceneObject::ScriptInventoryClick))
                     .Constant("ScriptCount", int(CBaseSceneObject::ScriptCount))
                     .Constant("ObjectFlagDisable", int(CBaseSceneObject::ObjectFlagDisable))
                     .Constant("ObjectFlagHidden", int(CBaseSceneObject::ObjectFlagHidden))
                     .Constant("ObjectFlagRemoved", int(CBaseSceneObject::ObjectFlagRemoved))
                     .Constant("ObjectFlagDoNotNeed", int(CBaseSceneObject::ObjectFlagDoNotNeed))
                     .Constant("ObjectCanAlwaysTake", int(CBaseSceneObject::ObjectCanAlwaysTake))
                     .Constant("ObjectFlagSavePos", int(CBaseSceneObject::ObjectFlagSavePos))
                     .Constant("ObjectType", int(CBaseSceneObject::ObjectType))
                     .Constant("GroupType", int(CBaseSceneObject::GroupType))
                     .Method("SetUserData", &CBaseSceneObject::SetUserData)
                     .Method("GetUserData", &CBaseSceneObject::GetUserData)
                     .Method("GetSize", &CBaseSceneObject::GetSize)
                     .Method("GetPos", &CBaseSceneObject::GetPos)
                     .Method("GetAngle", &CBaseSceneObject::GetAngle)
                     .Method("SetSize", &CBaseSceneObject::SetSize)
                     .Method("SetPos", &CBaseSceneObject::SetPos)
                     .Method("SetAngle", &CBaseSceneObject::SetAngle)
                     .Method("GetColor", &CBaseSceneObject::GetColor)
                     .Method("SetColor", &CBaseSceneObject::SetColor)
                     .Method("GetSourceId", &CBaseSceneObject::GetSourceId)
                     .Method("GetId", &CBaseSceneObject::GetId)
                     .Method("GetFullId", &CBaseSceneObject::GetFullId)
                     .Method("SetId", &CBaseSceneObject::SetId)
                     .Method("GetHint", &CBaseSceneObject::GetHint)
                     .Method("SetHint", &CBaseSceneObject::SetHint)
                     .Method("Update", &CBaseSceneObject::Update)
                     .Method("Draw", &CBaseSceneObject::Draw)
                     .Method("DrawGame", &CBaseSceneObject::DrawGame)
                     .Method("GetPoly", &CBaseSceneObject::GetPoly)
                     .Method("IsContains", &CBaseSceneObject::IsContains)
                     .Method("GetType", &CBaseSceneObject::GetType)
                     .Method("GetParentScene", &CBaseSceneObject::GetParentScene)
                     .Method("GetParentGroup", &CBaseSceneObject::GetParentGroup)
                     .Method("SetParentGroup", &CBaseSceneObject::SetParentGroup)
                     .Method("IsParentGroupVisible", &CBaseSceneObject::IsParentGroupVisible)
                     .Method("RaiseFlag", &CBaseSceneObject::RaiseFlag)
                     .Method("ReadFlag", &CBaseSceneObject::ReadFlag)
                     .Method("ClearFlag", &CBaseSceneObject::ClearFlag)
                     .Method("GetFlags", &CBaseSceneObject::GetFlags)
                     .Method("SetFlags", &CBaseSceneObject::SetFlags)
                     .Method("GetLuaScript", &CBaseSceneObject::GetLuaScript)
                     .Method("SetLuaScript", &CBaseSceneObject::SetLuaScript)
                     .Method("HasScript", &CBaseSceneObject::HasScript)
                     .Method("DoDrawForEditor", &CBaseSceneObject::DoDrawForEditor)
                     .Method("RaiseObjectFlag", &CBaseSceneObject::RaiseObjectFlag)
                     .Method("ClearObjectFlag", &CBaseSceneObject::ClearObjectFlag)
                     .Method("ReadObjectFlag", &CBaseSceneObject::ReadObjectFlag)
                     .Method("GetObjectFlags", &CBaseSceneObject::GetObjectFlags)
                     .Method("SetObjectFlags", &CBaseSceneObject::SetObjectFlags)
                     .Method("Clone", &CBaseSceneObject::Clone, MakeAdoptPolicy(-1))
                     .Method("Save", &SaveObject);
    // LoadObject, the refusal-collecting wrapper, is declared under the name Load.
    i::CheckedDeclarer<CBaseSceneObject>(base).Method("Load", &LoadObject);
    // Declaration continues on the same base object after the checked Load.
    base.Method("GetTransparency", &CBaseSceneObject::GetTransparency)
        .Method("SetTransparency", &CBaseSceneObject::SetTransparency);

    // Groups get a constructor. RemoveChild is the plain wrapper, while InsertChild, which raises
    // refusals, goes through the checked declarer.
    auto& group = Class<CSceneGroup>("CSceneGroup")
                      .Base<CBaseSceneObject>()
                      .Constructor<>()
                      .Method("RemoveChild", &RemoveChild);
    i::CheckedDeclarer<CSceneGroup>(group).Method("InsertChild", &InsertChild);
    // GetChilds is declared twice, once with the mutable and once with the const snapshot. The
    // flag methods are declared again under the base's names with CSceneGroup's own members.
    // SetCurrent goes through the wrapper that takes the id as StringA88.
    group.Method("EnumChilds", &CSceneGroup::EnumChilds)
        .Method("GetChilds", &GetGroupChilds)
        .Method("GetChilds", &GetConstGroupChilds)
        .Method("RaiseFlag", &CSceneGroup::RaiseFlag)
        .Method("ClearFlag", &CSceneGroup::ClearFlag)
        .Method("ReadFlag", &CSceneGroup::ReadFlag)
        .Method("GetFlags", &CSceneGroup::GetFlags)
        .Method("SetFlags", &CSceneGroup::SetFlags)
        .Method("IsCurrent", &CSceneGroup::IsCurrent)
        .Method("SetCurrent", &SetCurrent)
        .Method("SetCurrentByNumber", &CSceneGroup::SetCurrentByNumber)
        .Method("GetFirstVisibleState", &CSceneGroup::GetFirstVisibleState)
        .Method("FindState", &CSceneGroup::FindState)
        .Method("GetStateById", &CSceneGroup::GetStateById);

    // CSceneObject has no Lua constructor. It redeclares the position, size, angle and color
    // accessors with its own members and adds the sound pair.
    auto& sceneObject = Class<CSceneObject>("CSceneObject")
                            .Base<CBaseSceneObject>()
                            .Method("GetSourceId", &CSceneObject::GetSourceId)
                            .Method("GetPos", &CSceneObject::GetPos)
                            .Method("GetAngle", &CSceneObject::GetAngle)
                            .Method("SetAngle", &CSceneObject::SetAngle)
                            .Method("SetPos", &CSceneObject::SetPos)
                            .Method("SetSize", &CSceneObject::SetSize)
                            .Method("GetSize", &CSceneObject::GetSize)
                            .Method("GetColor", &CSceneObject::GetColor)
                            .Method("SetColor", &CSceneObject::SetColor)
                            .Method("GetSound", &CSceneObject::GetSound)
                            .Method("SetSound", &CSceneObject::SetSound);

    // CObject has no Lua constructor either. The image and clip classes below derive from it and
    // bring their own constructors.
    auto& object = Class<CObject>("CObject")
                       .Base<CSceneObject>()
                       .Method("GetSourceSize", &CObject::GetSourceSize)
                       .Method("SetPos", &CObject::SetPos)
                       .Method("GetSize", &CObject::GetSize)
                       .Method("SetSize", &CObject::SetSize);

    // Area points are not tree nodes, so they are marked Counted here themselves. A script builds
    // one from a FloatVector position.
    auto& areaPoint = Class<CAreaPoint>("CAreaPoint")
                          .Counted()
                          .Constructor<FloatVector>()
                          .Method("GetPos", &CAreaPoint::GetPos)
                          .Method("SetPos", &CAreaPoint::SetPos);

    // Image objects can be built from a script with no arguments and then given a texture id.
    auto& image = Class<CImageObject>("CImageObject")
                      .Base<CObject>()
                      .Constructor<>()
                      .Method("SetTextureId", &CImageObject::SetTextureId)
                      .Method("PlayFromStart", &CImageObject::PlayFromStart)
                      .Method("GetTotalTime", &CImageObject::GetTotalTime);

    // The cast selects the non-const GetClip, so Lua receives the clip as a mutable CClip
    // reference.
    auto& clip =
        Class<CClipObject>("CClipObject")
            .Base<CObject>()
            .Constructor<>()
            .Method("GetClip", static_cast<ko::misc::anim::CClip& (CClipObject::*)()>(&CClipObject::GetClip))
            .Method("SetClipId", &CClipObject::SetClipId)
            .Method("GetClipTime", &CClipObject::GetClipTime)
            .Method("Play", &CClipObject::Play)
            .Method("Stop", &CClipObject::Stop)
            .Method("Pause", &CClipObject::Pause)
            .Method("DisableSounds", &CClipObject::DisableSounds)
            .Method("UseAlpha", &CClipObject::UseAlpha)
            .Method("IsUsingAlpha", &CClipObject::IsUsingAlpha);

    // Areas derive from CSceneObject, not from CObject. Point insertion goes through the
    // InsertPoint wrapper and point removal straight to CArea, and GetPoints is bound in both
    // forms.
    auto& area = Class<CArea>("CArea")
                     .Base<CSceneObject>()
                     .Constructor<>()
                     .Method("PointIsNearToContour", &CArea::PointIsNearToContour)
                     .Method("GetNearestPoint", &CArea::GetNearestPoint)
                     .Method("GetNearestPointOnBorder", &CArea::GetNearestPointOnBorder)
                     .Method("GetNearestIntersect", &CArea::GetNearestIntersect)
                     .Method("UpdatePosition", &CArea::UpdatePosition)
                     .Method("InsertPoint", &InsertPoint)
                     .Method("RemovePoint", &CArea::RemovePoint)
                     .Method("EnumPoints", &CArea::EnumPoints)
                     .Method("GetPoints", &GetPoints)
                     .Method("GetPoints", &GetConstPoints);

    // Scenes derive directly from CTreeNode, not from CBaseSceneObject, so none of the object
    // methods declared above apply to them. The main-scene and new-window flags are int constants.
    auto& scene = Class<CScene>("CScene")
                      .Base<CTreeNode>()
                      .Constructor<>()
                      .Constant("FlagMainScene", int(CScene::FlagMainScene))
                      .Constant("FlagSceneInNewWindow", int(CScene::FlagSceneInNewWindow))
                      .Method("RunSceneScript", &CScene::RunSceneScript)
                      .Method("Clone", &CScene::Clone, MakeAdoptPolicy(-1))
                      .Method("Draw", &CScene::Draw)
                      .Method("DrawInEditor", &CScene::DrawInEditor)
                      .Method("DrawGame", &CScene::DrawGame)
                      .Method("Update", &CScene::Update)
                      .Method("GetOffset", &CScene::GetOffset)
                      .Method("GetId", &CScene::GetId)
                      .Method("UpdateTotalChildList", &CScene::UpdateTotalChildList);
    // InsertObject is the only scene method declared through the checked declarer, since it raises
    // refusals.
    i::CheckedDeclarer<CScene>(scene).Method("InsertObject", &InsertObject);
    // The object, child and area lists each get an Enum method and both snapshot forms. InsertArea
    // and RemoveArea are the type-filtering wrappers, and GetScript is the string-returning
    // wrapper.
    scene.Method("EnumObjects", &CScene::EnumObjects)
        .Method("GetObjects", &GetObjects)
        .Method("GetObjects", &GetConstObjects)
        .Method("RemoveObject", &RemoveObject)
        .Method("FindObjectById", &CScene::FindObjectById)
        .Method("EnumChilds", &CScene::EnumChilds)
        .Method("GetChilds", &GetChilds)
        .Method("GetChilds", &GetConstChilds)
        .Method("EnumAreas", &CScene::EnumAreas)
        .Method("GetAreas", &GetAreas)
        .Method("GetAreas", &GetConstAreas)
        .Method("InsertArea", &InsertArea)
        .Method("RemoveArea", &RemoveArea)
        .Method("SetId", &CScene::SetId)
        .Method("SetSize", &CScene::SetSize)
        .Method("GetSize", &CScene::GetSize)
        .Method("SetOffset", &CScene::SetOffset)
        .Method("RaiseFlag", &CScene::RaiseFlag)
        .Method("ClearFlag", &CScene::ClearFlag)
        .Method("ReadFlag", &CScene::ReadFlag)
        .Method("GetFlags", &CScene::GetFlags)
        .Method("SetFlags", &CScene::SetFlags)
        .Method("GetScript", &GetScript)
        .Method("SetScript", &CScene::SetScript)
        .Method("GetGroupId", &CScene::GetGroupId)
        .Method("SetGroupId", &CScene::SetGroupId)
        .Method("GetParentLevel", &CScene::GetParentLevel)
        .Method("SetParentLevel", &CScene::SetParentLevel)
        .Method("IsContentObject", &CScene::IsContentObject)
        .Method("IsContentArea", &CScene::IsContentArea);

    // Levels can be made empty or copied from another level. The script-slot indices are int
    // constants.
    auto& level = Class<CLevel>("CLevel")
                      .Base<CTreeNode>()
                      .Constructor<>()
                      .Constructor<const CLevel&>()
                      .Constant("ScriptLevel", int(CLevel::ScriptLevel))
                      .Constant("ScriptStart", int(CLevel::ScriptStart))
                      .Constant("ScriptCount", int(CLevel::ScriptCount))
                      .Method("GetSceneById", &CLevel::GetSceneById)
                      .Method("Clone", &CLevel::Clone, MakeAdoptPolicy(-1))
                      .Method("UpdateLinks", &CLevel::UpdateLinks)
                      .Method("EnumScenes", &CLevel::EnumScenes)
                      .Method("GetId", &CLevel::GetId)
                      .Method("SetId", &CLevel::SetId)
                      .Method("InsertScene", &InsertScene)
                      .Method("RemoveScene", &RemoveScene)
                      .Method("GetScenes", &GetScenes)
                      .Method("GetScenes", &GetConstScenes)
                      .Method("RemoveObject", &CLevel::RemoveObject)
                      .Method("GetLuaScript", &CLevel::GetLuaScript)
                      .Method("SetLuaScript", &CLevel::SetLuaScript)
                      .Method("RunStartLevelScript", &CLevel::RunStartLevelScript)
                      .Method("RunLevelScript", &CLevel::RunLevelScript)
                      .Method("SetShowChildSceneAreas", &CLevel::SetShowChildSceneAreas)
                      .Method("GetShowChildSceneAreas", &CLevel::GetShowChildSceneAreas)
                      .Method("UpdateHint", &CLevel::UpdateHint)
                      .Method("UpdateFocusedObject", &CLevel::UpdateFocusedObject)
                      .Method("FindObjectById", &CLevel::FindObjectById)
                      .Method("Load", &CLevel::Load)
                      .Method("Save", &CLevel::Save)
                      .Method("ClearObjectsList", &CLevel::ClearObjectsList);

    // Quests likewise have default and copy constructors. Level insertion and removal go through
    // the plain wrappers.
    auto& quest = Class<CQuest>("CQuest")
                      .Base<CTreeNode>()
                      .Constructor<>()
                      .Constructor<const CQuest&>()
                      .Method("Load", &CQuest::Load)
                      .Method("Save", &CQuest::Save)
                      .Method("EnumLevels", &CQuest::EnumLevels)
                      .Method("InsertLevel", &InsertLevel)
                      .Method("RemoveLevel", &RemoveLevel)
                      .Method("GetLevelById", &CQuest::GetLevelById)
                      .Method("GetLevels", &GetLevels)
                      .Method("GetLevels", &GetConstLevels);

    using W = const std::u16string&;
    using ko::lua::DeclareInstanceTable;
    // Everything is gathered in one namespace declaration. The shader, alpha-image, cursor,
    // objects-box, scene-widget and runtime parts are added by their own functions at fixed points
    // in this sequence.
    NamespaceDeclaration& qe = DeclareNamespace("qe");
    AddShaderDrawLuaApi(qe);
    AddAlphaImageWidgetLuaApi(qe);
    AddCursorLuaApi(qe);
    // Pointer classes named with PtrT accompany the two effect classes. g_EffectsList is added as
    // a namespace made from the instance table.
    qe.AddClass(DeclarePtrClass<CAlphaEffect>("CAlphaEffectPtrT"))
        .AddClass(alphaEffect)
        .AddClass(DeclarePtrClass<CBaseEffect>("CBaseEffectPtrT"))
        .AddClass(baseEffect)
        .AddNamespace(DeclareInstanceTable<CEffectsList>("g_EffectsList"))
        .AddClass(effectsList);
    AddObjectsBoxLuaApi(qe);
    // Iterator classes go into sub-namespaces named after the class that owns the list, such as
    // qe.CScene.ObjectIteratorT and qe.CArea.PointIteratorT. Two pair classes, bool with string
    // and bool with area point, are declared here as well.
    qe.AddClass(DeclarePtrClass<CScene>("CScenePtrT"))
        .AddNamespace(DeclareNamespace("CScene")
                          .AddClass(DeclareIteratorClass<ObjectIteratorT>("ObjectIteratorT"))
                          .AddClass(DeclareIteratorClass<ConstObjectIteratorT>("ConstObjectIteratorT")))
        .AddClass(DeclarePairClass<bool, std::string>("BoolStringPair"))
        .AddClass(DeclarePairClass<bool, CAreaPointPtrT>("BoolAreaPointPair"))
        .AddClass(scene)
        .AddNamespace(DeclareNamespace("CLevel")
                          .AddClass(DeclareIteratorClass<SceneIteratorT>("SceneIteratorT"))
                          .AddClass(DeclareIteratorClass<ConstSceneIteratorT>("ConstSceneIteratorT")))
        .AddClass(DeclarePtrClass<CLevel>("CLevelPtrT"))
        .AddClass(level)
        .AddNamespace(DeclareNamespace("CQuest")
                          .AddClass(DeclareIteratorClass<LevelIteratorT>("LevelIteratorT"))
                          .AddClass(DeclareIteratorClass<ConstLevelIteratorT>("ConstLevelIteratorT")))
        .AddClass(quest)
        .AddNamespace(DeclareNamespace("CArea")
                          .AddClass(DeclareIteratorClass<PointIteratorT>("PointIteratorT"))
                          .AddClass(DeclareIteratorClass<ConstPointIteratorT>("ConstPointIteratorT")))
        .AddClass(area)
        .AddClass(clip)
        .AddClass(image)
        .AddClass(DeclarePtrClass<CAreaPoint>("CAreaPointPtrT"))
        .AddClass(areaPoint)
        .AddClass(object)
        .AddClass(DeclarePtrClass<CSceneObject>("CSceneObjectPtrT"))
        .AddClass(sceneObject)
        .AddClass(DeclarePtrClass<CSceneGroup>("CSceneGroupPtrT"))
        .AddNamespace(
            DeclareNamespace("CSceneGroup")
                .AddClass(DeclareIteratorClass<GroupChildIteratorT>("GroupChildIteratorT"))
                .AddClass(DeclareIteratorClass<ConstGroupChildIteratorT>("ConstGroupChildIteratorT")))
        .AddClass(group)
        .AddClass(DeclarePtrClass<CBaseSceneObject>("CBaseSceneObjectPtrT"))
        .AddClass(base)
        .AddClass(treeNode);
    // Scene widgets and the runtime API are added after all classes are in the namespace.
    AddSceneWidgetsLuaApi(qe);
    AddQuestRuntimeLuaApi(qe);
    // Free functions of qe. StringFormat is declared twice, with the casts picking the two-int
    // overload and the string overload. Five helpers go into the sub-namespace qe.misc.
    qe.AddFunction(Function("Clip_GetObjectById", &Clip_GetObjectById))
        .AddFunction(Function("GetClipTime", &GetClipTime))
        .AddFunction(Function("FindObjectInventCondition", &FindObjectInventCondition))
        .AddFunction(Function("OnClose", &OnClose))
        .AddFunction(Function("SincGroupSelection", &SincGroupSelection))
        .AddFunction(Function("SincSelection", &SincSelection))
        .AddFunction(Function("IntToIntTreeNode", &IntToIntTreeNode))
        .AddFunction(Function("TreeNodeToInt", &TreeNodeToInt))
        .AddFunction(Function("StartLevel", &StartLevel))
        .AddFunction(Function("ReplaceDollarByS", &ReplaceDollarByS))
        .AddFunction(Function("PrepareProfileName", &PrepareProfileName))
        .AddFunction(Function("ChangeCursorPos", &ChangeCursorPos))
        .AddFunction(Function("StringFormat", static_cast<std::u16string (*)(W, int, int)>(&StringFormat)))
        .AddFunction(Function("StringFormat", static_cast<std::u16string (*)(W, W)>(&StringFormat)))
        .AddNamespace(DeclareNamespace("misc")
                          .AddFunction(Function("InitLeaveAreaEffectS15", &InitLeaveAreaEffectS15))
                          .AddFunction(Function("InitObjectEffectS14", &InitObjectEffectS14))
                          .AddFunction(Function("ReplaceImageInClip", &ReplaceImageInClip))
                          .AddFunction(Function("ReplaceTextInClip", &ReplaceTextInClip))
                          .AddFunction(Function("FindChildClipById", &FindChildClipById)));
    // The namespace is registered into the state only once it is fully built. EndRegistration then
    // closes the bracket opened by BeginRegistration.
    lua.RegisterNamespace(qe);
    lua.EndRegistration();
}

} // namespace qe
