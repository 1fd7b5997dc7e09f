// The clip-object kind "particle": a particle emitter placed in a clip. The object's polygon sets the
// emitter's box (and with it the emission rate or the particle scale), its position moves the emitter in
// the world (a fixed emitter) or the whole drawn system, and the custom flags of key points start, restart
// and stop the emission. The system runs on its own timer, whatever the object's state.
#pragma once

#include "anim/ClipObject.h"
#include "anim/particles/ParticleSystem.h"

namespace ko::misc::anim
{

class CParticleObject : public CClipObject
{
public:
    // Custom flags of key points.
    enum ParticleCustomFlags
    {
        CustomResume = 1,
        CustomRestart = 2,
        CustomStop = 4
    };
    // The smallest emitter box the polygon is measured against, so templates of size 0 scale finitely.
    static const FloatVector kMinEmitterBox;
    static constexpr uint32_t kAdvanceStepMs = 20;

    explicit CParticleObject(const char* templateId = "");
    // A copy owns a copy of the system on a clone of its timer.
    CParticleObject(const CParticleObject& other) = default;

    static const char* GetClassType() { return "particle"; }

    // Takes the template (none for an empty id) and pre-runs it by the advance time.
    void SetParticle(const StringA88& templateId);
    void SetFixedEmitter(bool fixed);
    bool IsFixedEmitter() const { return m_FixedEmitter; }
    void SetScaleEmitter(bool scale);
    bool IsScaleEmitter() const { return m_ScaleEmitter; }
    // A negative pre-run is none.
    void SetAdvanceTime(int32_t ms) { m_AdvanceTime = ms > 0 ? ms : 0; }
    int32_t GetAdvanceTime() const { return m_AdvanceTime; }

    graphics::CParticleSystem& GetSystem() { return m_System; }
    const graphics::CParticleSystem& GetSystem() const { return m_System; }
    const FloatVector& GetScale() const { return m_Scale; }
    float GetBaseEmission() const { return m_BaseEmission; }
    const FloatVector& GetBaseEmitterSize() const { return m_BaseEmitterSize; }

    void Draw(graphics::CRenderer& renderer) override;
    void Update() override { m_System.Update(); }
    StringA88 GetResourceId() const override { return m_System.GetTemplate().id; }
    FloatVector GetPos() const override { return m_Position; }
    void SetPoly(const Poly4& poly) override;
    Poly4 GetPoly() const override;
    void ResetPoly() override;
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_Angle; }
    void SetColor(const graphics::Color& color) override { m_Color = color; }
    graphics::Color GetColor() const override { return m_Color; }
    void SetAdditiveBlend(bool additive) override;
    bool IsAdditiveBlend() const override;
    int GetFlipFlags() const override { return m_FlipFlags; }
    void SetFlipFlags(int flags) override { m_FlipFlags = flags; }
    int GetCustomFlags() const override { return m_CustomFlags; }
    void SetCustomFlags(int flags) override;
    void Reload() override;
    void Load(const ClipObjectBase* record, const LoadPathHelper& paths) override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CParticleObject(*this); }
    void Play() override;
    void SetPosDirect(const FloatVector& pos) override;

private:
    void PreRun();
    // The box of the object: the template's emitter size, each side at least the minimum, times the scale.
    FloatVector Box() const;
    bool HasCustomFlagInKeyPoints(int flag) const;

    graphics::CParticleSystem m_System;
    float m_Angle = 0;
    graphics::Color m_Color;
    int32_t m_AdvanceTime = 0;
    FloatVector m_Scale{1.0f, 1.0f};
    FloatVector m_BaseEmitterSize;
    float m_BaseEmission = 0;
    int32_t m_FlipFlags = 0;
    int32_t m_CustomFlags = 0;
    FloatVector m_Position;
    bool m_ScaleEmitter = false;
    bool m_FixedEmitter = true;
};

} // namespace ko::misc::anim
