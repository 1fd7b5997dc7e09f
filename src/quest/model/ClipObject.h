// A scene picture that plays an animation clip; with use-alpha it is hit only where the clip's
// pictures are opaque, else anywhere in its polygon.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "anim/Clip.h"

namespace qe
{

class CClipObject : public CObject
{
public:
    CClipObject() = default;

    StringA88 GetSourceId() const override { return m_Clip.GetId(); }
    void Update() override;
    void Draw(ko::graphics::CRenderer* renderer) const override;
    bool IsContains(const FloatVector& point) override;
    void Save(ko::misc::CXmlElement& element, bool partial) const override;
    void Load(const ko::core::CSettingsGroup* node, bool partial) override;
    CBaseSceneObject* Clone() const override { return new CClipObject(*this); }

    ko::misc::anim::CClip& GetClip() { return m_Clip; }
    const ko::misc::anim::CClip& GetClip() const { return m_Clip; }
    // Loads the clip and runs it to the end of its run-once part, silently. An id no clip has is kept
    // for saving while GetSourceId answers empty.
    void SetClipId(const StringA88& id);
    // The longest period of its run-once objects; -1 without any.
    float GetClipTime() const;
    void Play() { m_Clip.Play(); }
    void Stop() { m_Clip.Stop(); }
    void Pause() { m_Clip.Pause(); }
    void DisableSounds(bool disable);
    void UseAlpha(bool use) { m_UseAlpha = use; }
    bool IsUsingAlpha() const { return m_UseAlpha; }

private:
    CClipObject(const CClipObject&) = default;

    mutable ko::misc::anim::CClip m_Clip; // drawing a clip moves nothing, but its draw is not const
    StringA88 m_ClipId;                   // as set, also when no clip has that id
    bool m_UseAlpha = false;
    bool m_SoundsDisabled = false;
};

using CClipObjectPtrT = boost::intrusive_ptr<CClipObject>;

// Whether point, in the clip's own coordinates, lies on an opaque pixel of one of its visible
// pictures, nested clips included.
bool ClipPixelTest(const ko::misc::anim::CClip& clip, const FloatVector& point);

} // namespace qe
