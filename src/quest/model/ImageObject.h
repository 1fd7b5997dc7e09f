// A scene picture drawn from a named texture, animated when the texture has frames, hit where its
// pixels are opaque.
#pragma once

#include "quest/model/BaseSceneObject.h"

namespace ko::graphics
{
class CTexture;
}

namespace qe
{

class CImageObject : public CObject
{
public:
    CImageObject() = default;

    StringA88 GetSourceId() const override;
    void Update() override;
    void Draw(ko::graphics::CRenderer* renderer) const override;
    bool IsContains(const FloatVector& point) override;
    void Save(ko::misc::CXmlElement& element, bool partial) const override;
    void Load(const ko::core::CSettingsGroup* node, bool partial) override;
    CBaseSceneObject* Clone() const override { return new CImageObject(*this); }

    // Takes the texture of that name and its size as the source size; an unknown name is logged, and
    // kept for saving while GetSourceId answers empty.
    void SetTextureId(const StringA88& id);
    void PlayFromStart() { m_AnimationTime = 0; }
    float GetTotalTime() const;
    ko::graphics::CTexture* GetTexture() const { return m_Texture; }
    int32_t GetAnimationTime() const { return m_AnimationTime; }

private:
    CImageObject(const CImageObject&) = default;
    int Frame() const;

    ko::graphics::CTexture* m_Texture = nullptr;
    int32_t m_AnimationTime = -1;
    StringA88 m_TextureId; // as set, also when no texture has that name
};

using CImageObjectPtrT = boost::intrusive_ptr<CImageObject>;

} // namespace qe
