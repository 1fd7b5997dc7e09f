// What the application object calls in the layers above the core (renderer, device, textures, audio,
// video, Flash, Lua collector, cursor manager, standard widgets). Those layers implement these
// interfaces; until one is installed its null form answers in its place.
#pragma once

#include "core/math/Color.h"
#include "core/math/Poly4.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"
#include "platform/win32/Win32Types.h"

#include <vector>

namespace ko
{
namespace graphics
{

// A display mode of the adapter. All zero when default-constructed.
struct Resolution
{
    int Width = 0;
    int Height = 0;
    bool Bpp32 = false;

    Resolution() = default;
    Resolution(int width, int height, bool bpp32) : Width(width), Height(height), Bpp32(bpp32) {}
    bool operator==(const Resolution& o) const
    {
        return Width == o.Width && Height == o.Height && Bpp32 == o.Bpp32;
    }
};

} // namespace graphics

namespace core
{

class IRenderer
{
public:
    virtual ~IRenderer() {}
    // Frame. False from BeginScene means nothing is drawn this frame (EndScene is then not called).
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    // Virtual-screen coordinates, modulated by the current colour.
    virtual void RenderFilledPoly4(const misc::Poly4& poly, const graphics::Color& color) = 0;

    // Mode.
    virtual void EnumerateResolutions() = 0;
    virtual void GetAvailableResolutions(std::vector<graphics::Resolution>& list) const = 0;
    virtual bool InitWindow(bool fullscreen, bool bpp32, int width, int height) = 0;
    // The window system changed the window's client size on its own: the renderer takes the new size (its
    // back buffer and the virtual screen's scale follow). False when the size is unchanged.
    virtual bool FollowWindowSize() { return false; }
    virtual void ReleaseResources(bool beforeReset) = 0;
    virtual void SetSourceResolution(int width, int height) = 0;
    virtual misc::IntVector GetSourceResolution() const = 0;
    // The part of the window (pixels) that shows the virtual screen, and window pixels per virtual unit.
    virtual misc::FloatRect GetActiveRect() const = 0;
    virtual misc::FloatVector GetScale() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool IsFullscreen() const = 0;
    virtual bool Is32BPP() const = 0;
};

class IGraphicsDevice
{
public:
    virtual ~IGraphicsDevice() {}
    virtual bool CreateOrReset(platform::HWND window, int width, int height, bool fullscreen) = 0;
};

class ITextureManager
{
public:
    virtual ~ITextureManager() {}
    virtual void SetAllOnDemand(bool onDemand) = 0;
    // Loads queued surfaces for a bounded time.
    virtual void UpdatePreloading() = 0;
};

class IAudioManager
{
public:
    virtual ~IAudioManager() {}
    virtual void SetAllOnDemand(bool onDemand) = 0;
    virtual void Update() = 0;
    virtual void PauseAll(bool pause) = 0;
};

// The video player that is playing, if any.
class IVideoPlayback
{
public:
    virtual ~IVideoPlayback() {}
    virtual void PauseActiveVideo() = 0;
    virtual void ResumeActiveVideo() = 0;
};

// All Flash movies together.
class IFlashMovies
{
public:
    virtual ~IFlashMovies() {}
    virtual void PauseAll(bool pause) = 0;
};

// The incremental garbage-collector step over every Lua state.
class ILuaCollector
{
public:
    virtual ~ILuaCollector() {}
    virtual void CollectGarbageStep() = 0;
};

class ICursorManager
{
public:
    virtual ~ICursorManager() {}
    virtual void Update() = 0;
    virtual void OnSetCursor() = 0;
    virtual void Draw(IRenderer& renderer) = 0;
};

// Registers the standard widget types with the widget factory.
class IWidgetRegistry
{
public:
    virtual ~IWidgetRegistry() {}
    virtual void RegisterStandardWidgets() = 0;
};

// Stands in for the renderer until the graphics layer installs one: a 1024 x 768 virtual screen shown
// 1:1, scenes that begin and end, and no display modes.
class CNullRenderer : public IRenderer
{
public:
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    void RenderFilledPoly4(const misc::Poly4&, const graphics::Color&) override {}
    void EnumerateResolutions() override {}
    void GetAvailableResolutions(std::vector<graphics::Resolution>& list) const override { list.clear(); }
    bool InitWindow(bool fullscreen, bool bpp32, int width, int height) override
    {
        m_Fullscreen = fullscreen;
        m_Bpp32 = bpp32;
        m_Width = width;
        m_Height = height;
        return true;
    }
    void ReleaseResources(bool) override {}
    void SetSourceResolution(int width, int height) override { m_Source = misc::IntVector(width, height); }
    misc::IntVector GetSourceResolution() const override { return m_Source; }
    misc::FloatRect GetActiveRect() const override { return misc::FloatRect(0, 0, m_Width, m_Height); }
    misc::FloatVector GetScale() const override
    {
        return misc::FloatVector(m_Source.x > 0 ? float(m_Width) / m_Source.x : 1.0f,
                                 m_Source.y > 0 ? float(m_Height) / m_Source.y : 1.0f);
    }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool IsFullscreen() const override { return m_Fullscreen; }
    bool Is32BPP() const override { return m_Bpp32; }

private:
    misc::IntVector m_Source{1024, 768};
    int m_Width = 0;
    int m_Height = 0;
    bool m_Fullscreen = false;
    bool m_Bpp32 = false;
};

class CNullGraphicsDevice : public IGraphicsDevice
{
public:
    bool CreateOrReset(platform::HWND, int, int, bool) override { return true; }
};

class CNullTextureManager : public ITextureManager
{
public:
    void SetAllOnDemand(bool) override {}
    void UpdatePreloading() override {}
};

class CNullAudioManager : public IAudioManager
{
public:
    void SetAllOnDemand(bool) override {}
    void Update() override {}
    void PauseAll(bool) override {}
};

class CNullVideoPlayback : public IVideoPlayback
{
public:
    void PauseActiveVideo() override {}
    void ResumeActiveVideo() override {}
};

class CNullFlashMovies : public IFlashMovies
{
public:
    void PauseAll(bool) override {}
};

class CNullLuaCollector : public ILuaCollector
{
public:
    void CollectGarbageStep() override {}
};

class CNullCursorManager : public ICursorManager
{
public:
    void Update() override {}
    void OnSetCursor() override {}
    void Draw(IRenderer&) override {}
};

class CNullWidgetRegistry : public IWidgetRegistry
{
public:
    void RegisterStandardWidgets() override {}
};

// The services the application calls, each a null form until its layer installs the real one. The
// application owns the renderer; the others are process-wide managers owned by their layers.
struct AppServices
{
    IGraphicsDevice* device = nullptr;
    ITextureManager* textures = nullptr;
    IAudioManager* audio = nullptr;
    IVideoPlayback* video = nullptr;
    IFlashMovies* flash = nullptr;
    ILuaCollector* lua = nullptr;
    ICursorManager* cursor = nullptr;
    IWidgetRegistry* widgets = nullptr;
};

} // namespace core
} // namespace ko
