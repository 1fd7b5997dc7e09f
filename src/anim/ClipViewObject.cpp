/*
 * Adapts an embedded CClip to the clip-object interface. Every time, playback and sound call runs
 * the base version first, for this object's own key points and sound points, and then the same
 * call on the nested clip. The polygon maps only to the nested clip's size, centred on the origin.
 */
#include "anim/ClipViewObject.h"

#include <cmath>

namespace ko::misc::anim
{

CClipViewObject::CClipViewObject(const StringA88& clipId)
{
    SetClip(clipId);
}

bool CClipViewObject::SetClip(const StringA88& clipId)
{
    m_ClipId = clipId;
    return m_Clip.Load(clipId, true);
}

void CClipViewObject::Draw(graphics::CRenderer& renderer)
{
    if (IsVisible()) m_Clip.Draw(renderer);
}

void CClipViewObject::SetPoly(const Poly4& poly)
{
    const FloatVector* c = poly.points;
    // Corners 0 and 2 are taken as opposite corners: (-5,-3) and (5,3) give size (10,6). Any
    // rotation or skew in the polygon is lost.
    m_Clip.SetSize(FloatVector(std::fabs(c[2].x - c[0].x), std::fabs(c[2].y - c[0].y)));
}

Poly4 CClipViewObject::GetPoly() const
{
    const FloatVector half = m_Clip.GetSize() / 2.0f;
    // A size of (10,6) comes back as the axis-aligned rectangle (-5,-3) to (5,3).
    return Poly4FromRect(FloatRect(-half, half));
}

void CClipViewObject::ResetPoly()
{
    const FloatVector half = m_Clip.GetViewSize() / 2.0f;
    SetPoly(Poly4FromRect(FloatRect(-half, half)));
}

void CClipViewObject::Load(const ClipObjectBase* record, const LoadPathHelper& paths)
{
    // The nested clip is loaded, with its reset, before the base Load runs, so that reset cannot
    // come after anything the base Load does.
    SetClip(record->PayloadAs<ClipViewPayload>().clipId);
    CClipObject::Load(record, paths);
}

void CClipViewObject::DisableSounds(bool disable)
{
    CClipObject::DisableSounds(disable);
    m_Clip.DisableSounds(disable);
}

void CClipViewObject::StopAllSounds()
{
    CClipObject::StopAllSounds();
    m_Clip.StopAllSounds();
}

void CClipViewObject::SetTime(int32_t time, bool apply)
{
    CClipObject::SetTime(time, apply);
    // The nested clip gets the same time, but it does not receive the apply flag.
    m_Clip.SetTime(time);
}

void CClipViewObject::MoveTime(int32_t time, bool apply)
{
    CClipObject::MoveTime(time, apply);
    m_Clip.MoveTime(time);
}

void CClipViewObject::Play()
{
    CClipObject::Play();
    m_Clip.Play();
}

void CClipViewObject::Pause()
{
    CClipObject::Pause();
    m_Clip.Pause();
}

void CClipViewObject::Stop()
{
    CClipObject::Stop();
    m_Clip.Stop();
}

} // namespace ko::misc::anim
