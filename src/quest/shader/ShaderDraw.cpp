/*
 * Runs an optional full-screen pixel-shader pass. StartSurface points the renderer at an
 * off-screen render target the window's size and clears it black; the scripts then draw into it.
 * FlushSurface returns the renderer to the back buffer and draws the target there through the
 * loaded shader, as two triangles. m_Active and m_ActiveRenderer pair the two calls, and the
 * destructor hands the back buffer back if a pass is left open. Each call returns at once when
 * pixel-shader version 2 is missing.
 */
#include "quest/shader/ShaderDraw.h"

#include "core/app/Application.h"
#include "graphics/device/BlendModes.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/Surface.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"

#include <cmath>

namespace qe
{

using ko::graphics::CRenderer;

namespace
{
// The entry function and the shader model 2.0 profile handed to every LoadShader call.
const char* const kEntry = "ps_main";
const char* const kProfile = "ps_2_0";
// The largest side CreateRenderTarget takes.
const int kMaxSide = 65535;
} // namespace

CShaderDraw::CShaderDraw()
{
    const uint32_t version = ko::graphics::CD3DDevice::Instance().GetCaps().PixelShaderVersion;
    // The major version sits in bits 8 to 15; for example, 0xFFFF0200 gives 2, which is supported.
    m_Supported = ((version >> 8) & 0xFF) >= 2;
    for (ko::graphics::Vertex& v : m_Quad)
    {
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.diffuse = 0xFFFFFFFFu;
        v.specular = 0;
    }
    // Two triangles covering the unit square; each vertex's u and v later decide its screen corner
    // in SetQuadSize.
    static const float kCorners[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 6; ++i)
    {
        m_Quad[i].u = kCorners[i][0];
        m_Quad[i].v = kCorners[i][1];
    }
    // A default size until a surface is made.
    SetQuadSize(1024.0f, 768.0f);
}

CShaderDraw::~CShaderDraw()
{
    // The batcher must not be left drawing into a surface that is about to go.
    CRenderer* renderer = m_Active ? m_ActiveRenderer.Get() : nullptr;
    if (renderer)
    {
        renderer->GetBatcher().Flush();
        renderer->SetRenderTarget(nullptr);
    }
    ReleaseSurface();
    m_Shader.Release();
}

void CShaderDraw::SetQuadSize(float width, float height)
{
    for (ko::graphics::Vertex& v : m_Quad)
    {
        // The half-pixel shift lines texels up with pixels under Direct3D 9. For example, width
        // 800 puts x at -0.5 and 799.5.
        v.x = v.u == 0.0f ? -0.5f : width - 0.5f;
        v.y = v.v == 0.0f ? -0.5f : height - 0.5f;
    }
}

void CShaderDraw::ReleaseSurface()
{
    if (!m_Surface) return;
    m_Surface->Release();
    m_Surface = nullptr;
    // After its own reference goes, the texture manager is asked to drop surfaces that nothing
    // references.
    ko::core::CTextureManager::Instance().DeleteUnreferencedSurfaces();
}

void CShaderDraw::CreateSurface(int width, int height)
{
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    ReleaseSurface();
    // The uint16_t casts hold because both callers keep sides within 1 to kMaxSide.
    m_Surface = ko::core::CTextureManager::Instance().CreateRenderTarget(uint16_t(width), uint16_t(height));
    // The extra reference is the one ReleaseSurface gives back.
    if (m_Surface) m_Surface->AddRef();
    SetQuadSize(float(width), float(height));
}

void CShaderDraw::Init()
{
    if (!m_Supported) return;
    // A window of no size (minimised) or one too large for a target has no surface.
    CRenderer* renderer = nullptr;
    // With no application, or a renderer that is not a CRenderer, no surface is made.
    if (ko::core::CApplication* app = ko::core::CApplication::Instance())
        renderer = dynamic_cast<CRenderer*>(&app->GetRenderer());
    if (!renderer) return;
    const int w = renderer->GetWidth(), h = renderer->GetHeight();
    if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) CreateSurface(w, h);
}

bool CShaderDraw::LoadShader(const char* file)
{
    return m_Shader.LoadShader(file, kEntry, kProfile);
}

void CShaderDraw::SetShaderValue(const char* name, float value)
{
    ko::platform::CDirect3DDevice9* device = ko::graphics::CD3DDevice::Instance().GetDevice();
    ko::platform::CShaderConstantTable* constants = m_Shader.GetConstantTable();
    if (!device || !constants || !name) return;
    if (ko::platform::ShaderConstantHandle handle = constants->GetConstantByName(name))
        constants->SetFloat(device, handle, value);
}

void CShaderDraw::StartSurface(CRenderer* renderer)
{
    if (!m_Supported || m_Active || !renderer) return;
    const int w = renderer->GetWidth(), h = renderer->GetHeight();
    const ko::misc::FloatVector scale = renderer->GetScale();
    // Minimised (no size), too large for a target, or no usable scale: no pass this time.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return;
    // Written with ! so a NaN scale also fails.
    if (!(scale.x > 0.0f) || !(scale.y > 0.0f) || !std::isfinite(scale.x) || !std::isfinite(scale.y)) return;
    // Remade after a resize, or when the surface or its texture is gone.
    if (w != m_SurfaceWidth || h != m_SurfaceHeight || !m_Surface || !m_Surface->GetTexture())
        CreateSurface(w, h);
    if (!m_Surface) return;
    renderer->SetRenderTarget(m_Surface);
    ko::graphics::Color black;
    black.InitFromARGB(0xFF000000u);
    renderer->RenderFilledPoly4(
        ko::misc::Poly4FromRect(ko::misc::FloatRect(0.0f, 0.0f, float(w) / scale.x, float(h) / scale.y)),
        black);
    m_Active = true;
    m_ActiveRenderer.Reset(renderer);
}

void CShaderDraw::FlushSurface(CRenderer* renderer)
{
    if (!m_Supported || !m_Active || !renderer) return;
    // The pass is marked over before drawing, so a failed step cannot leave it open.
    m_Active = false;
    m_ActiveRenderer.Reset();
    ko::graphics::CRenderBatcher& batcher = renderer->GetBatcher();
    // Pending draws must land in the surface before the target switches back.
    batcher.Flush();
    // With no blending, the shader's output replaces the back buffer; the renderer's own mode is
    // restored after the second flush.
    batcher.SetBlendMode(ko::graphics::BlendNone);
    renderer->SetRenderTarget(nullptr);
    batcher.SetTexture(0, m_Surface ? m_Surface->GetD3DTexture() : nullptr);
    batcher.SetPixelShader(m_Shader.GetHandle());
    batcher.AddPrimitives(ko::platform::D3DPT_TRIANGLELIST, m_Quad, 6);
    batcher.SetPixelShader(nullptr);
    batcher.Flush();
    batcher.SetBlendMode(renderer->GetBlendMode());
}

void CShaderDraw::SetTargetShaderSurface(CRenderer* renderer, bool flag)
{
    // Re-targets the surface only during an active pass and only when flag is false.
    if (!m_Supported || !m_Active || flag || !renderer) return;
    renderer->SetRenderTarget(m_Surface);
}

} // namespace qe
