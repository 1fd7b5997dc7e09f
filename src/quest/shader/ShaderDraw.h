// The full-screen shader pass of the scripts: what they draw between StartSurface and FlushSurface goes
// into an off-screen surface the size of the window, which is then put on the back buffer through a
// pixel shader. Without pixel-shader version 2 the pass does nothing and the drawing goes straight on.
#pragma once

#include "core/memory/LifeLink.h"
#include "graphics/device/PixelShader.h"
#include "graphics/device/RenderBatcher.h"

#include <memory>

namespace ko::graphics
{
class CRenderer;
class CSurface;
} // namespace ko::graphics

namespace qe
{

class CShaderDraw
{
public:
    CShaderDraw();
    ~CShaderDraw();
    CShaderDraw(const CShaderDraw&) = delete;
    CShaderDraw& operator=(const CShaderDraw&) = delete;

    void Init();
    bool LoadShader(const char* file);
    void SetShaderValue(const char* name, float value);
    void StartSurface(ko::graphics::CRenderer* renderer);
    void FlushSurface(ko::graphics::CRenderer* renderer);
    void SetTargetShaderSurface(ko::graphics::CRenderer* renderer, bool flag);
    bool IsShadersEnabled() const { return m_Supported; }

    // For tests: the surface and whether the pass is between its start and its flush.
    ko::graphics::CSurface* GetSurface() const { return m_Surface; }
    bool IsActive() const { return m_Active; }

private:
    void CreateSurface(int width, int height);
    void ReleaseSurface();
    void SetQuadSize(float width, float height);

    ko::graphics::CSurface* m_Surface = nullptr;
    ko::graphics::CPixelShader m_Shader;
    bool m_Active = false;
    bool m_Supported = false;
    int m_SurfaceWidth = 0;
    int m_SurfaceHeight = 0;
    ko::graphics::Vertex m_Quad[6];
    // The renderer the active pass draws through, to hand the back buffer back if the pass goes first.
    ko::misc::CLifeHandle<ko::graphics::CRenderer> m_ActiveRenderer;
};

} // namespace qe
