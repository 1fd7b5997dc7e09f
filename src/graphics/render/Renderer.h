// The one renderer of the application: maps the virtual screen to the window (keeping its proportions
// with letterbox bars when asked), turns every draw call into clipped, pre-transformed vertices for
// the batcher, and owns the device set-up, its loss and reset, and the frame's scene.
#pragma once

#include "core/app/AppServices.h"
#include "core/math/Color.h"
#include "core/math/FloatMatrix.h"
#include "core/math/Poly4.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"
#include "core/memory/LifeLink.h"
#include "graphics/device/BlendModes.h"
#include "graphics/device/RenderBatcher.h"
#include "graphics/device/RenderState.h"
#include "graphics/render/RenderWindow.h"
#include "graphics/render/Resolution.h"
#include "graphics/images/TextureFrameInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko::graphics
{

class CFont;
class CPixelShader;
class CSurface;
class CTexture;
class CTextRender;

class CRenderer : public core::IRenderer
{
public:
    // Told the part of the window that shows the virtual screen and the window pixels per virtual unit
    // after every change of the mapping (the widget manager's viewport).
    using ViewportListener = std::function<void(const misc::FloatRect&, const misc::FloatVector&)>;

    CRenderer();
    ~CRenderer() override;
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    void SetWindow(IRenderWindow* window) { m_Window = window; }
    void SetViewportListener(ViewportListener listener) { m_ViewportListener = std::move(listener); }

    // Modes.
    void EnumerateResolutions() override;
    void GetAvailableResolutions(std::vector<Resolution>& list) const override { list = m_Resolutions; }
    bool InitWindow(bool fullscreen, bool bpp32, int width, int height) override;
    bool FollowWindowSize() override;
    bool InitGraphics();
    void ReleaseResources(bool beforeReset) override;
    void UpdateWindowInfo();
    void SetSourceResolution(int width, int height) override;
    misc::IntVector GetSourceResolution() const override
    {
        return misc::IntVector(m_SourceWidth, m_SourceHeight);
    }
    void SetSaveProportions(bool save);
    bool GetSaveProportions() const { return m_SaveProportions; }
    misc::FloatRect GetActiveRect() const override;
    misc::FloatVector GetScale() const override { return m_AspectK; }
    misc::FloatVector GetAspectOffset() const { return m_AspectOffset; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool IsFullscreen() const override { return m_IsFullscreen; }
    bool Is32BPP() const override { return m_Is32BPP; }
    bool IsDeviceLost() const { return m_DeviceLost; }
    CRenderBatcher& GetBatcher() { return *m_Batcher; }
    CRenderState& GetRenderState() { return *m_State; }
    CTextRender* GetTextRender() { return m_TextRender.get(); }

    // Frame. False from BeginScene: nothing is drawn this frame and EndScene is not called.
    bool CheckDevice();
    bool BeginScene() override;
    bool EndScene() override;

    // Drawing, in virtual-screen units.
    void RenderLine(const misc::FloatVector& from, const misc::FloatVector& to, const Color& color);
    void RenderRect(const misc::FloatRect& rect, const Color& color);
    void RenderFilledPoly4(const misc::Poly4& poly, const Color& color) override;

    void RenderTexture(const CTexture* texture, float x, float y, int frame, const Color& color);
    void RenderTexture(const CTexture* texture, const misc::FloatRect& dest, int frame, const Color& color);
    void RenderTexture(const CTexture* texture, const misc::Poly4& dest, int frame, const Color& color);
    void RenderTexture(const CTexture* texture, float x, float y, const misc::ShortRect& source,
                       const Color& color);
    void RenderTexture(const CTexture* texture, const misc::FloatRect& dest, const misc::ShortRect& source,
                       const Color& color);
    void RenderTexture(const CTexture* texture, const misc::Poly4& dest, const misc::ShortRect& source,
                       const Color& color);
    void RenderTextureUV(const CTexture* texture, const misc::FloatRect& dest, const UVRect& uv,
                         const Color& color);
    void RenderTexturePolyUV(const CTexture* texture, const misc::Poly4& dest, const UVRect& uv,
                             const Color& color);

    // Nine-cell boxes: corners at their size, edges and middle tiled.
    void RenderTextureBox(const CTexture* texture, const misc::FloatRect& dest, int frame,
                          const Color& color);
    void RenderTextureBox(const CTexture* texture, const misc::FloatRect& dest, const misc::ShortRect& source,
                          const Color& color);
    void RenderTextureBoxUV(const CTexture* texture, const misc::FloatRect& dest, const UVRect& uv,
                            const Color& color);

    // Text goes through the text render. A string is laid out in a 1000 x 1000 box anchored at (x, y);
    // a position that is not a finite number within the integer range draws nothing.
    void RenderString(const CFont* font, const std::u16string& text, float x, float y, int hAnchor,
                      int vAnchor, float unused, const Color& color, const Color& lineBackground);
    void RenderText(const CFont* font, const std::u16string& text, const misc::IntRect& rect, uint32_t flags,
                    int length, const Color& color, const Color& lineBackground, const Color& selectedText,
                    const Color& selectionBackground, int selectionFirst, int selectionLast);
    void RenderText(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                    int length, const Color& color, const Color& lineBackground, const Color& selectedText,
                    const Color& selectionBackground, int selectionFirst, int selectionLast);
    // The 1000 x 1000 layout box and the alignment flags of a string anchored at (x, y).
    static misc::IntRect StringBox(float x, float y, int hAnchor, int vAnchor, uint32_t* flags);

    // State, each on the top of one stack.
    void SetColor(const Color& color) { m_State->SetColor(color); }
    const Color& GetColor() const { return m_State->GetColor(); }
    void SetBlendMode(int mode) { m_State->SetBlendMode(mode); }
    int GetBlendMode() const { return m_State->GetBlendMode(); }
    void ApplyMatrix(const misc::FloatMatrix& matrix) { m_State->ApplyMatrix(matrix); }
    void SetMatrix(const misc::FloatMatrix& matrix) { m_State->SetMatrix(matrix); }
    const misc::FloatMatrix& GetMatrix() const { return m_State->GetMatrix(); }
    void SetPixelShader(CPixelShader* shader) { m_State->SetPixelShader(shader); }
    void SetClipPoly(const misc::Poly4& poly) { m_State->SetClipPoly(poly); }
    void PushState() { m_State->PushState(); }
    void PopState() { m_State->PopState(); }
    void PushMatrix() { m_State->PushMatrix(); }
    void PopMatrix() { m_State->PopMatrix(); }
    void PushColor() { m_State->PushColor(); }
    void PopColor() { m_State->PopColor(); }
    void PushBlendMode() { m_State->PushBlendMode(); }
    void PopBlendMode() { m_State->PopBlendMode(); }
    // A render-target surface takes the drawing; null returns it to the back buffer; a surface without
    // the render-target flag changes nothing.
    void SetRenderTarget(CSurface* surface);

    // The part of the current target and clip polygon, in the local units of the top matrix, that
    // drawing can reach, with a margin of two pixels (empty when the matrix cannot be inverted or the
    // clip polygon is empty): what lies wholly outside it puts no pixel on the target.
    void LocalVisibleBounds(double& left, double& top, double& right, double& bottom) const;

    // Scale and offset for a source size shown in a window size.
    static void ComputeAspect(int sourceWidth, int sourceHeight, int windowWidth, int windowHeight,
                              bool saveProportions, misc::FloatVector& scale, misc::FloatVector& offset);

    // Ends when the renderer is destroyed, so an object that kept it can tell it is gone. A member, not
    // a base: the bindings would take a tracked renderer for engine-owned.
    misc::CLifeLink* GetLifeLink() const { return m_Life.GetLifeLink(); }

private:
    void UpdateAspect();
    // The common tail of every primitive: transform, clip, half-pixel shift, states, batch.
    void Submit(Vertex* vertices, int count, uint32_t primitiveType, const CTexture* texture);
    uint32_t PrimitiveColor(const Color& color) const;
    uint32_t TextureColor(const Color& color) const;
    bool Invisible(const Color& color) const;
    // How many target pixels one local unit along x and along y of the top matrix covers.
    void LocalPixelSizes(double& x, double& y) const;

    bool m_SaveProportions = true;
    bool m_IsFullscreen = false;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Is32BPP = false;
    std::vector<Resolution> m_Resolutions;
    std::unique_ptr<CRenderState> m_State;
    std::unique_ptr<CTextRender> m_TextRender;
    std::unique_ptr<CRenderBatcher> m_Batcher;
    bool m_DeviceLost = false;
    int m_SourceWidth = 0;
    int m_SourceHeight = 0;
    misc::FloatVector m_AspectK{1.0f, 1.0f};
    misc::FloatVector m_AspectOffset{0.0f, 0.0f};

    // The size of the bound render target; -1 while drawing goes to the back buffer (the window's size).
    int m_TargetWidth = -1;
    int m_TargetHeight = -1;

    IRenderWindow* m_Window = nullptr;
    ViewportListener m_ViewportListener;
    misc::CLifePart m_Life;
};

// Saves the renderer's state on construction and restores it on destruction.
class CRenderStateGuard
{
public:
    explicit CRenderStateGuard(CRenderer& renderer) : m_Renderer(renderer) { m_Renderer.PushState(); }
    ~CRenderStateGuard() { m_Renderer.PopState(); }
    CRenderStateGuard(const CRenderStateGuard&) = delete;
    CRenderStateGuard& operator=(const CRenderStateGuard&) = delete;

private:
    CRenderer& m_Renderer;
};

} // namespace ko::graphics
