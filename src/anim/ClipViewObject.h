// The clip-object kind "clip": a whole other clip embedded in this one, which plays, pauses, stops and
// draws with it.
#pragma once

#include "anim/Clip.h"
#include "anim/ClipObject.h"

namespace ko::misc::anim
{

// Most visual operations forward straight to m_Clip, so position, angle, colour, blend and flip
// state live in the nested clip and not in this object.
class CClipViewObject : public CClipObject
{
public:
    // Leaves the clip id empty and loads nothing until SetClip or Load is called.
    CClipViewObject() = default;
    explicit CClipViewObject(const StringA88& clipId);
    // Clone uses this constructor. The protected base copy gives the clone its own timer, and its
    // own key points when the source owned them. The clip id and the nested clip are then copied
    // member by member.
    CClipViewObject(const CClipViewObject& other) = default;

    static const char* GetClassType() { return "clip"; }

    // Loads the nested clip with reset, which also starts it playing.
    bool SetClip(const StringA88& clipId);
    const StringA88& GetClipId() const { return m_ClipId; }
    CClip& GetClip() { return m_Clip; }
    const CClip& GetClip() const { return m_Clip; }

    void Draw(graphics::CRenderer& renderer) override;
    void Update() override { m_Clip.Update(); }
    StringA88 GetResourceId() const override { return m_ClipId; }
    FloatVector GetPos() const override { return m_Clip.GetPos(); }
    // Only the size is kept: the corners' spread.
    void SetPoly(const Poly4& poly) override;
    Poly4 GetPoly() const override;
    // The nested clip at its declared size.
    void ResetPoly() override;
    void SetAngle(float angle) override { m_Clip.SetAngle(angle); }
    float GetAngle() const override { return m_Clip.GetAngle(); }
    void SetColor(const graphics::Color& color) override { m_Clip.SetColor(color); }
    graphics::Color GetColor() const override { return m_Clip.GetColor(); }
    void SetAdditiveBlend(bool additive) override { m_Clip.SetAdditiveBlend(additive); }
    bool IsAdditiveBlend() const override { return m_Clip.IsAdditiveBlend(); }
    int GetFlipFlags() const override { return m_Clip.GetFlipFlags(); }
    void SetFlipFlags(int flags) override { m_Clip.SetFlipFlags(flags); }
    // This reads, modifies and writes the nested clip's flags. For example, flags 1 with Add(2)
    // give 3.
    void AddFlipFlags(int flags) override { m_Clip.SetFlipFlags(m_Clip.GetFlipFlags() | flags); }
    void RemFlipFlags(int flags) override { m_Clip.SetFlipFlags(m_Clip.GetFlipFlags() & ~flags); }
    // Custom flags are not stored: Get always returns 0 and Set does nothing.
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    void Reload() override { m_Clip.Reload(); }
    void Load(const ClipObjectBase* record, const LoadPathHelper& paths) override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CClipViewObject(*this); }
    void DisableSounds(bool disable) override;
    void StopAllSounds() override;
    void SetTime(int32_t time, bool apply) override;
    void MoveTime(int32_t time, bool apply) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    // GetPos reads the value back from the nested clip, because this object keeps no position of
    // its own.
    void SetPosDirect(const FloatVector& pos) override { m_Clip.SetPos(pos); }

private:
    // SetClip stores this before loading, so the id is kept even when the load fails, and
    // GetResourceId still reports it.
    StringA88 m_ClipId;
    CClip m_Clip;
};

} // namespace ko::misc::anim
