/*
 * Implements the path clip object on top of a curve that owns its location. Each geometry setter
 * copies that location, changes one field and hands it back. Drawing, hit testing and loading all
 * go through the curve.
 */
#include "anim/PathObject.h"

#include "graphics/render/Renderer.h"

namespace ko::misc::anim
{

void CPathObject::Draw(graphics::CRenderer& renderer)
{
    if (IsVisible()) m_Curve.Draw(renderer, graphics::Color(255, 255, 0, 255));
}

void CPathObject::SetPoly(const Poly4& poly)
{
    // Only the location changes; the curve's cached lengths are not recomputed.
    Location location = m_Curve.GetLocation();
    location.contour = poly;
    m_Curve.SetLocation(location);
}

void CPathObject::SetAngle(float angle)
{
    Location location = m_Curve.GetLocation();
    location.angle = angle;
    m_Curve.SetLocation(location);
}

void CPathObject::SetPosDirect(const FloatVector& pos)
{
    Location location = m_Curve.GetLocation();
    location.pos = pos;
    m_Curve.SetLocation(location);
}

bool CPathObject::IsContains(const FloatVector& point) const
{
    if (m_Curve.GetSegmentCount() == 0) return false;
    FloatVector offset;
    m_Curve.ProjectPoint(point, offset);
    // The squared distance to the nearest point on the curve's pieces is compared with 9, i.e.
    // within 3 units.
    return offset.x * offset.x + offset.y * offset.y <= 9.0f;
}

void CPathObject::Load(const ClipObjectBase* record, const LoadPathHelper& paths)
{
    CClipObject::Load(record, paths);
    const PathPayload& payload = record->PayloadAs<PathPayload>();
    // The flag is set before the points so that AddPoint builds the closing segment as they
    // arrive.
    m_Curve.SetClosed(payload.closed != 0);
    const PathPoint* points = payload.Points();
    for (int i = 0; i < payload.count; ++i) m_Curve.AddPoint(points[i]);
}

} // namespace ko::misc::anim
