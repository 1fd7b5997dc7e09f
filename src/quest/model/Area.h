// A clickable polygon in scene coordinates that draws nothing in the game but its outline when the
// level shows areas, with the geometry queries that editing its outline needs.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "lua/binding/std/GenericIterator.h"

#include <utility>
#include <vector>

namespace qe
{

// One corner of an area.
class CAreaPoint : public ko::misc::CRefCountedObj
{
public:
    explicit CAreaPoint(const FloatVector& pos = FloatVector()) { SetPos(pos); }
    FloatVector GetPos() const { return m_Pos; }
    void SetPos(const FloatVector& pos) { m_Pos = ko::core::HeldReach(pos); }

private:
    FloatVector m_Pos;
};

using CAreaPointPtrT = boost::intrusive_ptr<CAreaPoint>;
// The point is held, so a script keeping the pair past its area still reads a live point.
using BoolAreaPointPair = std::pair<bool, CAreaPointPtrT>;

class CArea : public CSceneObject
{
public:
    using PointList = std::vector<CAreaPointPtrT>;

    CArea() = default;

    FloatVector GetPos() const override;
    void Draw(ko::graphics::CRenderer* renderer) const override;
    bool IsContains(const FloatVector& point) override;
    void Save(ko::misc::CXmlElement& element, bool partial) const override;
    void Load(const ko::core::CSettingsGroup* node, bool partial) override;
    CBaseSceneObject* Clone() const override;

    void InsertPoint(const CAreaPointPtrT& point, const CAreaPoint* after);
    void RemovePoint(const CAreaPoint* point);
    unsigned EnumPoints() const { return unsigned(m_Points.size()); }
    const PointList& GetPointList() const { return m_Points; }
    ko::misc::CGenericIterator<PointList> GetPoints()
    {
        return ko::misc::CGenericIterator<PointList>(m_Points);
    }
    ko::misc::CConstGenericIterator<PointList> GetPoints() const
    {
        return ko::misc::CConstGenericIterator<PointList>(m_Points);
    }
    void UpdatePosition() {}

    // Some corner lies closer than 6.
    bool PointIsNearToContour(const FloatVector& point) const;
    // (false, corner) near a corner, (true, start of the edge) near an edge, else (false, null).
    BoolAreaPointPair GetNearestPoint(const FloatVector& point) const;
    // The nearest corner or foot on an edge that the area contains; false without points.
    bool GetNearestPointOnBorder(const FloatVector& point, FloatVector& out);
    // The crossing of start-end with an edge nearest to reference.
    bool GetNearestIntersect(const FloatVector& start, const FloatVector& end, const FloatVector& reference,
                             FloatVector& out) const;

private:
    CArea(const CArea& other);

    PointList m_Points;
};

using CAreaPtrT = boost::intrusive_ptr<CArea>;

} // namespace qe
