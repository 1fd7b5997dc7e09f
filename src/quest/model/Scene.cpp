/*
 * Implements a scene's object and area lists and the child list derived from them. Objects enter
 * through InsertObject, which checks the walk bound via Refusal, or through List, which does not
 * check; Clone and Load use List and check on their own. Both paths set the parent scene and count
 * group entries in m_GroupEntries, which RemoveObject lowers once per matching entry.
 * UpdateTotalChildList rebuilds m_Childs from m_Objects, which is the list Update, Draw and the
 * editor read.
 */
#include "quest/model/Scene.h"

#include "quest/model/Area.h"
#include "quest/model/ImageObject.h"
#include "quest/model/InsertionRule.h"
#include "quest/model/Level.h"
#include "quest/model/LevelScripts.h"
#include "quest/model/ObjectFactory.h"
#include "quest/model/QuestId.h"
#include "quest/model/QuestValues.h"
#include "quest/model/SceneGroup.h"

#include "core/log/Log.h"
#include "core/log/RefusalWatch.h"
#include "core/math/FloatMatrix.h"
#include "core/math/HeldNumbers.h"
#include "core/settings/SettingsGroup.h"
#include "core/settings/SettingsRange.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlValueFormat.h"
#include "graphics/render/Renderer.h"

namespace qe
{

using ko::graphics::CRenderer;
using ko::graphics::CRenderStateGuard;

CScene::CScene() = default;

CScene::~CScene()
{
    ExpireLife();
}

CLevel* CScene::GetParentLevel() const
{
    return m_ParentLevel.Get();
}

void CScene::SetParentLevel(CLevel* level)
{
    m_ParentLevel.Reset(level);
}

void CScene::RemoveObject(CBaseSceneObject* object)
{
    // Each entry equal to object is counted before RemoveEvery drops them all, so m_GroupEntries
    // stays right when a group is listed twice.
    if (object && object->GetType() == CBaseSceneObject::GroupType)
        for (const CBaseSceneObjectPtrT& entry : m_Objects)
            if (entry.get() == object) --m_GroupEntries;
    RemoveEvery(m_Objects, object);
}

std::string CScene::Refusal(const CBaseSceneObject& object) const
{
    const bool group = object.GetType() == CBaseSceneObject::GroupType;
    // Without groups, the walk is one visit per listed object plus the new one: with 4 plain
    // objects, walk is 5.
    uint64_t walk = m_Objects.size() + 1;
    // If any group is involved, new or already listed, the walk is WalkOver's visits over the
    // current list summed with the new object's own visits.
    if (group || m_GroupEntries)
    {
        CSceneGroup::WalkCounts counts;
        walk = CSceneGroup::WalkCounts::Sum(CSceneGroup::WalkOver(m_Objects, counts).visits,
                                            counts.Of(object).visits);
    }
    // The empty string means allowed; InsertObject treats any other text as a refusal.
    if (walk <= uint64_t(CSceneGroup::MaxWalk)) return std::string();
    return "\"" + std::string(object.GetId().c_str()) + "\" cannot go into scene \"" + m_Id.c_str() +
           "\": a frame would walk more than " + std::to_string(CSceneGroup::MaxWalk) + " objects over it";
}

void CScene::List(const CBaseSceneObjectPtrT& object, ObjectList::iterator at)
{
    // Unlike InsertObject, no bound is checked here, so callers must check the walk first.
    object->SetParentScene(this);
    if (object->GetType() == CBaseSceneObject::GroupType) ++m_GroupEntries;
    m_Objects.insert(at, object);
}

bool CScene::InsertObject(const CBaseSceneObjectPtrT& object, const CBaseSceneObject* after)
{
    if (!object) return false;
    const std::string why = Refusal(*object);
    if (!why.empty())
    {
        ko::core::SayRefusedCall("quest", why);
        return false;
    }
    // Parent and group count are set as in List, but the object is placed after the given object
    // through InsertBehind.
    object->SetParentScene(this);
    if (object->GetType() == CBaseSceneObject::GroupType) ++m_GroupEntries;
    InsertBehind(m_Objects, object, after);
    return true;
}

void CScene::RemoveArea(CArea* area)
{
    RemoveEvery(m_Areas, area);
}

void CScene::InsertArea(const CAreaPtrT& area, const CArea* after)
{
    if (!area) return;
    area->SetParentScene(this);
    InsertBehind(m_Areas, area, after);
}

void CScene::RaiseFlag(int flag)
{
    // RaiseFlag and ClearFlag change only the bits of flag, while SetFlags replaces the whole
    // word.
    if (!(m_Flags & uint32_t(flag))) m_Flags |= uint32_t(flag);
}

void CScene::ClearFlag(int flag)
{
    if (m_Flags & uint32_t(flag)) m_Flags &= ~uint32_t(flag);
}

void CScene::UpdateTotalChildList()
{
    // Rebuilt from scratch in m_Objects' order. Plain objects go in as they are and each group is
    // replaced by its children. Entries of any other type, and the removed flag, are not
    // considered.
    m_Childs.clear();
    for (const CBaseSceneObjectPtrT& object : m_Objects)
    {
        if (object->GetType() == CBaseSceneObject::ObjectType)
            m_Childs.push_back(object);
        else if (object->GetType() == CBaseSceneObject::GroupType)
            for (const CBaseSceneObjectPtrT& child : static_cast<CSceneGroup&>(*object).GetChildList())
                m_Childs.push_back(child);
    }
}

template <class Match>
CBaseSceneObject* CScene::Find(const Match& match, bool searchGroups, bool includeRemoved) const
{
    // A removed entry is skipped together with its children. A group is matched itself before its
    // children, and areas are tried only after all objects, whatever includeRemoved says.
    for (const CBaseSceneObjectPtrT& object : m_Objects)
    {
        if (!includeRemoved && object->ReadObjectFlag(CBaseSceneObject::ObjectFlagRemoved)) continue;
        if (match(*object)) return object.get();
        if (searchGroups && object->GetType() == CBaseSceneObject::GroupType)
            for (const CBaseSceneObjectPtrT& child : static_cast<const CSceneGroup&>(*object).GetChildList())
                if (match(*child)) return child.get();
    }
    for (const CAreaPtrT& area : m_Areas)
        if (match(*area)) return area.get();
    return nullptr;
}

CBaseSceneObject* CScene::FindObjectById(const StringA88& id, bool searchGroups, bool includeRemoved) const
{
    return Find([&id](const CBaseSceneObject& o) { return o.GetId() == id; }, searchGroups, includeRemoved);
}

CBaseSceneObject* CScene::FindObjectByFullId(const std::string& fullId, bool searchGroups,
                                             bool includeRemoved) const
{
    return Find([&fullId](const CBaseSceneObject& o) { return o.GetFullId() == fullId; }, searchGroups,
                includeRemoved);
}

CBaseSceneObject* CScene::IsContentObject(const StringA88& id) const
{
    // Searched from the back, so with duplicates the last entry listed wins. Groups' children and
    // the removed flag are not considered.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if ((*it)->GetId() == id) return it->get();
    return nullptr;
}

CBaseSceneObject* CScene::IsContentArea(const StringA88& id) const
{
    for (auto it = m_Areas.rbegin(); it != m_Areas.rend(); ++it)
        if ((*it)->GetId() == id) return it->get();
    return nullptr;
}

void CScene::AddNewImage()
{
    CImageObjectPtrT image(new CImageObject());
    image->SetId(StringA88("new_image"));
    image->SetTextureId(StringA88("bounding_box"));
    image->SetPos(FloatVector());
    // If the walk bound refuses the image, nothing holds it any more, but the child list is
    // rebuilt anyway.
    InsertObject(image, nullptr);
    UpdateTotalChildList();
}

void CScene::RunSceneScript()
{
    // Handed to the function after its chunk ran, which may have dropped the scene.
    const CScenePtrT hold(GetRefCount() ? this : nullptr);
    // The scene reaches the Lua function as its _current_scene argument. An empty script or a
    // missing level state runs nothing.
    CScene* self = this;
    RunScriptAsFunction("quest.on_show_scene", "_current_scene", m_Script, self);
}

void CScene::Update()
{
    const ObjectList childs = m_Childs; // a script run by an update may rebuild the list
    // Back to front: the list's last entry updates first and the front entry updates last.
    for (auto it = childs.rbegin(); it != childs.rend(); ++it) (*it)->Update();
}

void CScene::UpdateObjects()
{
    // Copied, as Update copies m_Childs, so an object's update script may change m_Objects during
    // the loop. Removed objects are skipped, but hidden ones still update.
    const ObjectList objects = m_Objects;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (!(*it)->ReadObjectFlag(CBaseSceneObject::ObjectFlagRemoved)) (*it)->Update();
}

void CScene::DrawGame(CRenderer* renderer) const
{
    if (!renderer) return;
    CRenderStateGuard state(*renderer);
    // Drawn from the back, so the front entry is drawn last and ends up on top. Hidden objects
    // still draw while they are fading.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    {
        const CBaseSceneObject& object = **it;
        if (object.ReadObjectFlag(CBaseSceneObject::ObjectFlagRemoved)) continue;
        if (object.ReadObjectFlag(CBaseSceneObject::ObjectFlagHidden) && !object.IsFading()) continue;
        object.DrawGame(renderer);
    }
    // Areas are drawn only when the scene has a level with its child-area display on; a scene
    // without a level draws no areas.
    const CLevel* level = GetParentLevel();
    if (level && level->GetShowChildSceneAreas())
        for (auto it = m_Areas.rbegin(); it != m_Areas.rend(); ++it) (*it)->Draw(renderer);
}

void CScene::Draw(CRenderer* renderer) const
{
    if (!renderer) return;
    CRenderStateGuard state(*renderer);
    // The editor draws the flattened child list, so the members of a group draw one by one instead
    // of through their group.
    for (auto it = m_Childs.rbegin(); it != m_Childs.rend(); ++it) (*it)->DoDrawForEditor(renderer);
}

void CScene::DrawInEditor(CRenderer* renderer) const
{
    if (!renderer) return;
    CRenderStateGuard state(*renderer);
    // The outline is drawn in the scene's offset space: a 200x100 scene at offset (10, 20) gets a
    // box from (10, 20) to (210, 120).
    renderer->ApplyMatrix(ko::misc::MatrixTranslation(m_Offset.x, m_Offset.y));
    const ko::graphics::Color white;
    const float w = m_Size.x, h = m_Size.y;
    renderer->RenderLine(FloatVector(0, 0), FloatVector(w, 0), white);
    renderer->RenderLine(FloatVector(0, 0), FloatVector(0, h), white);
    renderer->RenderLine(FloatVector(w, 0), FloatVector(w, h), white);
    renderer->RenderLine(FloatVector(0, h), FloatVector(w, h), white);
    Draw(renderer);
    for (auto it = m_Areas.rbegin(); it != m_Areas.rend(); ++it)
    {
        // Each area's translation by its negated position is applied inside its own guard scope.
        CRenderStateGuard areaState(*renderer);
        const FloatVector pos = (*it)->GetPos();
        renderer->ApplyMatrix(ko::misc::MatrixTranslation(-pos.x, -pos.y));
        (*it)->DoDrawForEditor(renderer);
    }
}

CScene* CScene::Clone() const
{
    CScene* scene = new CScene();
    scene->m_Id = m_Id;
    scene->m_Size = m_Size;
    scene->m_Offset = m_Offset;
    scene->m_Flags = m_Flags;
    scene->m_Script = m_Script;
    scene->m_GroupId = m_GroupId;
    // The parent level is copied as a link; the CLevel copy constructor then gives cloned scenes
    // the new level.
    scene->m_ParentLevel = m_ParentLevel;
    for (const CAreaPtrT& area : m_Areas)
    {
        // Each area is cloned, cast to CArea and given the new scene as its parent.
        CAreaPtrT copy(static_cast<CArea*>(area->Clone()));
        copy->SetParentScene(scene);
        scene->m_Areas.push_back(copy);
    }
    // A clone reaches what its source reached: the copies stay within the bound the scene kept.
    for (const CBaseSceneObjectPtrT& object : m_Objects)
    {
        CBaseSceneObjectPtrT copy(object->Clone());
        // An object whose Clone returns null is left out of the copy.
        if (!copy) continue;
        scene->List(copy, scene->m_Objects.end());
    }
    scene->UpdateTotalChildList();
    return scene;
}

void CScene::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    // The id is read in both forms. A partial load keeps the flags, script, size, offset and group
    // id as they were.
    m_Id = QuestId(node->GetString("id"));
    if (!partial)
    {
        // Flags change only when the attribute exists; when it is absent, the old word stays.
        if (node->IsValue("flags")) SetFlags(int(ReadQuestFlags(*node, "flags", kSceneFlags)));
        m_Script = ko::Utf8ToAnsi(node->GetString("script"));
        // The current size and offset serve as defaults, so absent attributes leave them
        // unchanged.
        SetSize(ReadQuestSize(*node, "size", m_Size));
        SetOffset(ReadQuestPos(*node, "offset", m_Offset));
        m_GroupId = StringA88(node->GetString("group_id"));
    }
    if (const ko::core::CSettingsGroup* objects = node->GetChildRef("objects"))
    {
        // The insertion rule, its walk worked out once: each object loaded adds its own walk to it.
        CSceneGroup::WalkCounts counts;
        // The walk starts from the objects already listed, since Load adds to m_Objects without
        // clearing it.
        uint64_t walk = CSceneGroup::WalkOver(m_Objects, counts).visits;
        for (const ko::core::SettingsGroupPtrT& child : objects->GetChildren())
            if (CBaseSceneObjectPtrT object = CreateObject(*child, partial))
            {
                const uint64_t added = counts.Of(*object).visits;
                // With a walk of MaxWalk - 1, an object adding 2 visits is refused and logged,
                // while one adding 1 is kept.
                if (CSceneGroup::WalkCounts::Sum(walk, added) > uint64_t(CSceneGroup::MaxWalk))
                {
                    ko::core::SayRefused(ko::core::PlaceInSettings("quest", *child, "id"),
                                         "a frame would walk more than " +
                                             std::to_string(CSceneGroup::MaxWalk) + " objects over scene \"" +
                                             m_Id.c_str() + "\"; it stays out");
                    continue;
                }
                walk = CSceneGroup::WalkCounts::Sum(walk, added);
                // Appended at the end, so the file's order becomes the list's order.
                List(object, m_Objects.end());
            }
    }
    // Areas have no walk bound: each one found is loaded, given this scene as parent and appended.
    if (const ko::core::CSettingsGroup* areas = node->GetChildRef("areas", true))
        for (const ko::core::CSettingsGroup* n = areas->GetChildRef("area", true); n;
             n = n->GetNextSiblingRef())
        {
            CAreaPtrT area(new CArea());
            area->Load(n, partial);
            area->SetParentScene(this);
            m_Areas.push_back(area);
        }
    // m_Childs is rebuilt only after a full load; after a partial one it keeps its old content
    // until UpdateTotalChildList runs.
    if (!partial) UpdateTotalChildList();
}

void CScene::Save(ko::misc::CXmlElement& e, bool partial) const
{
    // A partial save writes only the id with the objects and areas, matching what a partial Load
    // reads.
    e.Attr("id", m_Id.str());
    if (!partial)
    {
        e.Attr("size", ko::misc::FormatVector(m_Size));
        e.Attr("offset", ko::misc::FormatVector(m_Offset));
        e.SetAttributeInt("flags", int(m_Flags));
        e.Attr("script", m_Script);
        e.Attr("group_id", m_GroupId.str());
    }
    {
        // The objects element is in a nested scope, so it closes before the areas element opens.
        ko::misc::CXmlElement objects(e, "objects");
        for (const CBaseSceneObjectPtrT& object : m_Objects) object->Save(objects, partial);
    }
    ko::misc::CXmlElement areas(e, "areas");
    for (const CAreaPtrT& area : m_Areas) area->Save(areas, partial);
}

} // namespace qe
