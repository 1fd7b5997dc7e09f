// One picture of a level: its objects in drawing order (the FRONT is on top), its clickable areas,
// the total child list the hit tests walk (groups replaced by their children), its script and its
// two XML forms.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "lua/binding/std/GenericIterator.h"

#include <list>
#include <string>

namespace qe
{

class CArea;
class CLevel;
using CAreaPtrT = boost::intrusive_ptr<CArea>;

class CScene : public CTreeNode
{
public:
    enum Flags
    {
        FlagMainScene = 1,
        FlagSceneInNewWindow = 2
    };
    // Every flag the engine reads.
    static constexpr uint32_t kSceneFlags = FlagMainScene | FlagSceneInNewWindow;
    using ObjectList = std::list<CBaseSceneObjectPtrT>;
    using AreaList = std::list<CAreaPtrT>;
    using ObjectIterator = ko::misc::CGenericIterator<ObjectList>;
    using ConstObjectIterator = ko::misc::CConstGenericIterator<ObjectList>;

    CScene();
    ~CScene() override;

    virtual void RemoveObject(CBaseSceneObject* object);
    // An object that would take a frame's walk over the scene's objects (each group's walk taken whole,
    // an object listed twice counted twice) past CSceneGroup::MaxWalk is refused and logged; false then.
    virtual bool InsertObject(const CBaseSceneObjectPtrT& object, const CBaseSceneObject* after);
    virtual void RemoveArea(CArea* area);
    virtual void InsertArea(const CAreaPtrT& area, const CArea* after);

    const StringA88& GetId() const { return m_Id; }
    void SetId(const StringA88& id) { m_Id = id; }
    FloatVector GetSize() const { return m_Size; }
    // Held within a screen position's reach; NaN gives 0.
    void SetSize(const FloatVector& size) { m_Size = ko::core::HeldReach(size); }
    FloatVector GetOffset() const { return m_Offset; }
    void SetOffset(const FloatVector& offset) { m_Offset = ko::core::HeldReach(offset); }
    int GetFlags() const { return int(m_Flags); }
    void SetFlags(int flags) { m_Flags = uint32_t(flags); }
    void RaiseFlag(int flag);
    void ClearFlag(int flag);
    bool ReadFlag(int flag) const { return (m_Flags & uint32_t(flag)) != 0; }
    const std::string& GetScript() const { return m_Script; }
    void SetScript(const std::string& script) { m_Script = script; }
    const StringA88& GetGroupId() const { return m_GroupId; }
    void SetGroupId(const StringA88& id) { m_GroupId = id; }
    CLevel* GetParentLevel() const;
    void SetParentLevel(CLevel* level);

    unsigned EnumObjects() const { return unsigned(m_Objects.size()); }
    unsigned EnumAreas() const { return unsigned(m_Areas.size()); }
    unsigned EnumChilds() const { return unsigned(m_Childs.size()); }
    const ObjectList& GetObjectList() const { return m_Objects; }
    const AreaList& GetAreaList() const { return m_Areas; }
    const ObjectList& GetChildList() const { return m_Childs; }
    ObjectIterator GetObjects() { return ObjectIterator(m_Objects); }
    ConstObjectIterator GetObjects() const { return ConstObjectIterator(m_Objects); }
    ObjectIterator GetChilds() { return ObjectIterator(m_Childs); }
    ConstObjectIterator GetChilds() const { return ConstObjectIterator(m_Childs); }
    ko::misc::CGenericIterator<AreaList> GetAreas() { return ko::misc::CGenericIterator<AreaList>(m_Areas); }
    ko::misc::CConstGenericIterator<AreaList> GetAreas() const
    {
        return ko::misc::CConstGenericIterator<AreaList>(m_Areas);
    }

    void UpdateTotalChildList();
    CBaseSceneObject* FindObjectById(const StringA88& id, bool searchGroups, bool includeRemoved) const;
    // As FindObjectById, comparing with each candidate's full id.
    CBaseSceneObject* FindObjectByFullId(const std::string& fullId, bool searchGroups,
                                         bool includeRemoved) const;
    // The last object (area) of its list with that id.
    CBaseSceneObject* IsContentObject(const StringA88& id) const;
    CBaseSceneObject* IsContentArea(const StringA88& id) const;
    // Creates "new_image" with the texture "bounding_box" at (0, 0), on top.
    void AddNewImage();

    void RunSceneScript();
    void Update();
    // The per-frame update of the scene widget: objects not removed, back to front.
    void UpdateObjects();
    void DrawGame(ko::graphics::CRenderer* renderer) const;
    void Draw(ko::graphics::CRenderer* renderer) const;
    void DrawInEditor(ko::graphics::CRenderer* renderer) const;

    // A copy with clones of every object and area; the caller owns it.
    CScene* Clone() const;
    void Load(const ko::core::CSettingsGroup* node, bool partial);
    // Writes into the "scene" element the level opened.
    void Save(ko::misc::CXmlElement& element, bool partial) const;

private:
    template <class Match>
    CBaseSceneObject* Find(const Match& match, bool searchGroups, bool includeRemoved) const;
    // Why object cannot be listed (the walk over the objects would pass its bound), else empty.
    std::string Refusal(const CBaseSceneObject& object) const;
    void List(const CBaseSceneObjectPtrT& object, ObjectList::iterator at);

    ObjectList m_Objects;
    // Entries of m_Objects that are groups: without any, the walk over the objects is their number.
    size_t m_GroupEntries = 0;
    AreaList m_Areas;
    ObjectList m_Childs;
    StringA88 m_Id;
    FloatVector m_Size;
    FloatVector m_Offset;
    uint32_t m_Flags = 0;
    std::string m_Script;
    StringA88 m_GroupId;
    CTreeLink<CLevel> m_ParentLevel;
};

using CScenePtrT = boost::intrusive_ptr<CScene>;

} // namespace qe
