// The game's cursor layer over the framework cursor: the scene object the player carries (drawn at the
// mouse, scaled to a fixed width), an image drawn before it, and the hint of the object under the mouse.
// One is reached through Instance; scripts may make more and draw them themselves.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "graphics/images/Image.h"

#include <string>

namespace ko::graphics
{
class CRenderer;
}

namespace qe
{

class CCursor : public ko::misc::CRefCountedObj
{
public:
    static CCursor& Instance();
    // Tests only: the next Instance starts afresh (a script's holder keeps the old one).
    static void ResetForTests();

    CCursor();
    ~CCursor() override;

    void SetCursorObject(CBaseSceneObject* object);
    CBaseSceneObject* GetCursorObject() const { return m_CursorObject.get(); }
    // What is drawn for the carried object: for a group, one of its children.
    CBaseSceneObject* GetDrawnObject() const { return m_DrawnObject.get(); }
    void ClearCursor(bool resetHints);
    void Draw(ko::graphics::CRenderer* renderer) const;

    // Offsets and sizes held within a screen position's reach; NaN gives 0.
    void SetWorkAreaSize(const FloatVector& size) { m_WorkAreaSize = ko::core::HeldReach(size); }
    void SetWorkAreaOffset(const FloatVector& offset) { m_WorkAreaOffset = ko::core::HeldReach(offset); }
    void SetIsDrag(bool drag) { m_Drag = drag; }
    bool GetIsDrag() const { return m_Drag; }
    void SetShowHints(bool show) { m_ShowHints = show; }
    bool GetShowHints() const { return m_ShowHints; }
    void SetDisableHints(bool disable) { m_DisableHints = disable; }
    bool GetDisableHints() const { return m_DisableHints; }
    void SetHintOffset(FloatVector offset) { m_HintOffset = ko::core::HeldReach(offset); }
    FloatVector GetHintOffset() const { return m_HintOffset; }
    // "$<digits>" becomes the string with that id, "$$" a "$". The flag has no effect.
    void SetHintText(const std::u16string& text, bool flag);
    std::u16string GetHintText() const { return m_HintText; }
    // Looked up by name when drawn: a name that names no font draws no hint.
    void SetHintFont(const StringA88& name) { m_HintFont = name; }
    void SetCursorObjectScale(FloatVector scale) { m_CursorObjectScale = scale; }
    void SetObjectOffset(FloatVector offset) { m_ObjectOffset = ko::core::HeldReach(offset); }
    void SetPreObjectOffset(FloatVector offset) { m_PreObjectOffset = ko::core::HeldReach(offset); }
    void SetPreObject(const StringA88& imageName) { m_PreObject.SetTexture(imageName, true); }
    void SetObjectWidth(float width) { m_ObjectWidth = ko::core::Held(width, ko::core::kReachRange); }

private:
    CBaseSceneObjectPtrT m_CursorObject;
    CBaseSceneObjectPtrT m_DrawnObject;
    FloatVector m_WorkAreaSize{1024, 768};
    FloatVector m_WorkAreaOffset;
    FloatVector m_HintOffset{10, 10};
    bool m_Drag = false;
    bool m_ShowHints = true;
    bool m_DisableHints = false;
    std::u16string m_HintText;
    StringA88 m_HintFont;
    FloatVector m_CursorObjectScale{1, 1};
    FloatVector m_ObjectOffset;
    FloatVector m_PreObjectOffset;
    ko::graphics::CImage m_PreObject;
    float m_ObjectWidth = 100.0f;
};

using CCursorPtrT = boost::intrusive_ptr<CCursor>;

} // namespace qe
