/*
 * Keeps an area as a list of held corners whose edges join each corner to the next, with the last
 * wrapping round to the first. Containment counts where a long horizontal segment through the
 * point crosses the edges, on each side of the point. The near tests use a fixed radius of 6. The
 * border search snaps feet of perpendiculars to whole pixels and keeps only those the area
 * contains. Load and Save read and write the corners as "point" children with an "offset".
 */
#include "quest/model/Area.h"

#include "quest/model/InsertionRule.h"
#include "quest/model/QuestValues.h"

#include "core/math/Geometry.h"
#include "core/settings/SettingsGroup.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlValueFormat.h"
#include "graphics/render/Renderer.h"

namespace qe
{

using ko::misc::CalculateFloatVectorModule;

namespace
{
// The limit is strict: a distance of exactly 6 is not near.
const float kNear = 6;

float Distance(const FloatVector& a, const FloatVector& b)
{
    return CalculateFloatVectorModule(a - b);
}
} // namespace

// Each corner is rebuilt, so moving a corner of the clone leaves the original's corner in place.
CArea::CArea(const CArea& other) : CSceneObject(other)
{
    m_Points.reserve(other.m_Points.size());
    for (const CAreaPointPtrT& point : other.m_Points) m_Points.push_back(new CAreaPoint(point->GetPos()));
}

CBaseSceneObject* CArea::Clone() const
{
    return new CArea(*this);
}

FloatVector CArea::GetPos() const
{
    if (m_Points.empty()) return FloatVector();
    FloatVector sum;
    for (const CAreaPointPtrT& point : m_Points) sum += point->GetPos();
    // The mean of the corners: (0,0), (4,0) and (4,2) give (8,2)/3, about (2.67, 0.67).
    return sum / float(m_Points.size());
}

void CArea::Draw(ko::graphics::CRenderer* renderer) const
{
    if (!renderer) return;
    ko::graphics::CRenderStateGuard state(*renderer);
    const ko::graphics::Color yellow(255, 255, 0, 255), white;
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        // The modulo closes the outline; with one corner, the line runs from that corner to
        // itself.
        const FloatVector a = m_Points[i]->GetPos(), b = m_Points[(i + 1) % m_Points.size()]->GetPos();
        renderer->RenderLine(a, b, yellow);
        // A 6 by 6 square centred on corner a.
        renderer->RenderFilledPoly4(ko::misc::Poly4FromRect(ko::misc::FloatRect(a.x - 3, a.y - 3, 6, 6)),
                                    white);
    }
}

bool CArea::IsContains(const FloatVector& p)
{
    const size_t n = m_Points.size();
    // An area with fewer than three corners contains nothing.
    if (n < 3) return false;
    // The ray reaches 10000 to each side of p, so edges farther away are never crossed.
    const FloatVector l = p - FloatVector(10000, 0), r = p + FloatVector(10000, 0);
    int left = 0, right = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const FloatVector a = m_Points[i]->GetPos(), b = m_Points[(i + 1) % n]->GetPos();
        const FloatVector previous = m_Points[(i + n - 1) % n]->GetPos();
        if (a.y == p.y && b.y == p.y) continue;
        FloatVector x;
        if (!ko::misc::GetLinesIntersect(l, r, a, b, x)) continue; // horizontal edges never count
        const bool crossed =
            ko::misc::IsPointWithinSegment(x, l, r) && ko::misc::IsPointWithinSegment(x, a, b);
        // A ray through corner a counts once, when the corner's neighbours lie on both sides of it.
        if (!crossed && !(x.y == a.y && (b.y - x.y) * (previous.y - x.y) < 0)) continue;
        // A point lying on an edge counts as inside.
        if (x.x == p.x) return true;
        if (p.x < x.x) ++right;
        if (p.x > x.x) ++left;
    }
    // For the square (0,0), (10,0), (10,10), (0,10) and p = (5,5), the ray crosses the right edge
    // at (10,5) and the left edge at (0,5). That is one crossing on each side, both odd, so p is
    // inside.
    return (left % 2) == 1 && (right % 2) == 1;
}

void CArea::InsertPoint(const CAreaPointPtrT& point, const CAreaPoint* after)
{
    if (point) InsertBehind(m_Points, point, after);
}

void CArea::RemovePoint(const CAreaPoint* point)
{
    RemoveFirst(m_Points, point);
}

bool CArea::PointIsNearToContour(const FloatVector& point) const
{
    for (const CAreaPointPtrT& p : m_Points)
        if (Distance(point, p->GetPos()) < kNear) return true;
    return false;
}

BoolAreaPointPair CArea::GetNearestPoint(const FloatVector& p) const
{
    CAreaPoint* candidate = nullptr;
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        const FloatVector a = m_Points[i]->GetPos(), b = m_Points[(i + 1) % m_Points.size()]->GetPos();
        // A nearby corner wins over the edge that ends at it, because the previous edge's
        // candidate is only returned at the next step, after that step's corner check. For a =
        // (0,0), b = (20,0) and p = (10,3), neither corner is near, and the foot (10,0) lies
        // between them at a distance of 3; the next step then returns (true, a).
        if (Distance(p, a) < kNear) return BoolAreaPointPair(false, m_Points[i]);
        if (candidate) return BoolAreaPointPair(true, candidate);
        const FloatVector e = ko::misc::GetOrthogonalPos(a, b, p);
        if (Distance(b, e) < Distance(b, a) && Distance(b, a) > Distance(a, e) && Distance(p, e) < kNear)
            candidate = m_Points[i].get();
    }
    // A candidate from the last edge is returned here; that edge's end, the first corner, was
    // already checked at the first step.
    return candidate ? BoolAreaPointPair(true, candidate) : BoolAreaPointPair(false, CAreaPointPtrT());
}

bool CArea::GetNearestPointOnBorder(const FloatVector& p, FloatVector& out)
{
    float best = -1;
    bool found = false;
    // The walk goes over a copy, so the corners stay held while IsContains runs.
    const PointList points = m_Points;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const FloatVector a = points[i]->GetPos(), b = points[(i + 1) % points.size()]->GetPos();
        // Every corner competes, and the first is always taken, so the result is false only when
        // there are no corners.
        if (best < 0 || Distance(p, a) < best) out = a, best = Distance(p, a), found = true;
        const FloatVector e = ko::misc::GetOrthogonalPos(a, b, p);
        if (!ko::misc::IsPointWithinSegment(e, a, b) || !(best < 0 || Distance(p, e) < best)) continue;
        // Scene points become whole pixels; an edge's own foot may lie just outside, so its
        // neighbours three pixels away are tried.
        const FloatVector whole(ko::misc::detail::TruncToInt(e.x), ko::misc::detail::TruncToInt(e.y));
        FloatVector q = whole;
        bool inside = IsContains(q);
        for (int di = -1; di <= 1 && !inside; ++di)
            for (int dj = -1; dj <= 1 && !inside; ++dj)
            {
                if (di == 0 && dj == 0) continue;
                q = whole + FloatVector(float(di * 3), float(dj * 3));
                inside = IsContains(q);
            }
        // The distance kept is the foot's, not the shifted point's.
        if (inside) out = q, best = Distance(p, e), found = true;
    }
    return found;
}

bool CArea::GetNearestIntersect(const FloatVector& start, const FloatVector& end,
                                const FloatVector& reference, FloatVector& out) const
{
    bool found = false;
    float best = 0;
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        const FloatVector a = m_Points[i]->GetPos(), b = m_Points[(i + 1) % m_Points.size()]->GetPos();
        FloatVector x;
        if (!ko::misc::GetSegmentsIntersect(start, end, a, b, x)) continue;
        const float d = Distance(reference, x);
        if (!found || d < best) out = x, best = d, found = true;
    }
    return found;
}

void CArea::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    CSceneObject::Load(node, partial);
    // A partial load reads only the base attributes and keeps the current corners.
    if (partial) return;
    m_Points.clear();
    // The id check skips siblings of other kinds; corners are read in document order.
    for (const ko::core::CSettingsGroup* n = node->GetChildRef("point", true); n; n = n->GetNextSiblingRef())
        if (n->GetId() == "point") m_Points.push_back(new CAreaPoint(ReadQuestPos(*n, "offset")));
    UpdatePosition();
}

void CArea::Save(ko::misc::CXmlElement& element, bool partial) const
{
    ko::misc::CXmlElement e(element, "area");
    SaveBaseAttributes(e, partial);
    // As in Load, a partial save writes only the base attributes.
    if (partial) return;
    for (const CAreaPointPtrT& point : m_Points)
    {
        ko::misc::CXmlElement p(e, "point");
        p.Attr("offset", ko::misc::FormatVector(point->GetPos()));
    }
}

} // namespace qe
