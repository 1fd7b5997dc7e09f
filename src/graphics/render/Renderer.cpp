/*
 * Draws lines, filled quads, textured quads, nine-cell texture boxes and text by passing each
 * primitive through the shared render state (matrix, aspect, clip polygon, color, shader, blend
 * mode) to the batcher. The mode path stores a window mode, rebuilds the device through
 * InitGraphics and derives the aspect scale and offset that map the source resolution into the
 * window. Drawing needs BeginScene first, which checks the device, rebuilds it if needed and
 * resets the state, and EndScene after; both report to the frame marks listener. Every shape is
 * built as vertices in arrays of kMaxClippedVertices and handed to Submit, which transforms, clips
 * and batches them. The box functions plan their cells from the part of the box visible through
 * the current matrix, target and clip, so huge or tiny boxes draw a bounded number of cells.
 */
#include "graphics/render/Renderer.h"

#include "core/log/Log.h"
#include "core/math/Poly4Mapping.h"
#include "graphics/device/ColorOps.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/device/PixelShader.h"
#include "graphics/images/Surface.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"
#include "graphics/render/FrameMarks.h"
#include "graphics/text/TextRender.h"

#include <algorithm>
#include <cmath>

namespace ko::graphics
{

using misc::FloatRect;
using misc::FloatVector;
using misc::Poly4;
using misc::ShortRect;

namespace
{
// Builds a vertex already in screen units: the third and fourth components are fixed at 0 and 1
// and the sixth at 0, and untextured callers leave u and v at 0.
Vertex MakeVertex(const FloatVector& p, uint32_t color, float u = 0.0f, float v = 0.0f)
{
    return Vertex{p.x, p.y, 0.0f, 1.0f, color, 0u, u, v};
}

// Sizes from scripts may be anything; cell counts are only computed from finite ones.
bool IsFinite(const FloatRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// A line cut by the clip polygon comes back as triangle corners along its visible part. The line list
// takes that part as one pair, in the line's own direction: the corners in pairs would draw parts more
// than once, and an odd count would pair the next line's start with this line's last corner.
void KeepVisibleSegment(Vertex* v, int& count, const FloatVector& direction)
{
    // Each corner is measured along the line's screen direction; the smallest and largest measures
    // mark the ends of the visible part. Corners measuring 5, 2, 9, 2 keep the second as start and
    // the third as end, and on a tie the earlier corner wins.
    int first = 0, last = 0;
    float low = INFINITY, high = -INFINITY;
    for (int i = 0; i < count; ++i)
    {
        const float along = v[i].x * direction.x + v[i].y * direction.y;
        if (along < low)
        {
            low = along;
            first = i;
        }
        if (along > high)
        {
            high = along;
            last = i;
        }
    }
    // Both ends are copied out first: first or last may be 0 or 1, and writing v[0] before reading
    // v[last] could overwrite an end that is still needed.
    const Vertex a = v[first], b = v[last];
    v[0] = a;
    v[1] = b;
    count = 2;
}

UVRect SourceToUV(const CTexture* texture, const ShortRect& source)
{
    // Divides the pixel rectangle by the surface size: source (16, 0, 32, 32) on a 64 x 64 surface
    // gives u 0.25 to 0.75 and v 0 to 0.5. Without a surface, or with a zero size, the result is a
    // default UVRect rather than a division by zero.
    const CSurface* surface = texture->GetSurface();
    const float w = surface ? float(surface->GetWidth()) : 0.0f;
    const float h = surface ? float(surface->GetHeight()) : 0.0f;
    if (w <= 0.0f || h <= 0.0f) return UVRect();
    return UVRect{source.x / w, source.y / h, (source.x + source.width) / w, (source.y + source.height) / h};
}
} // namespace

// The render state, text renderer and batcher are owned here and live as long as the renderer.
CRenderer::CRenderer()
    : m_State(std::make_unique<CRenderState>()), m_TextRender(std::make_unique<CTextRender>()),
      m_Batcher(std::make_unique<CRenderBatcher>())
{
}

CRenderer::~CRenderer()
{
    // The text renderer goes before any resource is released; then the full release drops pixel
    // shaders, all textures and the device, and the resolution list is emptied.
    m_TextRender.reset();
    ReleaseResources(false);
    m_Resolutions.clear();
}

// ---- Modes ----------------------------------------------------------------------------------------

void CRenderer::EnumerateResolutions()
{
    // Replaces the resolution list with what the batcher reports.
    m_Batcher->EnumerateResolutions(m_Resolutions);
}

bool CRenderer::InitWindow(bool fullscreen, bool bpp32, int width, int height)
{
    // An unchanged mode returns true without touching the device. Otherwise the new mode is stored
    // first, since InitGraphics reads it, and the result is that of InitGraphics, which is true in
    // every case.
    if (fullscreen == m_IsFullscreen && bpp32 == m_Is32BPP && width == m_Width && height == m_Height)
        return true;
    m_IsFullscreen = fullscreen;
    m_Is32BPP = bpp32;
    m_Width = width;
    m_Height = height;
    return InitGraphics();
}

bool CRenderer::FollowWindowSize()
{
    // Before the first mode change there is no device to size.
    if (!m_Window || !CD3DDevice::Instance().GetDevice()) return false;
    // The stored size is preset so an interface that leaves the outputs alone counts as no change.
    int width = m_Width, height = m_Height;
    m_Window->GetClientSize(width, height);
    // Only a positive client size that differs from the stored one rebuilds the device; the result
    // tells whether it did.
    if (width <= 0 || height <= 0 || (width == m_Width && height == m_Height)) return false;
    return InitGraphics();
}

void CRenderer::UpdateWindowInfo()
{
    // Without a window the requested size stays; with one, the client area's size overrides it, so
    // m_Width and m_Height may differ from what InitWindow was given.
    if (!m_Window) return;
    int width = m_Width, height = m_Height;
    m_Window->GetClientSize(width, height);
    m_Width = width;
    m_Height = height;
}

// Maps the source resolution into the window: source 800 x 600 in a 1280 x 720 window with
// proportions kept has source aspect 1.3333 below window aspect 1.7778, so the active width is
// int(720 x 1.3333334) = 960, offset.x is (1280 - 960) / 2 = 160, and both scales are 960 / 800 =
// 720 / 600 = 1.2.
void CRenderer::ComputeAspect(int sourceWidth, int sourceHeight, int windowWidth, int windowHeight,
                              bool saveProportions, FloatVector& scale, FloatVector& offset)
{
    offset = FloatVector(0.0f, 0.0f);
    scale = FloatVector(1.0f, 1.0f);
    // No source size at all, or a source exactly the window's size, keeps identity scale and zero
    // offset.
    if ((sourceWidth == 0 && sourceHeight == 0) ||
        (sourceWidth == windowWidth && sourceHeight == windowHeight))
        return;
    // A zero dimension on either side has no aspect; the mapping stays 1:1 rather than divide by zero.
    if (sourceWidth <= 0 || sourceHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return;

    const float sourceAspect = float(sourceWidth) / float(sourceHeight);
    const float windowAspect = float(windowWidth) / float(windowHeight);
    int usedWidth = windowWidth;
    int usedHeight = windowHeight;
    // The aspects are stored as float; the active size is computed from them in double precision
    // (1280 / 1.3333334f is 959.99997, which float division would round up to 960).
    if (saveProportions)
    {
        // Aspects within 0.001 of each other count as equal, so no bars are added and the whole
        // window is used; a wider window gets bars left and right.
        if (windowAspect - sourceAspect > 0.001f)
        {
            const int activeWidth = int(double(windowHeight) * double(sourceAspect));
            offset.x = float(windowWidth - activeWidth) / 2.0f;
            usedWidth = activeWidth;
        }
        else if (sourceAspect - windowAspect > 0.001f)
        {
            // A window narrower than the source keeps the full width and centres a shorter height:
            // source 1000 x 500 in 800 x 600 gives int(800 / 2.0) = 400 rows, offset.y (600 - 400)
            // / 2 = 100, and scales of 0.8.
            const int activeHeight = int(double(windowWidth) / double(sourceAspect));
            offset.y = float(windowHeight - activeHeight) / 2.0f;
            usedHeight = activeHeight;
        }
    }
    // Without kept proportions, or with near-equal aspects, the used size is the whole window, so
    // x and y may scale by different amounts.
    scale.x = float(usedWidth) / float(sourceWidth);
    scale.y = float(usedHeight) / float(sourceHeight);
}

void CRenderer::UpdateAspect()
{
    // The result goes to the render state, which applies it to drawn vertices, and to the viewport
    // listener, if set, together with the active rect.
    ComputeAspect(m_SourceWidth, m_SourceHeight, m_Width, m_Height, m_SaveProportions, m_AspectK,
                  m_AspectOffset);
    m_State->SetAspect(m_AspectK, m_AspectOffset);
    if (m_ViewportListener) m_ViewportListener(GetActiveRect(), m_AspectK);
}

bool CRenderer::InitGraphics()
{
    // Render targets and the device are released for a reset first, then the client size is read
    // so the device is made at the window's actual size.
    ReleaseResources(true);
    UpdateWindowInfo();
    CLog::Instance().Print(
        "renderer", LogInfo,
        "CRenderer::InitGraphics called with m_SourceWidth=%i m_SourceHeight=%i m_Width=%i "
        "m_Height=%i m_IsFullscreen=%i",
        m_SourceWidth, m_SourceHeight, m_Width, m_Height, int(m_IsFullscreen));
    // Marked lost for the duration of the rebuild and cleared at the end whatever CreateOrReset
    // did; whether a device now exists is asked of CD3DDevice, and the function reports true
    // either way.
    m_DeviceLost = true;
    CD3DDevice::Instance().CreateOrReset(m_Window ? m_Window->GetWindowHandle() : nullptr, m_Width, m_Height,
                                         m_IsFullscreen);
    UpdateAspect();
    CLog::Instance().Print("renderer", LogInfo,
                           "CRenderer::InitGraphics calculated aspect: m_AspectK.X=%f m_AspectK.Y=%f "
                           "m_AspectOffset.Y=%f m_AspectOffset.X=%f",
                           double(m_AspectK.x), double(m_AspectK.y), double(m_AspectOffset.y),
                           double(m_AspectOffset.x));
    // Default states are applied only when a device now exists.
    if (CD3DDevice::Instance().GetDevice()) m_Batcher->SetDefaultStates();
    m_DeviceLost = false;
    return true;
}

void CRenderer::ReleaseResources(bool beforeReset)
{
    // Before a reset only render targets go and the device is released with true; the full release
    // also drops every pixel shader and texture before releasing the device with false.
    if (beforeReset)
    {
        GetSurfaceOwner().ReleaseRenderTargets();
        CD3DDevice::Instance().Release(true);
        return;
    }
    ReleaseAllPixelShaders();
    GetSurfaceOwner().ReleaseAllTextures();
    CD3DDevice::Instance().Release(false);
}

void CRenderer::SetSourceResolution(int width, int height)
{
    m_SourceWidth = width;
    m_SourceHeight = height;
    // Setting the source size, or the proportion mode below, recomputes the aspect at once without
    // rebuilding the device.
    UpdateAspect();
}

void CRenderer::SetSaveProportions(bool save)
{
    m_SaveProportions = save;
    UpdateAspect();
}

FloatRect CRenderer::GetActiveRect() const
{
    // The offsets are bars on both sides, so the active area is the window less twice each offset:
    // offset (160, 0) in 1280 x 720 gives (160, 0, 960, 720).
    return FloatRect(m_AspectOffset.x, m_AspectOffset.y, float(m_Width) - 2.0f * m_AspectOffset.x,
                     float(m_Height) - 2.0f * m_AspectOffset.y);
}

// ---- Frame ----------------------------------------------------------------------------------------

bool CRenderer::CheckDevice()
{
    platform::CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (device)
    {
        const platform::HRESULT hr = device->TestCooperativeLevel();
        // A result that CheckD3DResult flags marks the device lost; only D3DERR_DEVICENOTRESET
        // goes on to a rebuild, any other flagged result makes the frame skip with false.
        if (CheckD3DResult(hr, "Test cooperative level", LogTrace))
        {
            m_DeviceLost = true;
            if (hr != platform::D3DERR_DEVICENOTRESET) return false;
        }
    }
    // A device that is marked lost, or absent, is rebuilt here; the caller must still check that a
    // device exists, as BeginScene does.
    if (m_DeviceLost || !CD3DDevice::Instance().GetDevice()) InitGraphics();
    return true;
}

bool CRenderer::BeginScene()
{
    if (!CheckDevice() || !CD3DDevice::Instance().GetDevice()) return false;
    // A scene that fails to begin marks the device lost, so the next BeginScene attempts a
    // rebuild.
    if (!m_Batcher->BeginScene())
    {
        m_DeviceLost = true;
        return false;
    }
    // State is reset and the next frame marked only after a scene began, so the listener sees one
    // NextFrame per drawn scene.
    m_State->Reset();
    GetFrameMarks().NextFrame();
    return true;
}

bool CRenderer::EndScene()
{
    // The frame end is reported after the batcher ends the scene; the result is always true.
    m_Batcher->EndScene();
    GetFrameMarks().EndFrame();
    return true;
}

// ---- Draw path ------------------------------------------------------------------------------------

bool CRenderer::Invisible(const Color& color) const
{
    // Nothing is drawn when either the given color or the state's color is fully transparent,
    // since their product would be too.
    return color.alpha == 0 || m_State->GetColor().alpha == 0;
}

uint32_t CRenderer::PrimitiveColor(const Color& color) const
{
    // The color is multiplied by the state's color before conversion to ARGB.
    return (color * m_State->GetColor()).ToARGB();
}

uint32_t CRenderer::TextureColor(const Color& color) const
{
    // The common case of an untinted texture skips the multiplication.
    if (IsOpaqueWhite(color)) return m_State->GetColor().ToARGB();
    return PrimitiveColor(color);
}

void CRenderer::Submit(Vertex* vertices, int count, uint32_t primitiveType, const CTexture* texture)
{
    const bool line = primitiveType == platform::D3DPT_LINELIST;
    FloatVector direction;
    if (line)
    {
        // A line's direction is taken in screen units, through matrix and aspect, before
        // TransformAndClip overwrites the vertices, so the clipped corners can be ordered along
        // it.
        const misc::FloatMatrix m = m_State->GetMatrix() * m_State->GetAspect();
        direction =
            FloatVector(vertices[1].x, vertices[1].y) * m - FloatVector(vertices[0].x, vertices[0].y) * m;
    }
    // Clipping may produce more corners than were passed, up to kMaxClippedVertices, which is why
    // every caller's array has that size; count changes to match.
    m_State->TransformAndClip(vertices, count, CRenderState::kMaxClippedVertices);
    // More than two corners back from a line means it was cut; only its visible segment is kept.
    if (line && count > 2) KeepVisibleSegment(vertices, count, direction);
    const int minimum = primitiveType == platform::D3DPT_LINELIST ? 2 : 3;
    // A primitive clipped away entirely leaves fewer corners than one line (2) or one triangle (3)
    // and draws nothing.
    if (count < minimum) return;

    CPixelShader* shader = m_State->GetPixelShader();
    // Shader, blend mode and texture are taken from the current state on every submit; a texture
    // without a surface draws with no device texture.
    m_Batcher->SetPixelShader(shader ? shader->GetHandle() : nullptr);
    m_Batcher->SetBlendMode(m_State->GetBlendMode());
    platform::CDirect3DTexture9* deviceTexture = nullptr;
    if (texture)
    {
        CSurface* surface = const_cast<CTexture*>(texture)->GetSurface();
        if (surface) deviceTexture = surface->GetD3DTexture();
    }
    m_Batcher->SetTexture(0, deviceTexture);
    m_Batcher->AddPrimitives(primitiveType, vertices, uint32_t(count));
}

void CRenderer::RenderLine(const FloatVector& from, const FloatVector& to, const Color& color)
{
    if (Invisible(color)) return;
    const uint32_t c = PrimitiveColor(color);
    Vertex v[CRenderState::kMaxClippedVertices];
    v[0] = MakeVertex(from, c);
    v[1] = MakeVertex(to, c);
    Submit(v, 2, platform::D3DPT_LINELIST, nullptr);
}

void CRenderer::RenderRect(const FloatRect& rect, const Color& color)
{
    const Poly4 p = misc::Poly4FromRect(rect);
    // Each edge is its own line, clipped on its own, running from a corner to the one before it.
    RenderLine(p.points[0], p.points[3], color);
    RenderLine(p.points[1], p.points[0], color);
    RenderLine(p.points[2], p.points[1], color);
    RenderLine(p.points[3], p.points[2], color);
}

void CRenderer::RenderFilledPoly4(const Poly4& poly, const Color& color)
{
    if (Invisible(color)) return;
    const uint32_t c = PrimitiveColor(color);
    Vertex v[CRenderState::kMaxClippedVertices];
    const FloatVector* p = poly.points;
    // Two triangles share the diagonal from corner 0 to corner 2, so the corners must go around
    // the quad in order.
    v[0] = MakeVertex(p[0], c);
    v[1] = MakeVertex(p[1], c);
    v[2] = MakeVertex(p[2], c);
    v[3] = MakeVertex(p[0], c);
    v[4] = MakeVertex(p[2], c);
    v[5] = MakeVertex(p[3], c);
    Submit(v, 6, platform::D3DPT_TRIANGLELIST, nullptr);
}

void CRenderer::RenderTextureUV(const CTexture* texture, const FloatRect& dest, const UVRect& uv,
                                const Color& color)
{
    if (!texture || Invisible(color)) return;
    const uint32_t c = TextureColor(color);
    const float l = dest.x, t = dest.y, r = dest.x + dest.width, b = dest.y + dest.height;
    Vertex v[CRenderState::kMaxClippedVertices];
    // u1, v1 go with the top-left corner and u2, v2 with the bottom-right; the two triangles share
    // the top-right to bottom-left diagonal.
    v[0] = Vertex{l, t, 0.0f, 1.0f, c, 0u, uv.u1, uv.v1};
    v[1] = Vertex{r, t, 0.0f, 1.0f, c, 0u, uv.u2, uv.v1};
    v[2] = Vertex{l, b, 0.0f, 1.0f, c, 0u, uv.u1, uv.v2};
    v[3] = Vertex{l, b, 0.0f, 1.0f, c, 0u, uv.u1, uv.v2};
    v[4] = Vertex{r, t, 0.0f, 1.0f, c, 0u, uv.u2, uv.v1};
    v[5] = Vertex{r, b, 0.0f, 1.0f, c, 0u, uv.u2, uv.v2};
    Submit(v, 6, platform::D3DPT_TRIANGLELIST, texture);
}

void CRenderer::RenderTexturePolyUV(const CTexture* texture, const Poly4& dest, const UVRect& uv,
                                    const Color& color)
{
    if (!texture || Invisible(color)) return;
    const uint32_t c = TextureColor(color);
    // The quad is fanned from its centre into four triangles of centre, corner and previous corner
    // (twelve vertices); the centre takes the mean of the UVs, so a non-rectangular quad is split
    // alike on both diagonals instead of along one.
    const FloatVector centre = misc::Poly4ConvertToAbsPos(dest, FloatVector(0.5f, 0.5f));
    const float cu = (uv.u1 + uv.u2) / 2.0f, cv = (uv.v1 + uv.v2) / 2.0f;
    const float us[4] = {uv.u1, uv.u2, uv.u2, uv.u1};
    const float vs[4] = {uv.v1, uv.v1, uv.v2, uv.v2};
    Vertex v[CRenderState::kMaxClippedVertices];
    int n = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int prev = (i + 3) % 4;
        v[n++] = MakeVertex(centre, c, cu, cv);
        v[n++] = MakeVertex(dest.points[i], c, us[i], vs[i]);
        v[n++] = MakeVertex(dest.points[prev], c, us[prev], vs[prev]);
    }
    Submit(v, n, platform::D3DPT_TRIANGLELIST, texture);
}

void CRenderer::RenderTexture(const CTexture* texture, float x, float y, int frame, const Color& color)
{
    if (!texture) return;
    // The destination takes the texture's own width and height, and the UVs come from the frame.
    RenderTextureUV(texture, FloatRect(x, y, float(texture->GetWidth()), float(texture->GetHeight())),
                    texture->GetFrameSurfaceRect(unsigned(frame)), color);
}

void CRenderer::RenderTexture(const CTexture* texture, const FloatRect& dest, int frame, const Color& color)
{
    if (!texture) return;
    RenderTextureUV(texture, dest, texture->GetFrameSurfaceRect(unsigned(frame)), color);
}

void CRenderer::RenderTexture(const CTexture* texture, const Poly4& dest, int frame, const Color& color)
{
    if (!texture) return;
    RenderTexturePolyUV(texture, dest, texture->GetFrameSurfaceRect(unsigned(frame)), color);
}

void CRenderer::RenderTexture(const CTexture* texture, float x, float y, const ShortRect& source,
                              const Color& color)
{
    if (!texture) return;
    // A zero width or height in source means the whole surface, drawn at the texture's size;
    // otherwise the destination takes the source's size, so the part draws 1:1.
    if (source.width == 0 || source.height == 0)
        RenderTextureUV(texture, FloatRect(x, y, float(texture->GetWidth()), float(texture->GetHeight())),
                        texture->GetSurfaceRect(), color);
    else
        RenderTextureUV(texture, FloatRect(x, y, float(source.width), float(source.height)),
                        SourceToUV(texture, source), color);
}

void CRenderer::RenderTexture(const CTexture* texture, const FloatRect& dest, const ShortRect& source,
                              const Color& color)
{
    if (!texture) return;
    // The same rule holds for a given destination: a zero source dimension selects the whole
    // surface.
    const bool whole = source.width == 0 || source.height == 0;
    RenderTextureUV(texture, dest, whole ? texture->GetSurfaceRect() : SourceToUV(texture, source), color);
}

void CRenderer::RenderTexture(const CTexture* texture, const Poly4& dest, const ShortRect& source,
                              const Color& color)
{
    if (!texture) return;
    const bool whole = source.width == 0 || source.height == 0;
    RenderTexturePolyUV(texture, dest, whole ? texture->GetSurfaceRect() : SourceToUV(texture, source),
                        color);
}

// ---- Nine-cell boxes ------------------------------------------------------------------------------

void CRenderer::RenderTextureBox(const CTexture* texture, const FloatRect& dest, int frame,
                                 const Color& color)
{
    if (!texture) return;
    RenderTextureBoxUV(texture, dest, texture->GetFrameSurfaceRect(unsigned(frame)), color);
}

namespace
{
// One axis of a nine-cell box: the cells' positions and sizes in destination units, and the fraction of
// their UV third (0 = first third, 1 = middle, 2 = last; middle cut short by cut).
struct BoxCell
{
    float pos;
    float size;
    int third;
    float cut;
};

// A cell count, clamped into int; NaN counts none.
int CellCount(double v)
{
    // Counts truncate toward zero and stop at plus or minus 2147483647: 2.9 gives 2, -3.5 gives
    // -3, 1e12 gives 2147483647.
    if (!(v > 0.0)) return v < 0.0 ? (v <= -2147483647.0 ? -2147483647 : int(v)) : 0;
    return v >= 2147483647.0 ? 2147483647 : int(v);
}

// The middle cells [i0, i1) of the n cells of size c from first that can reach the visible span
// [lo, hi] of the axis; one cell more on each side covers rounding.
void VisibleCells(double first, double c, int n, double lo, double hi, int& i0, int& i1)
{
    i0 = 0;
    i1 = n;
    // Without a positive cell size or without cells, all n count as visible.
    if (!(c > 0.0) || n <= 0) return;
    // With first 10, size 20, n 100 and span [200, 275], a = floor(190 / 20) - 1 = 8 and b =
    // ceil(265 / 20) + 1 = 15, so cells 8 to 14. The empty span of lo at infinity and hi at minus
    // infinity gives i0 = i1 = n, no middle cell.
    const double a = std::floor((lo - first) / c) - 1.0, b = std::ceil((hi - first) / c) + 1.0;
    if (a > 0.0) i0 = a >= double(n) ? n : int(a);
    if (b < double(n)) i1 = b <= 0.0 ? 0 : int(b);
    if (i1 < i0) i1 = i0;
}

// At most this many cells are drawn for one box; past it the middle is stretched instead of tiled.
constexpr double kMaxBoxCells = 4096.0;

// One axis of a nine-cell box: a corner cell at start, n middle cells of size mid from start + corner
// (the visible ones [i0, i1)), the rest that whole middle cells leave, and the far corner cell; or,
// stretched, one middle cell over everything between the corners.
struct BoxAxisPlan
{
    double start, length, corner, mid;
    int n = 0, i0 = 0, i1 = 0;
    double rest = 0.0;
    bool stretch = false;

    BoxAxisPlan(double start_, double length_, double corner_, double mid_, int n_, double lo, double hi)
        : start(start_), length(length_), corner(corner_), mid(mid_), n(n_)
    {
        // The visible cells are found from where the middle begins, just after the first corner.
        VisibleCells(start + corner, mid, n, lo, hi, i0, i1);
        // What the whole middle cells leave, by subtraction: (inner / m - n) x m in float comes out just
        // below a whole number for many sizes, which cut the rest cell a pixel short or dropped it.
        rest = length - 2.0 * corner - double(n) * mid;
    }
    // Cells drawn on this axis: three when stretched, else two corners, the visible middles and a
    // rest cell if it is at least one unit, e.g. 2 + 8 + 1 = 11.
    double Cells() const { return stretch ? 3.0 : 2.0 + double(i1 - i0) + (rest >= 1.0 ? 1.0 : 0.0); }
};

// Tiling stays, but a box never stalls a frame: middle cells smaller than a pixel would show nothing a
// stretch does not (a 1 x 1 picture over a window is millions of them), and past the cell budget the
// axis with more cells is stretched first, then both.
void ChooseStretch(BoxAxisPlan& x, BoxAxisPlan& y, double pixelX, double pixelY)
{
    // pixelX and pixelY are screen pixels per local unit; a middle cell under one pixel, or a size
    // that is not a number, stretches that axis.
    x.stretch = !(x.mid * pixelX >= 1.0);
    y.stretch = !(y.mid * pixelY >= 1.0);
    // Over budget, the axis with more cells is stretched, x on a tie: 100 x 100 = 10000 cells
    // become 3 x 100 = 300; if still over, both axes stretch.
    if (x.Cells() * y.Cells() > kMaxBoxCells) (x.Cells() >= y.Cells() ? x : y).stretch = true;
    if (x.Cells() * y.Cells() > kMaxBoxCells) x.stretch = y.stretch = true;
}

// The cells of a texture box along one axis; middle cells outside the visible span are skipped.
// Positions are summed in double: a huge box still places the cells that show exactly.
template <class Out> void BoxAxis(const BoxAxisPlan& a, Out&& out)
{
    const float c = float(a.corner);
    out(BoxCell{float(a.start), c, 0, 1.0f});
    const double first = a.start + a.corner;
    if (a.stretch)
    {
        // Stretched, the single middle cell spans everything between the corners and shows the
        // whole middle third.
        out(BoxCell{float(first), float(a.length - 2.0 * a.corner), 1, 1.0f});
        out(BoxCell{float(a.start + a.length - a.corner), c, 2, 1.0f});
        return;
    }
    // Tiling starts at the first visible middle cell; positions accumulate in double and become
    // float only per cell.
    double pos = first + double(a.i0) * a.mid;
    for (int i = a.i0; i < a.i1; ++i, pos += a.mid) out(BoxCell{float(pos), c, 1, 1.0f});
    // When later middle cells were skipped, the rest and the far corner still go where all n cells
    // would end.
    if (a.i1 < a.n) pos = first + double(a.n) * a.mid;
    if (a.rest >= 1.0)
    {
        // The rest cell shows only its fraction of the middle third: a rest of 5 with a middle of
        // 10 has cut 0.5.
        out(BoxCell{float(pos), float(a.rest), 1, float(a.rest / a.mid)});
        pos += a.rest;
    }
    out(BoxCell{float(pos), c, 2, 1.0f});
}
} // namespace

void CRenderer::RenderTextureBoxUV(const CTexture* texture, const FloatRect& dest, const UVRect& uv,
                                   const Color& color)
{
    // A destination with a non-finite field, or a texture of zero size, draws nothing.
    if (!texture || !IsFinite(dest)) return;
    const int width = texture->GetWidth(), height = texture->GetHeight();
    if (width == 0 || height == 0) return;
    // A texture larger than the destination on either axis, or exactly its size, is drawn as one
    // stretched quad instead of cells.
    if (float(width) > dest.width || float(height) > dest.height ||
        (float(width) == dest.width && float(height) == dest.height))
    {
        RenderTextureUV(texture, dest, uv, color);
        return;
    }
    // Corners and middle cells are each a third of the texture's size and of the UV range.
    const float cw = float(width) / 3.0f, ch = float(height) / 3.0f;
    const float du = (uv.u2 - uv.u1) / 3.0f, dv = (uv.v2 - uv.v1) / 3.0f;
    const float uCol[4] = {uv.u1, uv.u1 + du, uv.u1 + 2.0f * du, uv.u2};
    const float vRow[4] = {uv.v1, uv.v1 + dv, uv.v1 + 2.0f * dv, uv.v2};

    double left, top, right, bottom, pixelX, pixelY;
    LocalVisibleBounds(left, top, right, bottom);
    LocalPixelSizes(pixelX, pixelY);
    // Whole middle cells between the corners: texture 30 x 30 into 105 x 60 gives cells of 10,
    // floor(85 / 10) = 8 columns with a rest of 5 and floor(40 / 10) = 4 rows with none.
    auto count = [](float length, float c) { return CellCount(std::floor((double(length) - 2.0 * c) / c)); };
    BoxAxisPlan columns(dest.x, dest.width, cw, cw, count(dest.width, cw), left, right);
    BoxAxisPlan rows(dest.y, dest.height, ch, ch, count(dest.height, ch), top, bottom);
    ChooseStretch(columns, rows, pixelX, pixelY);
    // Rows run outer and columns inner; each row and column pair is one quad drawn with its own
    // UVs.
    BoxAxis(rows,
            [&](const BoxCell& row)
            {
                const float v1 = vRow[row.third];
                // A cut cell's far UV lies its fraction of a third past its start, not at the next
                // third's edge.
                const float v2 = row.cut < 1.0f ? v1 + dv * row.cut : vRow[row.third + 1];
                BoxAxis(columns,
                        [&](const BoxCell& col)
                        {
                            const float u1 = uCol[col.third];
                            const float u2 = col.cut < 1.0f ? u1 + du * col.cut : uCol[col.third + 1];
                            RenderTextureUV(texture, FloatRect(col.pos, row.pos, col.size, row.size),
                                            UVRect{u1, v1, u2, v2}, color);
                        });
            });
}

namespace
{
struct SourceCell
{
    int source;     // source x or y
    int sourceSize; // source width or height
    float pos;      // destination x or y
    float size;     // destination width or height: the source size, but for a stretched middle
};

// The cells of a source box along one axis (corner c = a.corner, middle m = a.mid in source pixels).
template <class Out> void SourceBoxAxis(int s, const BoxAxisPlan& a, Out&& out)
{
    // Corners are a third of the source in whole pixels and the middle is what remains: a 32-pixel
    // side gives corners of 10 and a middle of 12.
    const int c = int(a.corner), m = int(a.mid);
    out(SourceCell{s, c, float(a.start), float(c)});
    const double first = a.start + c;
    if (a.stretch)
    {
        const double inner = a.length - 2.0 * c;
        // Stretched, the middle's source pixels are drawn over the whole inner length.
        out(SourceCell{s + c, m, float(first), float(inner)});
        out(SourceCell{s + c + m, c, float(first + inner), float(c)});
        return;
    }
    double pos = first + double(a.i0) * m;
    // Tiled middle cells repeat the same source middle at 1:1.
    for (int i = a.i0; i < a.i1; ++i, pos += m) out(SourceCell{s + c, m, float(pos), float(m)});
    if (a.i1 < a.n) pos = first + double(a.n) * m;
    if (a.rest >= 1.0)
    {
        // The rest is clamped to 32767 and draws the first restSize pixels of the middle at 1:1.
        const int restSize = a.rest >= 32767.0 ? 32767 : int(a.rest);
        out(SourceCell{s + c, restSize, float(pos), float(restSize)});
        pos += restSize;
    }
    // The far corner begins after corner and middle in the source.
    out(SourceCell{s + c + m, c, float(pos), float(c)});
}
} // namespace

void CRenderer::RenderTextureBox(const CTexture* texture, const FloatRect& dest, const ShortRect& source,
                                 const Color& color)
{
    // A zero source width or height draws nothing here, unlike RenderTexture, where it selects the
    // whole surface.
    if (!texture || source.width == 0 || source.height == 0 || !IsFinite(dest)) return;
    // A destination smaller than the source on either axis, or exactly its size, draws the source
    // stretched as one quad.
    if (dest.width < float(source.width) || dest.height < float(source.height) ||
        (dest.width == float(source.width) && dest.height == float(source.height)))
    {
        RenderTexture(texture, dest, source, color);
        return;
    }
    double left, top, right, bottom, pixelX, pixelY;
    LocalVisibleBounds(left, top, right, bottom);
    LocalPixelSizes(pixelX, pixelY);
    auto plan = [](float start, float length, int sourceLength, double lo, double hi)
    {
        // A source width of 32 into 100 gives corners 10, middle 12, n = trunc(80 / 12) = 6 and a
        // rest of 100 - 20 - 72 = 8, so the cells measure 10, six times 12, 8 and 10.
        const int c = sourceLength / 3, m = sourceLength - 2 * c;
        return BoxAxisPlan(start, length, c, m, CellCount(std::trunc((double(length) - 2.0 * c) / m)), lo,
                           hi);
    };
    BoxAxisPlan columns = plan(dest.x, dest.width, source.width, left, right);
    BoxAxisPlan rows = plan(dest.y, dest.height, source.height, top, bottom);
    ChooseStretch(columns, rows, pixelX, pixelY);
    SourceBoxAxis(source.y, rows,
                  [&](const SourceCell& row)
                  {
                      SourceBoxAxis(source.x, columns,
                                    [&](const SourceCell& col)
                                    {
                                        // Cells with no source pixels are skipped: a source side
                                        // of 2 has corners of 0 and a middle of 2.
                                        if (col.sourceSize <= 0 || row.sourceSize <= 0) return;
                                        RenderTexture(
                                            texture, FloatRect(col.pos, row.pos, col.size, row.size),
                                            ShortRect(col.source, row.source, col.sourceSize, row.sourceSize),
                                            color);
                                    });
                  });
}

// ---- Text -----------------------------------------------------------------------------------------

misc::IntRect CRenderer::StringBox(float x, float y, int hAnchor, int vAnchor, uint32_t* flags)
{
    // Builds a 1000 x 1000 box around the anchor point: hAnchor 0 centres it on x (left x - 500),
    // 1 ends it at x (left x - 1000), any other value starts it at x, and vAnchor does the same
    // for y; each anchor of 0 or 1 adds its own flag bit, returned when flags is not null.
    uint32_t f = 0;
    float bx = x, by = y;
    if (hAnchor == 0)
    {
        f |= 0x40;
        bx = x - 500.0f;
    }
    else if (hAnchor == 1)
    {
        f |= 0x80;
        bx = x - 1000.0f;
    }
    if (vAnchor == 0)
    {
        f |= 0x200;
        by = y - 500.0f;
    }
    else if (vAnchor == 1)
    {
        f |= 0x400;
        by = y - 1000.0f;
    }
    if (flags) *flags = f;
    // The float corner becomes int here, which is why RenderString checks its range first.
    return misc::IntRect(bx, by, 1000, 1000);
}

void CRenderer::RenderString(const CFont* font, const std::u16string& text, float x, float y, int hAnchor,
                             int vAnchor, float, const Color& color, const Color& lineBackground)
{
    // Nothing draws without a font or with empty text; the unnamed float parameter is not used.
    if (!font || text.empty()) return;
    // The box's corner becomes an int: a position beyond that range (or not a number) has no box.
    const double bx = double(x) - (hAnchor == 0 ? 500.0 : hAnchor == 1 ? 1000.0 : 0.0);
    const double by = double(y) - (vAnchor == 0 ? 500.0 : vAnchor == 1 ? 1000.0 : 0.0);
    // The same corner StringBox will compute, checked in double so that out-of-range values are
    // caught; a NaN fails both comparisons.
    const auto inRange = [](double v) { return v > -2147483649.0 && v < 2147483648.0; };
    if (!inRange(bx) || !inRange(by)) return;
    uint32_t flags = 0;
    const misc::IntRect box = StringBox(x, y, hAnchor, vAnchor, &flags);
    // No selection: its colors are transparent and its range is -1 to -1.
    RenderText(font, text.c_str(), box, flags, 0, color, lineBackground, Color(0, 0, 0, 0), Color(0, 0, 0, 0),
               -1, -1);
}

void CRenderer::RenderText(const CFont* font, const std::u16string& text, const misc::IntRect& rect,
                           uint32_t flags, int length, const Color& color, const Color& lineBackground,
                           const Color& selectedText, const Color& selectionBackground, int selectionFirst,
                           int selectionLast)
{
    RenderText(font, text.c_str(), rect, flags, length, color, lineBackground, selectedText,
               selectionBackground, selectionFirst, selectionLast);
}

void CRenderer::RenderText(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                           int length, const Color& color, const Color& lineBackground,
                           const Color& selectedText, const Color& selectionBackground, int selectionFirst,
                           int selectionLast)
{
    // Drawing itself is done by the text renderer, which gets this renderer and the render state
    // to draw with.
    m_TextRender->RenderText(*this, *m_State, font, text, rect, flags, length, color, lineBackground,
                             selectedText, selectionBackground, selectionFirst, selectionLast);
}

// ---- Render target --------------------------------------------------------------------------------

void CRenderer::SetRenderTarget(CSurface* surface)
{
    // A null surface resets the batcher's target and sets the target size to -1, so
    // LocalVisibleBounds uses the window size again.
    if (!surface)
    {
        m_Batcher->SetRenderTarget(nullptr);
        m_TargetWidth = m_TargetHeight = -1;
        return;
    }
    // A surface not flagged as a render target is ignored and the previous target stays.
    if (!(surface->GetFlags() & CSurface::FlagRenderTarget)) return;
    m_Batcher->SetRenderTarget(surface->GetD3DTexture());
    m_TargetWidth = surface->GetWidth();
    m_TargetHeight = surface->GetHeight();
}

void CRenderer::LocalPixelSizes(double& x, double& y) const
{
    // Points are multiplied on the left, so each matrix row is the screen image of one local axis
    // and its length is that axis's screen pixels per unit: a scale of 2 turned by 90 degrees has
    // row (0, 2), length 2.
    const misc::FloatMatrix m = m_State->GetMatrix() * m_State->GetAspect();
    x = std::hypot(double(m.m[0][0]), double(m.m[0][1]));
    y = std::hypot(double(m.m[1][0]), double(m.m[1][1]));
}

void CRenderer::LocalVisibleBounds(double& left, double& top, double& right, double& bottom) const
{
    // A matrix without an inverse (or one that overflows) flattens everything to nothing visible.
    left = top = INFINITY;
    // An empty result has left and top at infinity and right and bottom at minus infinity, which
    // VisibleCells turns into no middle cells; results are in local units, the frame the box
    // functions plan in.
    right = bottom = -INFINITY;
    const misc::FloatMatrix m = m_State->GetMatrix() * m_State->GetAspect();
    bool invertible = false;
    const misc::FloatMatrix inverse = misc::MatrixInvert(m, &invertible);
    if (!invertible) return;
    // The target with a margin of two pixels, narrowed to the clip polygon's box, taken back into local
    // units.
    float x0 = -2.0f, y0 = -2.0f;
    float x1 = float(m_TargetWidth < 0 ? m_Width : m_TargetWidth) + 2.0f;
    float y1 = float(m_TargetHeight < 0 ? m_Height : m_TargetHeight) + 2.0f;
    if (const ClipPolygon* clip = m_State->GetClipPolygon())
    {
        // A clip polygon of fewer than three points shows nothing.
        if (clip->Count() < 3) return;
        float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
        bool finite = true;
        for (int i = 0; i < clip->Count(); ++i)
        {
            const FloatVector& p = clip->points[i];
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
            l = std::min(l, p.x);
            r = std::max(r, p.x);
            t = std::min(t, p.y);
            b = std::max(b, p.y);
        }
        // A polygon with a point that is not a finite number narrows nothing.
        if (finite)
        {
            x0 = std::max(x0, l - 2.0f);
            y0 = std::max(y0, t - 2.0f);
            x1 = std::min(x1, r + 2.0f);
            y1 = std::min(y1, b + 2.0f);
        }
        // A clip box that misses the target leaves nothing visible.
        if (!(x0 <= x1 && y0 <= y1)) return;
    }
    const FloatVector corners[4] = {FloatVector(x0, y0), FloatVector(x1, y0), FloatVector(x1, y1),
                                    FloatVector(x0, y1)};
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const FloatVector& corner : corners)
    {
        // Taking the bounds of the four corners mapped back covers the visible area even under
        // rotation; a corner that maps to a non-finite point gives the empty result.
        const FloatVector p = corner * inverse;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        l = std::min(l, double(p.x));
        r = std::max(r, double(p.x));
        t = std::min(t, double(p.y));
        b = std::max(b, double(p.y));
    }
    left = l;
    top = t;
    right = r;
    bottom = b;
}

} // namespace ko::graphics
