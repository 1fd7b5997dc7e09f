/*
 * Holds a level: its ordered scene list, two level scripts and the object under the pointer.
 * Copying clones each scene and points the clones back at the copy. UpdateFocusedObject drives the
 * mouse-leave and mouse-enter scripts, the Lua game cursor and the cursor hint. RemoveObject and
 * HintStep keep the focus and hint consistent when objects go away. Load and Save nest one scene
 * element per scene under the level element, and partial mode leaves out the scripts.
 */
#include "quest/model/Level.h"

#include "quest/effects/EffectsList.h"
#include "quest/model/InsertionRule.h"
#include "quest/model/LevelScripts.h"
#include "quest/model/QuestId.h"
#include "quest/model/SceneGroup.h"
#include "quest/threads/ObjectScripts.h"
#include "quest/widgets/Cursor.h"

#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"
#include "core/xml/XmlElement.h"
#include "lua/host/Lua.h"

namespace qe
{

CLevel::CLevel(const CLevel& other)
    : CTreeNode(other), m_Id(other.m_Id), m_FocusedObject(other.m_FocusedObject),
      m_ShowChildSceneAreas(other.m_ShowChildSceneAreas)
{
    for (int i = 0; i < ScriptCount; ++i) m_Scripts[i] = other.m_Scripts[i];
    // Each scene is cloned and re-parented, so the copy does not share scenes with the original.
    for (const CScenePtrT& scene : other.m_Scenes)
    {
        CScenePtrT copy(scene->Clone());
        copy->SetParentLevel(this);
        m_Scenes.push_back(copy);
    }
}

CLevel::~CLevel()
{
    // Only this level's fades end: a temporary level (a partial form read from a save, a clone) going
    // away leaves the live level's fades running.
    if (CEffectsList* effects = CEffectsList::Existing()) effects->ClearLevel(this);
    ExpireLife();
}

void CLevel::RemoveScene(CScene* scene)
{
    // Every entry for the scene is removed, duplicates included. The scene's own parent link is
    // left as it is.
    RemoveEvery(m_Scenes, scene);
}

void CLevel::InsertScene(const CScenePtrT& scene, const CScene* after)
{
    if (!scene) return;
    // The parent is set before insertion. A null or missing after puts the scene at the front.
    scene->SetParentLevel(this);
    InsertBehind(m_Scenes, scene, after);
}

const std::string& CLevel::GetLuaScript(int index) const
{
    if (index < 0 || index >= ScriptCount) return ko::detail::EmptyStdString();
    return m_Scripts[index];
}

void CLevel::SetLuaScript(const std::string& text, int index)
{
    if (index >= 0 && index < ScriptCount) m_Scripts[index] = text;
}

void CLevel::RunLevelScript()
{
    RunScriptAsFunction("quest.runlevelscript", "", m_Scripts[ScriptLevel]);
}

void CLevel::RunStartLevelScript()
{
    RunScriptAsFunction("quest.on_box_take", "", m_Scripts[ScriptStart]);
}

CScene* CLevel::GetSceneById(const StringA88& id) const
{
    for (const CScenePtrT& scene : m_Scenes)
        if (scene->GetId() == id) return scene.get();
    return nullptr;
}

void CLevel::UpdateLinks()
{
    for (const CScenePtrT& scene : m_Scenes) scene->SetParentLevel(this);
}

CBaseSceneObject* CLevel::FindObjectById(const StringA88& sceneId, const StringA88& objectId,
                                         bool searchGroups, bool includeRemoved) const
{
    if (const CScene* scene = GetSceneById(sceneId))
        return scene->FindObjectById(objectId, searchGroups, includeRemoved);
    // A missing scene shows an error message and returns null. A missing object in a scene that
    // exists gets the scene's own answer.
    ShowMessageFormatA("Error", "Scene \"%s\" not found on level", sceneId.c_str());
    return nullptr;
}

void CLevel::RemoveObject(const StringA88& objectId)
{
    CScenePtrT scene;
    CBaseSceneObjectPtrT object;
    for (const CScenePtrT& s : m_Scenes)
        for (const CBaseSceneObjectPtrT& o : s->GetObjectList())
            if (o->GetId() == objectId) scene = s, object = o;
    if (!object) return;
    const CBaseSceneObject* focused = GetFocusedObject();
    // Focus is also dropped when the focused object belongs to the group being removed. The hint
    // is cleared, and no mouse-leave script runs.
    if (focused && (focused == object.get() || focused->GetParentGroup() == object.get()))
    {
        m_FocusedObject.reset();
        HintStep(nullptr, false);
    }
    scene->RemoveObject(object.get());
    scene->UpdateTotalChildList();
}

void CLevel::HintStep(const CBaseSceneObject* object, bool flag)
{
    if (!object)
    {
        CCursor::Instance().SetHintText(std::u16string(), false);
        return;
    }
    const std::u16string* hint = &object->GetHint();
    // An object with an empty hint shows its parent group's hint. If it has neither, it shows
    // empty text.
    if (hint->empty())
        if (const CSceneGroup* group = object->GetParentGroup()) hint = &group->GetHint();
    CCursor::Instance().SetHintText(*hint, flag);
}

void CLevel::UpdateHint(CBaseSceneObject* object)
{
    // Only the currently focused object refreshes the cursor hint.
    if (object && object == m_FocusedObject.get()) HintStep(object, false);
}

// The game cursor's id for an object: its group's full id, or its own.
static std::string GameCursorId(const CBaseSceneObject& object)
{
    const CSceneGroupPtrT group(object.GetParentGroup());
    return group ? group->GetFullId() : object.GetFullId();
}

void CLevel::UpdateFocusedObject(CBaseSceneObject* object)
{
    if (object == m_FocusedObject.get())
    {
        // Every mouse move resets the framework cursor to the pointer for the widgets under it to choose
        // again: the game cursor chooses again for the object still focused (no scripts, no hint).
        if (object) CallLevelFunction("cursor_lua_widget.SetGameCursor", GameCursorId(*object));
        return;
    }
    // The scripts run below may drop this level, the new object or the old one.
    const boost::intrusive_ptr<CLevel> self(GetRefCount() ? this : nullptr);
    const CBaseSceneObjectPtrT next(object);
    const CBaseSceneObjectPtrT previous = m_FocusedObject;
    bool drop = false;
    if (previous)
    {
        RunMouseLeaveScript(previous.get());
        // The cursor is dropped only when focus leaves without a new object taking it.
        drop = true;
    }
    if (next)
    {
        RunMouseEnterScript(next.get());
        CallLevelFunction("cursor_lua_widget.SetGameCursor", GameCursorId(*next));
        drop = false;
    }
    if (drop) CallLevelFunction("cursor_lua_widget.DropGameCursor");
    // The hint flag is true on a real focus change, unlike the refresh path.
    HintStep(next.get(), true);
    // Focus is stored last, after the scripts have run.
    m_FocusedObject = next;
}

void CLevel::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    m_Id = QuestId(node->GetString("id"));
    // A partial load keeps the current scripts.
    if (!partial)
    {
        m_Scripts[ScriptLevel] = ko::Utf8ToAnsi(node->GetString("s1"));
        m_Scripts[ScriptStart] = ko::Utf8ToAnsi(node->GetString("s2"));
    }
    // Scenes are appended in file order after any scenes already held; the list is not cleared
    // first.
    for (const ko::core::CSettingsGroup* n = node->GetChildRef("scene", true); n; n = n->GetNextSiblingRef())
    {
        CScenePtrT scene(new CScene());
        scene->Load(n, partial);
        scene->SetParentLevel(this);
        m_Scenes.push_back(scene);
    }
}

void CLevel::Save(ko::misc::CXmlElement& element, bool partial) const
{
    ko::misc::CXmlElement e(element, "level");
    e.Attr("id", m_Id.str());
    // A partial save writes no scripts, matching Load.
    if (!partial)
    {
        e.Attr("s1", m_Scripts[ScriptLevel]);
        e.Attr("s2", m_Scripts[ScriptStart]);
    }
    for (const CScenePtrT& scene : m_Scenes)
    {
        ko::misc::CXmlElement s(e, "scene");
        scene->Save(s, partial);
    }
}

} // namespace qe
