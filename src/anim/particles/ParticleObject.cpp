/*
 * Wraps a CParticleSystem as a clip object, turning the object's polygon, angle, position, flips
 * and key-point custom flags into settings of the system. The polygon's size against the
 * template's emitter box (each side at least kMinEmitterBox) gives m_Scale. SetPoly spends that
 * scale on the emission rate, on the system's own scale, or leaves it to Draw, depending on
 * m_ScaleEmitter and m_FixedEmitter. Changing either mode re-applies the polygon, and
 * SetFixedEmitter also re-applies position and angle. Load sets the template first, since
 * SetParticle records the base emission and emitter size that the later steps scale.
 */
#include "anim/particles/ParticleObject.h"

#include "core/math/FloatMatrix.h"
#include "core/time/TimeManager.h"
#include "graphics/device/ColorOps.h"
#include "graphics/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace ko::misc::anim
{

using graphics::ParticleAdditive;

const FloatVector CParticleObject::kMinEmitterBox(50.0f, 50.0f);

CParticleObject::CParticleObject(const char* templateId)
{
    // Applies the fixed mode to the system before any template is set; SetParticle then records
    // the template's own base values.
    SetFixedEmitter(true);
    m_System.SetTimer(core::CTimeManager::Instance().AttachTimer());
    SetParticle(StringA88(templateId ? templateId : ""));
}

void CParticleObject::SetParticle(const StringA88& templateId)
{
    // Reset comes before loading, so a new template starts at time 0 with no live particles and a
    // pending burst; an empty or unknown id leaves the previous template in the system.
    m_System.Reset();
    if (!templateId.empty()) m_System.LoadById(templateId);
    PreRun();
    // Taken after the pre-run and before any scaling, these are the unit values that SetPoly
    // multiplies.
    m_BaseEmission = m_System.GetEmission();
    m_BaseEmitterSize = m_System.GetEmiterSize();
}

void CParticleObject::PreRun()
{
    // An advance time from data may be years: only the part a player could see is run.
    m_System.Advance(m_System.VisiblePreRun(uint32_t(m_AdvanceTime), kAdvanceStepMs), kAdvanceStepMs);
}

FloatVector CParticleObject::Box() const
{
    return FloatVector(std::max(m_BaseEmitterSize.x, kMinEmitterBox.x) * m_Scale.x,
                       std::max(m_BaseEmitterSize.y, kMinEmitterBox.y) * m_Scale.y);
}

Poly4 CParticleObject::GetPoly() const
{
    const FloatVector box = Box();
    return Poly4FromRect(FloatRect(-box.x / 2, -box.y / 2, box.x, box.y));
}

void CParticleObject::SetPoly(const Poly4& poly)
{
    const FloatVector box(std::max(m_BaseEmitterSize.x, kMinEmitterBox.x),
                          std::max(m_BaseEmitterSize.y, kMinEmitterBox.y));
    const FloatVector d = poly.points[2] - poly.points[0];
    // The scale is the diagonal's extent over the box, whatever the polygon's direction; e.g. a
    // 200 x 100 polygon on the 50 x 50 minimum box gives (4, 2).
    m_Scale = FloatVector(std::fabs(d.x) / box.x, std::fabs(d.y) / box.y);
    if (!m_ScaleEmitter)
    {
        // Without emitter scaling the area raises the rate instead: scale (4, 2) emits 8 times the
        // base emission, from an emitter box that is also scaled by (4, 2) below.
        m_System.SetEmission(m_BaseEmission * m_Scale.x * m_Scale.y);
        m_System.SetScale(FloatVector(1, 1));
    }
    else if (m_FixedEmitter)
        m_System.SetScale(m_Scale);
    else
    {
        // The drawing scales the whole system instead.
        m_System.SetEmission(m_BaseEmission);
        // The base values are restored so that no scaling is applied both here and in Draw.
        m_System.SetScale(FloatVector(1, 1));
        m_System.SetEmiterSize(m_BaseEmitterSize);
        return;
    }
    m_System.SetEmiterSize(m_BaseEmitterSize.x * m_Scale.x, m_BaseEmitterSize.y * m_Scale.y);
}

void CParticleObject::ResetPoly()
{
    // With scale 1, GetPoly returns the unscaled box, which SetPoly then measures back to (1, 1)
    // and applies.
    m_Scale = FloatVector(1, 1);
    SetPoly(GetPoly());
}

void CParticleObject::SetAngle(float angle)
{
    m_Angle = angle;
    // A moving (non-fixed) emitter keeps the system unrotated, because Draw rotates the whole
    // drawing instead.
    m_System.SetRotation(m_FixedEmitter ? angle : 0.0f);
}

void CParticleObject::SetPosDirect(const FloatVector& pos)
{
    m_Position = pos;
    // Only a fixed emitter moves within the system's space; otherwise Draw translates the drawn
    // system to the position.
    if (m_FixedEmitter) m_System.SetLocation(pos.x, pos.y);
}

void CParticleObject::SetAdditiveBlend(bool additive)
{
    const int flags = m_System.GetFlags();
    m_System.SetFlags(additive ? flags | ParticleAdditive : flags & ~ParticleAdditive);
}

bool CParticleObject::IsAdditiveBlend() const
{
    return (m_System.GetFlags() & ParticleAdditive) != 0;
}

void CParticleObject::SetFixedEmitter(bool fixed)
{
    m_FixedEmitter = fixed;
    SetPosDirect(GetPos());
    m_System.DropOldPos();
    SetAngle(GetAngle());
    SetPoly(GetPoly());
}

void CParticleObject::SetScaleEmitter(bool scale)
{
    m_ScaleEmitter = scale;
    SetPoly(GetPoly());
}

void CParticleObject::Reload()
{
    // The id is copied first, so the string passed to SetTextureById is not the template's own
    // field.
    const StringA88 textureId = m_System.GetTemplate().textureId;
    m_System.SetTextureById(textureId);
}

bool CParticleObject::HasCustomFlagInKeyPoints(int flag) const
{
    const KeyPoint* points = GetKeyPoints();
    for (int i = 0, n = GetKeyPointCount(); i < n; ++i)
        if (points[i].customFlags & flag) return true;
    return false;
}

void CParticleObject::SetCustomFlags(int flags)
{
    // Outside playback the flags only make sure the timer runs; they are still stored below.
    if (GetAnimationState() != AnimationStatePlaying)
        m_System.PauseTimer(false);
    else
    {
        // The flags are checked in the order resume, restart, stop, and each check sees the pause
        // state the previous one left; with all three set, the system ends reset and paused.
        if (m_System.IsTimerPaused() && (flags & CustomResume))
        {
            m_System.PauseTimer(false);
            PreRun();
        }
        if (!m_System.IsTimerPaused() && (flags & CustomRestart))
        {
            m_System.Reset();
            PreRun();
        }
        if (!m_System.IsTimerPaused() && (flags & CustomStop))
        {
            m_System.Reset();
            m_System.PauseTimer(true);
        }
    }
    m_CustomFlags = flags;
}

void CParticleObject::Play()
{
    // Only a start from the stopped state resets the system; in any other state the running system
    // is kept as it is.
    if (GetAnimationState() == AnimationStateStopped)
    {
        m_System.Reset();
        // Emission waits for the key point that resumes it.
        if (HasCustomFlagInKeyPoints(CustomResume))
            m_System.PauseTimer(true);
        else
        {
            m_System.PauseTimer(false);
            PreRun();
        }
    }
    CClipObject::Play();
}

void CParticleObject::Load(const ClipObjectBase* record, const LoadPathHelper& paths)
{
    const ParticlePayload& payload = record->PayloadAs<ParticlePayload>();
    SetParticle(payload.templateId);
    SetAdvanceTime(payload.advanceTime);
    SetFixedEmitter(payload.fixedEmitter != 0);
    SetScaleEmitter(payload.scale != 0);
    CClipObject::Load(record, paths);
}

void CParticleObject::Draw(graphics::CRenderer& renderer)
{
    if (!IsVisible() || m_Color.alpha == 0) return;
    // An opaque white colour would leave the renderer's colour unchanged, so the push and pop are
    // skipped.
    const bool tinted = !graphics::IsOpaqueWhite(m_Color);
    if (tinted)
    {
        renderer.PushColor();
        renderer.SetColor(renderer.GetColor() * m_Color);
    }
    const bool flipX = m_FlipFlags & FlipHorizontal, flipY = m_FlipFlags & FlipVertical;
    // A fixed emitter with no flip already draws in place; every other case needs a matrix.
    const bool moved = !m_FixedEmitter || flipX || flipY;
    if (moved)
    {
        const FloatVector origin = m_System.GetLocation();
        // The steps apply in order: the system's own location is moved to the origin, then flipped
        // (fixed) or rotated and scaled (moving), then moved to the object's position, so flips
        // and rotation turn about the emitter.
        FloatMatrix m = MatrixTranslation(-origin.x, -origin.y);
        if (m_FixedEmitter)
            m = m * MatrixScale(flipX ? -1.0f : 1.0f, flipY ? -1.0f : 1.0f);
        else
        {
            m = m * MatrixRotation(m_Angle);
            // A moving emitter is scaled here only in emitter-scaling mode; otherwise SetPoly has
            // already scaled its rate and box.
            if (m_ScaleEmitter)
                m = m * MatrixScale(flipX ? -m_Scale.x : m_Scale.x, flipY ? -m_Scale.y : m_Scale.y);
        }
        m = m * MatrixTranslation(m_Position.x, m_Position.y);
        renderer.PushMatrix();
        renderer.ApplyMatrix(m);
    }
    m_System.Render(renderer);
    if (moved) renderer.PopMatrix();
    if (tinted) renderer.PopColor();
}

} // namespace ko::misc::anim
