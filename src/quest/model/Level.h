// One level of the quest: its scenes, its two level scripts, the object under the mouse, and its two
// XML forms (the full editing form and the partial form of the player's saves).
//
// Copies: a level's copy (the copy constructor, also Lua's CLevel(level), and Clone) clones its scenes
// with their objects and areas, so changing the copy never changes the original; the focused object
// is the one shared reference. A quest's copy, by contrast, shares its levels (see CQuest).
#pragma once

#include "quest/model/Scene.h"

#include "lua/binding/std/GenericIterator.h"

#include <list>
#include <string>

namespace qe
{

class CLevel : public CTreeNode
{
public:
    enum Scripts
    {
        ScriptLevel = 0,
        ScriptStart = 1,
        ScriptCount = 2
    };
    using SceneList = std::list<CScenePtrT>;
    using SceneIterator = ko::misc::CGenericIterator<SceneList>;
    using ConstSceneIterator = ko::misc::CConstGenericIterator<SceneList>;

    CLevel() = default;
    // A copy shares no scene: each is cloned and given the copy as its level.
    CLevel(const CLevel& other);
    ~CLevel() override;

    virtual void RemoveScene(CScene* scene);
    virtual void InsertScene(const CScenePtrT& scene, const CScene* after);

    const StringA88& GetId() const { return m_Id; }
    void SetId(const StringA88& id) { m_Id = id; }
    const std::string& GetLuaScript(int index) const;
    void SetLuaScript(const std::string& text, int index);
    void RunLevelScript();
    void RunStartLevelScript();

    unsigned EnumScenes() const { return unsigned(m_Scenes.size()); }
    const SceneList& GetSceneList() const { return m_Scenes; }
    SceneIterator GetScenes() { return SceneIterator(m_Scenes); }
    ConstSceneIterator GetScenes() const { return ConstSceneIterator(m_Scenes); }
    CScene* GetSceneById(const StringA88& id) const;
    void UpdateLinks();
    void ClearObjectsList() { m_Scenes.clear(); }

    CBaseSceneObject* FindObjectById(const StringA88& sceneId, const StringA88& objectId, bool searchGroups,
                                     bool includeRemoved) const;
    // Removes the last top-level object with that id from its scene.
    void RemoveObject(const StringA88& objectId);

    // The object under the mouse changes: its leave and enter scripts run, the game cursor and the hint
    // follow.
    void UpdateFocusedObject(CBaseSceneObject* object);
    // The hint again, when object is the focused object.
    void UpdateHint(CBaseSceneObject* object);
    CBaseSceneObject* GetFocusedObject() const { return m_FocusedObject.get(); }
    bool GetShowChildSceneAreas() const { return m_ShowChildSceneAreas; }
    void SetShowChildSceneAreas(bool show) { m_ShowChildSceneAreas = show; }

    void Load(const ko::core::CSettingsGroup* node, bool partial);
    // Opens its "level" element inside element.
    void Save(ko::misc::CXmlElement& element, bool partial) const;
    // The caller owns the copy.
    CLevel* Clone() const { return new CLevel(*this); }

private:
    // Hands the object's hint (its group's when it has none) to the game cursor; none clears it.
    static void HintStep(const CBaseSceneObject* object, bool flag);

    SceneList m_Scenes;
    StringA88 m_Id;
    std::string m_Scripts[ScriptCount];
    // Held: an object taken out of its scene other than by RemoveObject must still run its leave script.
    CBaseSceneObjectPtrT m_FocusedObject;
    bool m_ShowChildSceneAreas = true;
};

using CLevelPtrT = boost::intrusive_ptr<CLevel>;

} // namespace qe
