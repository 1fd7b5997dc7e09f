// The software Direct3D 9 device: the object, device, textures, surfaces, queries and pixel shaders
// with the operations, codes and reference counting the renderer relies on. Frames go to the
// present sink registered for the device's window.
//
// Reference counting: AddRef/Release count the caller's references. Bindings made by the device
// (textures, render target, pixel shader) hold an internal reference, so a released object stays
// alive while bound. Reset fails while the caller still holds a default-pool resource or the back
// buffer.
#pragma once

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/Raster.h"

#include <memory>
#include <set>
#include <vector>

namespace ko::platform
{

class CDirect3DDevice9;
class CDirect3DTexture9;

// Faults injected into the next calls, for tests. Each counter fails that many calls, then stops.
struct D3D9Faults
{
    int failDirect3DCreate = 0;
    int failCreateDevice = 0;
    int failReset = 0;
    int failCreateTexture = 0;
    int failPresent = 0;
    int failCreateQuery = 0;
    int failBeginScene = 0;
    int queryBusyPolls = 0;  // GetData answers S_FALSE this many times after each Issue
    int extraPitchBytes = 0; // added to the pitch of textures created afterwards
};
D3D9Faults& GetD3D9Faults();
void ResetD3D9Faults();

// The display modes of the adapter. A built-in list until the shell sets the real ones.
void SetAdapterDisplayModes(const std::vector<D3DDisplayMode>& modes);
const std::vector<D3DDisplayMode>& GetAdapterDisplayModes();

// Counts of device calls, for tests of the state cache and batching.
struct DeviceCounters
{
    int drawCalls = 0;
    int primitives = 0;
    uint32_t lastPrimitiveType = 0;
    int lastPrimitiveCount = 0;
    int setRenderState = 0;
    int setTextureStageState = 0;
    int setSamplerState = 0;
    int setTexture = 0;
    int setRenderTarget = 0;
    int setPixelShader = 0;
    int clears = 0;
    int presents = 0;
};

class CDirect3D9
{
public:
    uint32_t AddRef() { return ++m_Ref; }
    uint32_t Release();

    uint32_t GetAdapterCount() const { return 1; }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) const;
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, D3DDisplayMode* out) const;
    HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, DeviceCaps* caps) const;
    HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, WindowHandle focusWindow,
                         uint32_t behaviorFlags, PresentParameters* params, CDirect3DDevice9** device);

private:
    friend CDirect3D9* Direct3DCreate9(uint32_t);
    CDirect3D9() = default;
    ~CDirect3D9() = default;
    uint32_t m_Ref = 1;
};

// Null when the SDK version is not ours or creation fails (fault injection).
CDirect3D9* Direct3DCreate9(uint32_t sdkVersion);

// Base of everything the device creates: caller references, device bindings, and the device link
// that keeps the device's memory alive until the last resource is gone.
class CDirect3DResource9
{
public:
    uint32_t AddRef() { return ++m_Ref; }
    uint32_t Release();
    uint32_t GetPool() const { return m_Pool; }

protected:
    CDirect3DResource9(CDirect3DDevice9* device, uint32_t pool);
    virtual ~CDirect3DResource9();

private:
    friend class CDirect3DDevice9;
    void Bind() { ++m_Bind; }
    void Unbind();
    void DestroyIfUnused();

    CDirect3DDevice9* m_Device;
    uint32_t m_Pool;
    uint32_t m_Ref = 1;
    uint32_t m_Bind = 0;
};

class CDirect3DSurface9
{
public:
    uint32_t AddRef();
    uint32_t Release();
    HRESULT GetDesc(SurfaceDesc* desc) const;
    HRESULT LockRect(LockedRect* locked, const D3DRect* rect, uint32_t flags);
    HRESULT UnlockRect();

private:
    friend class CDirect3DDevice9;
    friend class CDirect3DTexture9;
    CDirect3DSurface9() = default;
    raster::Target AsTarget() const;

    CDirect3DTexture9* m_Container = nullptr; // null for the back buffer
    CDirect3DDevice9* m_Device = nullptr;     // the owner of a back buffer
    uint32_t m_BackBufferRefs = 0;
};

class CDirect3DTexture9 : public CDirect3DResource9
{
public:
    uint32_t GetLevelCount() const { return 1; }
    HRESULT GetLevelDesc(uint32_t level, SurfaceDesc* desc) const;
    HRESULT LockRect(uint32_t level, LockedRect* locked, const D3DRect* rect, uint32_t flags);
    HRESULT UnlockRect(uint32_t level);
    HRESULT GetSurfaceLevel(uint32_t level, CDirect3DSurface9** surface);

    // The expanded ARGB pixels used for sampling and as a render target.
    raster::TextureView View() const;

private:
    friend class CDirect3DDevice9;
    friend class CDirect3DSurface9;
    CDirect3DTexture9(CDirect3DDevice9* device, uint32_t width, uint32_t height, uint32_t usage,
                      uint32_t format, uint32_t pool, uint32_t pitch);
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_Bits.data()); }
    bool IsDirect() const { return m_Format == D3DFMT_A8R8G8B8 && m_Pitch == m_Width * 4; }
    raster::Target AsTarget();

    uint32_t m_Width, m_Height, m_Usage, m_Format, m_Pitch;
    std::vector<uint32_t> m_Bits; // the declared layout; 32-bit words keep ARGB access aligned
    std::vector<uint32_t> m_Argb; // expanded copy, unless the layout already is ARGB
    bool m_Locked = false;
    bool m_LockReadOnly = false;
    CDirect3DSurface9 m_Level0;
};

class CDirect3DQuery9 : public CDirect3DResource9
{
public:
    uint32_t GetType() const { return m_Type; }
    HRESULT Issue(uint32_t flags);
    // S_OK with TRUE written once the event passed, S_FALSE while it has not.
    HRESULT GetData(void* data, uint32_t size, uint32_t flags);

private:
    friend class CDirect3DDevice9;
    CDirect3DQuery9(CDirect3DDevice9* device, uint32_t type)
        : CDirect3DResource9(device, D3DPOOL_DEFAULT), m_Type(type)
    {
    }
    uint32_t m_Type;
    bool m_Issued = false;
    int m_BusyPolls = 0;
};

class CDirect3DPixelShader9 : public CDirect3DResource9
{
public:
    HRESULT GetFunction(void* data, uint32_t* size) const;

private:
    friend class CDirect3DDevice9;
    CDirect3DPixelShader9(CDirect3DDevice9* device, std::vector<uint32_t> code)
        : CDirect3DResource9(device, D3DPOOL_MANAGED), m_Code(std::move(code))
    {
    }
    std::vector<uint32_t> m_Code;
};

class CDirect3DDevice9
{
public:
    uint32_t AddRef() { return ++m_Ref; }
    uint32_t Release();

    HRESULT TestCooperativeLevel();
    HRESULT Reset(PresentParameters* params);
    HRESULT Present(const D3DRect* sourceRect, const D3DRect* destRect, WindowHandle overrideWindow,
                    const void* dirtyRegion);
    HRESULT GetDeviceCaps(DeviceCaps* caps) const;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, CDirect3DSurface9** surface);
    HRESULT GetRenderTarget(uint32_t index, CDirect3DSurface9** surface);
    HRESULT SetRenderTarget(uint32_t index, CDirect3DSurface9* surface);

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, CDirect3DTexture9** texture, void* sharedHandle);
    HRESULT CreateQuery(uint32_t type, CDirect3DQuery9** query);
    // The size of the code is passed so that a stream without its end token is never read past.
    HRESULT CreatePixelShader(const uint32_t* function, uint32_t byteSize, CDirect3DPixelShader9** shader);

    HRESULT SetRenderState(uint32_t state, uint32_t value);
    HRESULT GetRenderState(uint32_t state, uint32_t* value) const;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const;
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    HRESULT GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const;
    HRESULT SetTexture(uint32_t stage, CDirect3DTexture9* texture);
    HRESULT SetPixelShader(CDirect3DPixelShader9* shader);
    HRESULT SetFVF(uint32_t fvf);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(uint32_t count, const D3DRect* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil);
    HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride);

    HRESULT SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, CDirect3DSurface9* image);
    void SetCursorPosition(int x, int y, uint32_t flags);
    int32_t ShowCursor(int32_t show);

    // Test controls: the device is lost now; TestCooperativeLevel answers DEVICELOST lostTests times,
    // then DEVICENOTRESET until a Reset succeeds.
    void SimulateDeviceLoss(int lostTests);
    bool IsLost() const { return m_Lost; }
    const DeviceCounters& GetCounters() const { return m_Counters; }
    void ResetCounters() { m_Counters = DeviceCounters(); }
    uint32_t GetBackBufferWidth() const { return m_BackBufferWidth; }
    uint32_t GetBackBufferHeight() const { return m_BackBufferHeight; }

private:
    friend class CDirect3D9;
    friend class CDirect3DResource9;
    friend class CDirect3DSurface9;

    CDirect3DDevice9(WindowHandle window);
    ~CDirect3DDevice9();
    HRESULT ApplyParameters(const PresentParameters& params);
    void ResetStates();
    void UnbindAll();
    void DestroyIfUnused();
    void OnResourceCreated(CDirect3DResource9* resource) { m_Resources.insert(resource); }
    void OnResourceDestroyed(CDirect3DResource9* resource);
    raster::Target CurrentTarget();
    raster::PipelineState BuildPipeline(raster::TextureView views[2]) const;

    uint32_t m_Ref = 1;
    WindowHandle m_Window;
    std::set<CDirect3DResource9*> m_Resources;

    uint32_t m_BackBufferWidth = 0;
    uint32_t m_BackBufferHeight = 0;
    std::vector<uint32_t> m_BackBuffer;
    CDirect3DSurface9 m_BackBufferSurface;

    bool m_Lost = false;
    int m_LostTests = 0;
    bool m_InScene = false;

    uint32_t m_RenderStates[D3DRS_COUNT] = {};
    uint32_t m_StageStates[2][D3DTSS_COUNT] = {};
    uint32_t m_SamplerStates[2][D3DSAMP_COUNT] = {};
    CDirect3DTexture9* m_Textures[2] = {nullptr, nullptr};
    CDirect3DTexture9* m_RenderTarget = nullptr; // null = the back buffer
    CDirect3DPixelShader9* m_PixelShader = nullptr;
    uint32_t m_FVF = 0;

    std::vector<uint32_t> m_CursorImage;
    uint32_t m_CursorWidth = 0, m_CursorHeight = 0, m_CursorHotX = 0, m_CursorHotY = 0;
    int m_CursorX = 0, m_CursorY = 0;
    bool m_CursorShown = false;
    std::vector<uint32_t> m_PresentScratch;
    std::vector<TLVertex> m_VertexScratch;

    DeviceCounters m_Counters;
};

} // namespace ko::platform
