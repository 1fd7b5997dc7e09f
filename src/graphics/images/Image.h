// A drawable image as widgets, clips, cursors and scripts hold it: a texture, where to draw it, an
// optional source rectangle, a transformation, scale, colour and flags, and the timer of its animation.
#pragma once

#include "core/math/Color.h"
#include "core/math/FloatMatrix.h"
#include "core/math/Rect.h"
#include "core/text/String.h"
#include "core/time/TimerWrapper.h"
#include "core/math/Vector.h"
#include "graphics/images/TextureRef.h"

#include <cstdint>
#include <memory>

namespace ko::graphics
{

class CRenderer;
class CTexture;

class CImage
{
public:
    enum Flags : uint32_t
    {
        FlagBoxImage = 1, // drawn as a nine-cell box
        FlagIntDest = 2,  // the destination is truncated to whole numbers
    };

    CImage() : CImage(static_cast<const CTexture*>(nullptr)) {}
    explicit CImage(const StringA88& name);
    explicit CImage(const CTexture* texture);
    CImage(const CImage& other);
    CImage& operator=(const CImage& other);
    ~CImage();

    void Init();

    void SetTexture(const CTexture* texture, bool reinit);
    void SetTexture(const StringA88& name, bool reinit);
    const CTexture* GetTexture() const { return m_Texture; }
    misc::IntVector GetTextureSize() const;

    // A width or height of 0 takes the texture's.
    void SetRect(const misc::FloatRect& rect);
    const misc::FloatRect& GetRect() const { return m_Rect; }
    // Ignored while animated; a width or height of -1 removes the source rectangle.
    void SetSourceRect(const misc::IntRect& rect);
    // The stored source rectangle, or the texture's first frame in surface pixels (in a buffer shared by
    // all images, valid until the next call).
    const misc::ShortRect& GetSourceRect() const;
    bool HasSourceRect() const { return m_SourceRect != nullptr; }

    void SetTransformationMatrix(const misc::FloatMatrix& matrix) { m_Matrix = matrix; }
    const misc::FloatMatrix& GetTransformationMatrix() const { return m_Matrix; }
    void SetScale(float scale) { m_Scale = scale; }
    float GetScale() const { return m_Scale; }
    void SetColor(const Color& color) { m_Color = color; }
    const Color& GetColor() const { return m_Color; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    uint32_t GetFlags() const { return m_Flags; }

    bool IsAnimated() const;
    int GetFrameCount() const;
    void SetTime(int32_t ms);
    int32_t GetTime() const;
    void SetFrame(int frame);
    void PauseAnimation(bool pause);
    void SetAnimationK(float k);
    float GetAnimationK() const;

    void Draw(CRenderer& renderer) const;
    void Draw(CRenderer& renderer, float x, float y) const;
    void Draw(CRenderer& renderer, const misc::FloatRect& rect) const;
    void DrawTransformed(CRenderer& renderer, const misc::FloatMatrix& matrix) const;
    void DrawTransformed(CRenderer& renderer, const misc::FloatRect& rect,
                         const misc::FloatMatrix& matrix) const;

private:
    void EnsureTimer();
    void DrawImpl(CRenderer& renderer, misc::FloatRect rect, const misc::FloatMatrix& matrix) const;

    core::CTimerWrapper m_Timer;
    CTextureRef m_Texture; // holds a texture a script made
    misc::FloatRect m_Rect;
    std::unique_ptr<misc::ShortRect> m_SourceRect;
    misc::FloatMatrix m_Matrix;
    float m_Scale = 1.0f;
    Color m_Color;
    uint32_t m_Flags = 0;
};

} // namespace ko::graphics
