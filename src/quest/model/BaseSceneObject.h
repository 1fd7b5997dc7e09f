// The common base of everything a scene shows and the player points at: identity, editor and object
// flags, scripts, hint, user data, back links to the scene and group, the fade transparency, and the
// drawing pipeline the kinds share.
#pragma once

#include "quest/model/TreeNode.h"

#include "core/math/Color.h"
#include "core/math/HeldNumbers.h"
#include "core/math/Poly4.h"
#include "core/math/Vector.h"
#include "core/text/String.h"

#include <string>

namespace ko::core
{
class CSettingsGroup;
}
namespace ko::misc
{
class CXmlElement;
}
namespace ko::graphics
{
class CRenderer;
}

namespace qe
{

using ko::StringA88;
using ko::misc::FloatVector;

class CScene;
class CSceneGroup;

class CBaseSceneObject : public CTreeNode
{
public:
    enum Flags
    {
        FlagSelected = 1,
        FlagNoDrag = 2,
        FlagInvisible = 4,
        FlagExpanded = 8
    };
    enum SceneObjectFlags
    {
        ObjectFlagDisable = 1,
        ObjectFlagHidden = 2,
        ObjectFlagRemoved = 4,
        ObjectFlagDoNotNeed = 8,
        ObjectCanAlwaysTake = 16,
        ObjectFlagSavePos = 32
    };
    // Every object flag the engine and the saves give a meaning.
    static constexpr uint32_t kObjectFlags = ObjectFlagDisable | ObjectFlagHidden | ObjectFlagRemoved |
                                             ObjectFlagDoNotNeed | ObjectCanAlwaysTake | ObjectFlagSavePos;
    enum Scripts
    {
        ScriptMouseClick = 0,
        ScriptMouseEnter = 1,
        ScriptMouseLeave = 2,
        ScriptInventoryClick = 3,
        ScriptCount = 4
    };
    enum Types
    {
        ObjectType = 1,
        GroupType = 2
    };

    CBaseSceneObject() = default;

    bool IsSelected() const override { return ReadFlag(FlagSelected); }
    void SetSelected(bool selected) override;

    virtual StringA88 GetSourceId() const { return StringA88(); }
    virtual const StringA88& GetId() const { return m_Id; }
    virtual FloatVector GetPos() const { return FloatVector(); }
    virtual FloatVector GetSize() const { return FloatVector(); }
    virtual float GetAngle() const { return 0; }
    virtual ko::graphics::Color GetColor() const { return ko::graphics::Color(); }
    virtual void SetId(const StringA88& id) { m_Id = id; }
    virtual void SetPos(const FloatVector&) {}
    virtual void SetSize(const FloatVector&) {}
    virtual void SetAngle(float) {}
    virtual void SetColor(const ko::graphics::Color&) {}
    virtual void SetHint(const std::u16string& hint) { m_Hint = hint; }
    virtual void Update() {}
    // The picture in object space (its centre at the origin).
    virtual void Draw(ko::graphics::CRenderer* renderer) const {}
    virtual void DoDrawForEditor(ko::graphics::CRenderer* renderer) const;
    // The object transform, then Draw.
    virtual void DrawWithState(ko::graphics::CRenderer* renderer) const;
    // Colour and fade transparency, then DrawWithState.
    virtual void DrawGame(ko::graphics::CRenderer* renderer) const;
    virtual void RaiseFlag(int flag);
    virtual void ClearFlag(int flag);
    virtual bool ReadFlag(int flag) const { return (m_Flags & flag) != 0; }
    virtual int GetFlags() const { return int(m_Flags); }
    virtual void SetFlags(int flags) { m_Flags = uint32_t(flags); }
    virtual void RaiseObjectFlag(int flag);
    virtual void ClearObjectFlag(int flag);
    virtual bool ReadObjectFlag(int flag) const { return (m_ObjectFlags & flag) != 0; }
    virtual void SetParentScene(CScene* scene);
    virtual int GetType() const { return ObjectType; }
    // A point in scene coordinates.
    virtual bool IsContains(const FloatVector& point) { return false; }
    // Opens its own element inside element.
    virtual void Save(ko::misc::CXmlElement& element, bool partial) const = 0;
    virtual void Load(const ko::core::CSettingsGroup* node, bool partial);
    // A new object with the same contents (null where the kind has none); the caller owns it.
    virtual CBaseSceneObject* Clone() const = 0;

    int GetObjectFlags() const { return int(m_ObjectFlags); }
    void SetObjectFlags(int flags) { m_ObjectFlags = uint32_t(flags); }
    const std::u16string& GetHint() const { return m_Hint; }
    const std::string& GetUserData() const { return m_UserData; }
    void SetUserData(const std::string& data) { m_UserData = data; }
    const std::string& GetLuaScript(int index) const;
    void SetLuaScript(const std::string& text, int index);
    bool HasScript() const;
    // "scene/object", or the object id alone without a scene.
    std::string GetFullId() const;
    // The drawn rectangle about the position, turned by the angle.
    ko::misc::Poly4 GetPoly() const;
    CSceneGroup* GetParentGroup() const;
    void SetParentGroup(CSceneGroup* group);
    CScene* GetParentScene() const;
    bool IsParentGroupVisible() const;
    float GetTransparency() const { return m_Transparency; }
    // Held from -1 (no fade) to 1 (the object's own alpha), NaN giving no fade: it multiplies the alpha.
    void SetTransparency(float transparency)
    {
        m_Transparency = ko::core::Held(transparency, ko::core::HeldRange{-1.0f, 1.0f}, -1.0f);
    }
    // Whether a fade is running on it (a hidden object is then still drawn).
    bool IsFading() const { return m_Transparency > -1; }

protected:
    CBaseSceneObject(const CBaseSceneObject& other) = default;
    // The attributes every kind writes, in their order, into the kind's own element.
    void SaveBaseAttributes(ko::misc::CXmlElement& element, bool partial) const;

private:
    void DrawOutline(ko::graphics::CRenderer& renderer) const;

    uint32_t m_Flags = 0;
    uint32_t m_ObjectFlags = 0;
    StringA88 m_Id;
    std::u16string m_Hint;
    std::string m_Scripts[ScriptCount];
    std::string m_UserData;
    CTreeLink<CSceneGroup> m_ParentGroup;
    CTreeLink<CScene> m_ParentScene;
    float m_Transparency = -1;
};

using CBaseSceneObjectPtrT = boost::intrusive_ptr<CBaseSceneObject>;

// The kinds hit by their polygon (pictures and areas); the sound slots are kept for the scripts.
class CSceneObject : public CBaseSceneObject
{
public:
    bool IsContains(const FloatVector& point) override;
    CBaseSceneObject* Clone() const override { return nullptr; }
    virtual void IgnoreValue(uint32_t) {}
    virtual std::string GetSound() const { return std::string(); }
    virtual void SetSound(const std::string&) {}

protected:
    CSceneObject() = default;
    CSceneObject(const CSceneObject&) = default;
};

using CSceneObjectPtrT = boost::intrusive_ptr<CSceneObject>;

// The pictures: a position (their centre), an angle, a drawn size, a colour and the natural size.
class CObject : public CSceneObject
{
public:
    FloatVector GetPos() const override { return m_Pos; }
    // Held within a screen position's reach, as every position and size a script sets; NaN gives 0.
    void SetPos(const FloatVector& pos) override { m_Pos = ko::core::HeldReach(pos); }
    float GetAngle() const override { return m_Angle; }
    // Finite, NaN giving 0: the polygon, the drawing and the hit test turn by it.
    void SetAngle(float angle) override { m_Angle = ko::core::Held(angle, ko::core::kFiniteRange); }
    FloatVector GetSize() const override { return m_Size; }
    void SetSize(const FloatVector& size) override { m_Size = ko::core::HeldReach(size); }
    ko::graphics::Color GetColor() const override { return m_Color; }
    void SetColor(const ko::graphics::Color& color) override { m_Color = color; }
    void Load(const ko::core::CSettingsGroup* node, bool partial) override;
    FloatVector GetSourceSize() const { return m_SourceSize; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    void SaveObjectAttributes(ko::misc::CXmlElement& element, bool partial) const;
    void SetSourceSize(const FloatVector& size) { m_SourceSize = size; }
    // size / source size per component; false when either is 0 or not finite (nothing drawn or hit).
    bool GetScale(FloatVector& scale) const;
    // A point in scene coordinates undone from the angle and the drawn size into a picture of the
    // given extent (its origin at the top left).
    FloatVector ToLocal(const FloatVector& point, const FloatVector& extent) const;

private:
    FloatVector m_SourceSize;
    FloatVector m_Pos;
    float m_Angle = 0;
    FloatVector m_Size;
    ko::graphics::Color m_Color;
};

using CObjectPtrT = boost::intrusive_ptr<CObject>;

} // namespace qe
