// The clip-object kind "image": a declared image, still or frame-animated, drawn onto the object's
// four-corner polygon.
#pragma once

#include "anim/ClipObject.h"

namespace ko::graphics
{
class CTexture;
}

namespace ko::misc::anim
{

// Image clip object. Geometry setters only mark the cached quad dirty, and Draw rebuilds it.
class CImageObject : public CClipObject
{
public:
    // The default empty id leaves no image, so the constructor's ResetPoly keeps the default
    // polygon.
    explicit CImageObject(const char* imageId = "");
    CImageObject(const CImageObject& other) = default;

    static const char* GetClassType() { return "image"; }

    void SetImage(const char* imageId);
    StringA88 GetImageId() const;
    const graphics::CTexture* GetImage() const { return m_Image; }
    int32_t GetAnimationTime() const { return m_AnimationTime; }

    void Draw(graphics::CRenderer& renderer) override;
    void Update() override;
    StringA88 GetResourceId() const override { return GetImageId(); }
    FloatVector GetPos() const override { return m_Location.pos; }
    void SetPoly(const Poly4& poly) override;
    Poly4 GetPoly() const override { return m_Location.contour; }
    void ResetPoly() override;
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_Location.angle; }
    void SetColor(const graphics::Color& color) override { m_Color = color; }
    graphics::Color GetColor() const override { return m_Color; }
    void SetAdditiveBlend(bool additive) override { m_Additive = additive; }
    bool IsAdditiveBlend() const override { return m_Additive; }
    int GetFlipFlags() const override { return m_FlipFlags; }
    void SetFlipFlags(int flags) override;
    // Custom flags are not stored: the setter ignores them and the getter always gives 0.
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    Location GetLocation() const override { return m_Location; }
    void Load(const ClipObjectBase* record, const LoadPathHelper& paths) override;
    const char* GetType() const override { return GetClassType(); }
    // The copy takes the texture pointer, location, cached quad and dirty flag as they are.
    CClipObject* Clone() const override { return new CImageObject(*this); }
    void Play() override;
    void SetPosDirect(const FloatVector& pos) override;

private:
    graphics::CTexture* m_Image = nullptr;
    Location m_Location;
    graphics::Color m_Color;
    // Time since the last Play, advanced by Update and read by Draw to choose an animated frame.
    int32_t m_AnimationTime = 0;
    // Corners actually drawn: the location's polygon with flips applied. Valid only while
    // m_QuadDirty is false.
    Poly4 m_Quad;
    // Cut to eight bits by SetFlipFlags.
    uint8_t m_FlipFlags = 0;
    bool m_Additive = false;
    // Starts true so that the first Draw builds the quad.
    bool m_QuadDirty = true;
};

} // namespace ko::misc::anim
