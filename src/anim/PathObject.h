// The clip-object kind "path": a curve that other objects of the clip follow. The clip keeps its path
// objects apart from the other objects: they are not drawn, updated or played by it.
#pragma once

#include "anim/ClipObject.h"
#include "anim/PathCurve.h"

namespace ko::misc::anim
{

class CPathObject : public CClipObject
{
public:
    CPathObject() = default;
    CPathObject(const CPathObject& other) = default;

    static const char* GetClassType() { return "path"; }

    void Draw(graphics::CRenderer& renderer) override;
    FloatVector GetPos() const override { return m_Curve.GetLocation().pos; }
    void SetPoly(const Poly4& poly) override;
    Poly4 GetPoly() const override { return m_Curve.GetLocation().contour; }
    void ResetPoly() override {}
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_Curve.GetLocation().angle; }
    void SetColor(const graphics::Color&) override {}
    graphics::Color GetColor() const override { return graphics::Color(); }
    void SetAdditiveBlend(bool) override {}
    bool IsAdditiveBlend() const override { return false; }
    int GetFlipFlags() const override { return 0; }
    void SetFlipFlags(int) override {}
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    Location GetLocation() const override { return m_Curve.GetLocation(); }
    // Within 3 units of the path.
    bool IsContains(const FloatVector& point) const override;
    void Load(const ClipObjectBase* record, const LoadPathHelper& paths) override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CPathObject(*this); }
    void SetPosDirect(const FloatVector& pos) override;

    PathCurve& GetCurve() { return m_Curve; }
    const PathCurve& GetCurve() const { return m_Curve; }
    void SetClosed(bool closed) { m_Curve.SetClosed(closed); }
    bool IsClosed() const { return m_Curve.IsClosed(); }

private:
    PathCurve m_Curve;
};

} // namespace ko::misc::anim
