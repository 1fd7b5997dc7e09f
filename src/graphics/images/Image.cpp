/*
 * CImage pairs a texture reference with where and how to draw it. Init restores default drawing
 * parameters when there is a texture, and it keeps a timer from the time manager only while the
 * texture is animated. Every Draw overload ends in DrawImpl. DrawImpl scales the size, applies the
 * matrix inside a saved render state and picks the source: the stored pixel source rectangle if
 * any, otherwise the UV rectangle of the current frame or of the whole texture. Copies get their
 * own source rectangle.
 */
#include "graphics/images/Image.h"

#include "core/time/TimeManager.h"
#include "graphics/render/Renderer.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"

#include <cmath>

namespace ko::graphics
{

using misc::FloatMatrix;
using misc::FloatRect;

namespace
{
const CTexture* FindTexture(const StringA88& name)
{
    if (name.empty()) return nullptr;
    return GetSurfaceOwner().GetItem(name.c_str());
}
} // namespace

CImage::CImage(const StringA88& name) : CImage(FindTexture(name)) {}

CImage::CImage(const CTexture* texture) : m_Texture(texture)
{
    Init();
}

// The source rectangle is copied into a new allocation, so images never share or free each
// other's.
CImage::CImage(const CImage& other)
    : m_Timer(other.m_Timer), m_Texture(other.m_Texture), m_Rect(other.m_Rect),
      m_SourceRect(other.m_SourceRect ? std::make_unique<misc::ShortRect>(*other.m_SourceRect) : nullptr),
      m_Matrix(other.m_Matrix), m_Scale(other.m_Scale), m_Color(other.m_Color), m_Flags(other.m_Flags)
{
}

CImage& CImage::operator=(const CImage& other)
{
    if (this == &other) return *this;
    m_Timer = other.m_Timer;
    m_Texture = other.m_Texture;
    m_Rect = other.m_Rect;
    m_SourceRect = other.m_SourceRect ? std::make_unique<misc::ShortRect>(*other.m_SourceRect) : nullptr;
    m_Matrix = other.m_Matrix;
    m_Scale = other.m_Scale;
    m_Color = other.m_Color;
    m_Flags = other.m_Flags;
    return *this;
}

CImage::~CImage() = default;

void CImage::Init()
{
    // A timer already held is restarted at time 0 and speed 1 rather than replaced by a new one.
    if (m_Texture && m_Texture->IsAnimated())
    {
        if (m_Timer)
        {
            m_Timer->SetTime(0);
            m_Timer->SetK(1.0f);
        }
        else
            m_Timer.Reset(core::CTimeManager::Instance().AttachTimer());
    }
    else
        m_Timer.Reset();
    // Without a texture, rect, matrix, scale, colour and flags keep their old values; only the
    // timer is dropped. SetRect with zeros takes the texture's size, so a 64x32 texture gives
    // (0,0,64,32).
    if (m_Texture)
    {
        m_Matrix = misc::MatrixIdentity();
        m_Scale = 1.0f;
        m_Color = Color();
        SetRect(FloatRect(0, 0, 0, 0));
        m_Flags = 0;
    }
}

// Unlike Init, this keeps a held timer and its time, and it does not drop a timer when the texture
// is not animated.
void CImage::EnsureTimer()
{
    if (m_Texture && m_Texture->IsAnimated() && !m_Timer)
        m_Timer.Reset(core::CTimeManager::Instance().AttachTimer());
}

// With reinit false the rect stays, including a size taken from the previous texture.
void CImage::SetTexture(const CTexture* texture, bool reinit)
{
    m_Texture = texture;
    if (reinit)
        Init();
    else
        EnsureTimer();
}

void CImage::SetTexture(const StringA88& name, bool reinit)
{
    SetTexture(FindTexture(name), reinit);
}

misc::IntVector CImage::GetTextureSize() const
{
    if (!m_Texture) return misc::IntVector(0, 0);
    return misc::IntVector(m_Texture->GetWidth(), m_Texture->GetHeight());
}

void CImage::SetRect(const FloatRect& rect)
{
    m_Rect = rect;
    if (!m_Texture) return;
    // Only an exact 0 is replaced. With no texture, zeros stay, and DrawImpl then draws nothing.
    if (m_Rect.width == 0) m_Rect.width = float(m_Texture->GetWidth());
    if (m_Rect.height == 0) m_Rect.height = float(m_Texture->GetHeight());
}

void CImage::SetSourceRect(const misc::IntRect& rect)
{
    if (IsAnimated()) return;
    // Either -1 removes the rectangle; other values are narrowed to short.
    if (rect.width == -1 || rect.height == -1)
    {
        m_SourceRect.reset();
        return;
    }
    m_SourceRect = std::make_unique<misc::ShortRect>(short(rect.x), short(rect.y), short(rect.width),
                                                     short(rect.height));
}

const misc::ShortRect& CImage::GetSourceRect() const
{
    if (m_SourceRect) return *m_SourceRect;
    // Reset on every call, so no texture or surface gives the default rectangle. A 256x128 surface
    // with UV (0.25,0)-(0.75,0.5) gives (64,0,128,64).
    static misc::ShortRect shared;
    shared = misc::ShortRect();
    const CSurface* surface = m_Texture ? m_Texture->GetSurface() : nullptr;
    if (surface)
    {
        const UVRect& r = m_Texture->GetSurfaceRect();
        const float w = surface->GetWidth(), h = surface->GetHeight();
        shared = misc::ShortRect(short(int(w * r.u1)), short(int(h * r.v1)), short(int(w * (r.u2 - r.u1))),
                                 short(int(h * (r.v2 - r.v1))));
    }
    return shared;
}

bool CImage::IsAnimated() const
{
    return m_Texture && m_Texture->IsAnimated();
}

int CImage::GetFrameCount() const
{
    return m_Texture ? m_Texture->EnumFrames() : 0;
}

void CImage::SetTime(int32_t ms)
{
    if (m_Timer) m_Timer->SetTime(ms);
}

int32_t CImage::GetTime() const
{
    // A non-animated image has no timer and reports 0, which DrawImpl uses to pick a frame.
    return m_Timer ? m_Timer.Get()->GetTime() : 0;
}

void CImage::SetFrame(int frame)
{
    // The texture turns the frame into a time, so without a timer this has no effect.
    if (m_Texture) SetTime(m_Texture->GetTimeByFrame(frame));
}

void CImage::PauseAnimation(bool pause)
{
    if (m_Timer) m_Timer->Pause(pause);
}

void CImage::SetAnimationK(float k)
{
    if (m_Timer) m_Timer->SetK(k);
}

float CImage::GetAnimationK() const
{
    return m_Timer ? m_Timer.Get()->GetK() : 1.0f;
}

void CImage::Draw(CRenderer& renderer) const
{
    DrawImpl(renderer, m_Rect, m_Matrix);
}

void CImage::Draw(CRenderer& renderer, float x, float y) const
{
    if (!m_Texture) return;
    // Sized from the texture, ignoring m_Rect; DrawImpl still applies m_Scale.
    DrawImpl(renderer, FloatRect(x, y, float(m_Texture->GetWidth()), float(m_Texture->GetHeight())),
             m_Matrix);
}

void CImage::Draw(CRenderer& renderer, const FloatRect& rect) const
{
    DrawImpl(renderer, rect, m_Matrix);
}

void CImage::DrawTransformed(CRenderer& renderer, const FloatMatrix& matrix) const
{
    DrawImpl(renderer, m_Rect, matrix);
}

void CImage::DrawTransformed(CRenderer& renderer, const FloatRect& rect, const FloatMatrix& matrix) const
{
    DrawImpl(renderer, rect, matrix);
}

void CImage::DrawImpl(CRenderer& renderer, FloatRect r, const FloatMatrix& matrix) const
{
    if (!m_Texture) return;
    // Only the size scales, not the position: (10,10,64,32) at 0.5 draws at (10,10,32,16).
    r.width *= m_Scale;
    r.height *= m_Scale;
    if (r.width == 0 || r.height == 0) return;
    // The guard restores the renderer's state at scope end, so the matrix affects only this draw.
    CRenderStateGuard guard(renderer);
    renderer.ApplyMatrix(matrix);
    // Truncated after scaling and toward zero: 10.7 becomes 10.
    if (m_Flags & FlagIntDest)
        r = FloatRect(std::trunc(r.x), std::trunc(r.y), std::trunc(r.width), std::trunc(r.height));
    // A stored source rectangle takes precedence over any animation frame.
    if (m_SourceRect)
    {
        if (m_Flags & FlagBoxImage)
            renderer.RenderTextureBox(m_Texture, r, *m_SourceRect, m_Color);
        else
            renderer.RenderTexture(m_Texture, r, *m_SourceRect, m_Color);
        return;
    }
    // The frame is found from the timer's current time.
    const UVRect& frame = IsAnimated()
                              ? m_Texture->GetFrameSurfaceRect(unsigned(m_Texture->GetFrameByTime(GetTime())))
                              : m_Texture->GetSurfaceRect();
    if (m_Flags & FlagBoxImage)
        renderer.RenderTextureBoxUV(m_Texture, r, frame, m_Color);
    else
        renderer.RenderTextureUV(m_Texture, r, frame, m_Color);
}

} // namespace ko::graphics
