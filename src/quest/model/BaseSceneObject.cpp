/*
 * Implements what every scene object shares: flag bookkeeping, the four script slots, parent
 * links, the hit polygon, a layered draw path and the common persisted attributes. In game
 * drawing, DrawGame applies colour and fade, then calls DrawWithState. DrawWithState wraps the
 * kind's Draw in the object transform. Editor drawing goes through DoDrawForEditor, which also
 * calls DrawWithState and adds an outline for selected non-area objects. Load reads the keys that
 * SaveBaseAttributes writes. In partial mode both handle only object flags, id, hint and user
 * data. CObject adds offset, angle and size on top, reading and writing them after the base
 * attributes.
 */
#include "quest/model/BaseSceneObject.h"

#include "quest/model/Area.h"
#include "quest/model/QuestId.h"
#include "quest/model/QuestValues.h"
#include "quest/model/Scene.h"
#include "quest/model/SceneGroup.h"

#include "core/log/Log.h"
#include "core/math/FloatMatrix.h"
#include "core/settings/SettingsGroup.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlValueFormat.h"
#include "graphics/device/ColorOps.h"
#include "graphics/render/Renderer.h"

#include <cmath>

namespace qe
{

using ko::graphics::Color;
using ko::graphics::CRenderer;
using ko::misc::MatrixRotation;
using ko::misc::MatrixTranslation;

void CBaseSceneObject::SetSelected(bool selected)
{
    if (selected)
        RaiseFlag(FlagSelected);
    else
        ClearFlag(FlagSelected);
}

void CBaseSceneObject::RaiseFlag(int flag)
{
    if (!(m_Flags & uint32_t(flag))) m_Flags |= uint32_t(flag);
}

void CBaseSceneObject::ClearFlag(int flag)
{
    if (m_Flags & uint32_t(flag)) m_Flags &= ~uint32_t(flag);
}

void CBaseSceneObject::RaiseObjectFlag(int flag)
{
    if (!(m_ObjectFlags & uint32_t(flag))) m_ObjectFlags |= uint32_t(flag);
}

void CBaseSceneObject::ClearObjectFlag(int flag)
{
    if (m_ObjectFlags & uint32_t(flag)) m_ObjectFlags &= ~uint32_t(flag);
}

const std::string& CBaseSceneObject::GetLuaScript(int index) const
{
    // An index outside 0..ScriptCount-1, for example 4, gets a shared empty string instead of
    // reading past the array.
    if (index < 0 || index >= ScriptCount) return ko::detail::EmptyStdString();
    return m_Scripts[index];
}

void CBaseSceneObject::SetLuaScript(const std::string& text, int index)
{
    // An out-of-range index is ignored without any report.
    if (index >= 0 && index < ScriptCount) m_Scripts[index] = text;
}

bool CBaseSceneObject::HasScript() const
{
    for (const std::string& s : m_Scripts)
        if (!s.empty()) return true;
    return false;
}

std::string CBaseSceneObject::GetFullId() const
{
    const CScene* scene = GetParentScene();
    // An object named "door" in scene "hall" yields "hall/door". With no parent scene it yields
    // just "door".
    if (!scene) return m_Id.str();
    return scene->GetId().str() + "/" + m_Id.str();
}

ko::misc::Poly4 CBaseSceneObject::GetPoly() const
{
    // With pos (100,50) and size (40,20), the rectangle is (80,40)-(120,60). It is then turned
    // about pos, so the centre stays where it was.
    const FloatVector pos = GetPos(), half = GetSize() / 2.0f;
    ko::misc::Poly4 poly = ko::misc::Poly4FromRect(ko::misc::FloatRect(pos - half, pos + half));
    return poly * MatrixRotation(GetAngle(), pos.x, pos.y);
}

void CBaseSceneObject::SetParentGroup(CSceneGroup* group)
{
    m_ParentGroup.Reset(group);
}

CSceneGroup* CBaseSceneObject::GetParentGroup() const
{
    return m_ParentGroup.Get();
}

void CBaseSceneObject::SetParentScene(CScene* scene)
{
    m_ParentScene.Reset(scene);
}

CScene* CBaseSceneObject::GetParentScene() const
{
    return m_ParentScene.Get();
}

bool CBaseSceneObject::IsParentGroupVisible() const
{
    const CSceneGroup* group = GetParentGroup();
    // Only the direct parent group is checked. An object with no group counts as visible.
    return !(group && group->ReadFlag(FlagInvisible));
}

void CBaseSceneObject::DrawWithState(CRenderer* renderer) const
{
    if (!renderer) return;
    const FloatVector pos = GetPos();
    // PushMatrix and PopMatrix bracket the object transform so it does not carry over to whatever
    // the renderer draws next.
    renderer->PushMatrix();
    renderer->ApplyMatrix(MatrixRotation(GetAngle(), pos.x, pos.y));
    renderer->ApplyMatrix(MatrixTranslation(pos.x, pos.y));
    Draw(renderer);
    renderer->PopMatrix();
}

void CBaseSceneObject::DrawGame(CRenderer* renderer) const
{
    if (!renderer) return;
    renderer->PushColor();
    Color color = GetColor();
    // The fade scales the colour's alpha and truncates. For example, alpha 200 at transparency 0.5
    // gives 100. At the resting value -1, IsFading is false and the colour's own alpha is kept.
    if (IsFading()) color.alpha = int16_t(ko::misc::detail::TruncToInt(float(color.alpha) * m_Transparency));
    // The object colour is multiplied into the renderer's current colour, so an outer tint still
    // applies. PushColor and PopColor restore that colour afterwards.
    renderer->SetColor(renderer->GetColor() * color);
    DrawWithState(renderer);
    renderer->PopColor();
}

void CBaseSceneObject::DoDrawForEditor(CRenderer* renderer) const
{
    if (!renderer) return;
    // The guard restores renderer state on every path out of this method, including the outline
    // branch.
    ko::graphics::CRenderStateGuard state(*renderer);
    const bool selected = ReadFlag(FlagSelected);
    // A visible object is drawn in its own colour. One hidden by its own flag or its group's flag
    // is drawn only while selected, at alpha 100, so the editor can still see it.
    if (!ReadFlag(FlagInvisible) && IsParentGroupVisible())
    {
        renderer->SetColor(GetColor());
        DrawWithState(renderer);
    }
    else if (selected)
    {
        Color color = GetColor();
        color.alpha = 100;
        renderer->SetColor(color);
        DrawWithState(renderer);
    }
    // Areas get no outline here; the dynamic_cast checks the runtime kind.
    if (selected && !dynamic_cast<const CArea*>(this)) DrawOutline(*renderer);
}

void CBaseSceneObject::DrawOutline(CRenderer& renderer) const
{
    ko::graphics::CRenderStateGuard state(renderer);
    const FloatVector pos = GetPos(), half = GetSize() / 2.0f;
    renderer.SetColor(Color());
    // The outline is turned about pos in the same way as GetPoly, so it traces the hit polygon.
    renderer.ApplyMatrix(MatrixRotation(GetAngle(), pos.x, pos.y));
    // a and c are opposite corners, and b and d are the other two corners, so the four lines close
    // the rectangle.
    const FloatVector a = pos - half, c = pos + half, b(c.x, a.y), d(a.x, c.y);
    const Color white;
    renderer.RenderLine(a, b, white);
    renderer.RenderLine(b, c, white);
    renderer.RenderLine(c, d, white);
    renderer.RenderLine(d, a, white);
}

void CBaseSceneObject::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    // A save holds the words the scripts set, whatever their bits.
    m_ObjectFlags = !node->IsValue("object_flags") ? 0u
                    : partial                      ? uint32_t(node->GetInt("object_flags"))
                                                   : ReadQuestFlags(*node, "object_flags", kObjectFlags);
    SetId(QuestId(node->GetString("id")));
    if (node->IsValue("ud")) m_UserData = node->GetString("ud");
    SetHint(node->GetWString("hint"));
    // A partial load stops here, leaving the editor flags and scripts the object already had.
    if (partial) return;
    SetFlags(node->GetInt("editor_flags"));
    // Selection never survives a load, just as SaveBaseAttributes never writes it.
    ClearFlag(FlagSelected);
    static const char* const keys[ScriptCount] = {"s1", "s2", "s3", "s4"};
    // Keys s1 to s4 fill the slots in Scripts order, from ScriptMouseClick to
    // ScriptInventoryClick. The text is converted from UTF-8.
    for (int i = 0; i < ScriptCount; ++i) m_Scripts[i] = ko::Utf8ToAnsi(node->GetString(keys[i]));
}

void CBaseSceneObject::SaveBaseAttributes(ko::misc::CXmlElement& e, bool partial) const
{
    // A partial save skips default values: zero flags, and an empty hint or empty user data. A
    // full save always writes them. The id is written in both modes.
    if (m_ObjectFlags || !partial) e.SetAttributeInt("object_flags", int(m_ObjectFlags));
    e.Attr("id", m_Id.str());
    if (!m_Hint.empty() || !partial) e.AttrW("hint", m_Hint);
    if (!m_UserData.empty() || !partial) e.Attr("ud", m_UserData);
    if (partial) return;
    // FlagSelected is masked out so that a saved file never records editor selection.
    e.SetAttributeInt("editor_flags", int(m_Flags & ~uint32_t(FlagSelected)));
    static const char* const keys[ScriptCount] = {"s1", "s2", "s3", "s4"};
    for (int i = 0; i < ScriptCount; ++i) e.Attr(keys[i], m_Scripts[i]);
}

bool CSceneObject::IsContains(const FloatVector& point)
{
    // The point is tested against the turned rectangle from GetPoly, in scene coordinates.
    return GetPoly().IsContains(point.x, point.y);
}

void CObject::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    CSceneObject::Load(node, partial);
    // ObjectFlagSavePos has just been read by the base Load, so the base call must come first. The
    // current m_Pos is passed along with the key.
    if (!partial || ReadObjectFlag(ObjectFlagSavePos)) SetPos(ReadQuestPos(*node, "offset", m_Pos));
    if (partial) return;
    node->ReadFloat("angle", m_Angle);
    SetSize(ReadQuestSize(*node, "size", m_Size));
}

void CObject::SaveObjectAttributes(ko::misc::CXmlElement& e, bool partial) const
{
    SaveBaseAttributes(e, partial);
    // This uses the same condition as Load, so partial saves and loads agree on whether the offset
    // is present.
    if (!partial || ReadObjectFlag(ObjectFlagSavePos)) e.Attr("offset", ko::misc::FormatVector(GetPos()));
    if (partial) return;
    e.SetAttributeFloat("angle", GetAngle());
    e.Attr("size", ko::misc::FormatVector(GetSize()));
}

bool CObject::GetScale(FloatVector& scale) const
{
    // The scale is computed before the checks. A zero source size yields inf or NaN components,
    // which the checks below then reject. For example, size (200,100) over source (100,100) gives
    // (2,1) and true.
    scale = FloatVector(m_Size.x / m_SourceSize.x, m_Size.y / m_SourceSize.y);
    return m_SourceSize.x != 0 && m_SourceSize.y != 0 && std::isfinite(scale.x) && std::isfinite(scale.y) &&
           scale.x != 0 && scale.y != 0;
}

FloatVector CObject::ToLocal(const FloatVector& point, const FloatVector& extent) const
{
    // The offset from the centre is turned back by the angle, scaled from m_Size to extent, and
    // shifted by half the extent. For example, at angle 0, with pos (100,100), size (50,50) and
    // extent (100,100), the point (110,100) maps to (70,50).
    const FloatVector d = point - m_Pos;
    const float c = std::cos(m_Angle), s = std::sin(m_Angle);
    return FloatVector((c * d.x + s * d.y) * extent.x / m_Size.x + extent.x / 2,
                       (c * d.y - s * d.x) * extent.y / m_Size.y + extent.y / 2);
}

} // namespace qe
