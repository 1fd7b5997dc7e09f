/*
 * Implements a Direct3D 9 style object, device and resources entirely in software, drawing through
 * the raster functions into an in-memory back buffer or a texture and handing finished frames to
 * the present sink found for a window. Direct3DCreate9 makes the object, CreateDevice makes a
 * device, and drawing then runs through BeginScene, state setters, Clear and DrawPrimitiveUP,
 * EndScene and Present. Resources count caller references and device bindings separately and
 * delete themselves when both reach zero. The device lives on until its own count, its registered
 * resource set and its back-buffer surface references are all empty. A single process-wide
 * D3D9Faults makes chosen calls fail for tests.
 */
#include "platform/d3d9/Direct3D9.h"

#include "platform/d3d9/PresentSink.h"
#include "platform/d3d9/TextureFormats.h"
#include "platform/shader/ShaderCompiler.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ko::platform
{

namespace
{

// Upper bound on texture width and height, checked by CreateTexture and reported as a device cap.
constexpr uint32_t kMaxTextureSize = 8192;
// Upper bound on back-buffer width and height, checked by ApplyParameters.
constexpr uint32_t kMaxBackBufferSize = 16384;
// Stage and sampler setters accept indices below this bound, but only stages 0 and 1 are stored;
// the others are accepted and dropped.
constexpr uint32_t kMaxStages = 8;

// Returns true, meaning fail this call, while the counter is positive, and decrements it. A
// counter of 2 fails two calls and lets the third through. Zero or negative counters are left
// unchanged.
bool ConsumeFault(int& counter)
{
    if (counter <= 0) return false;
    --counter;
    return true;
}

// Fifteen sizes, each at 60 and in X8R8G8B8, so a query for any other format finds no modes.
std::vector<D3DDisplayMode> DefaultModes()
{
    const uint32_t sizes[][2] = {{640, 480},  {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                 {1280, 800}, {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},
                                 {1600, 900}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}};
    std::vector<D3DDisplayMode> modes;
    for (const auto& s : sizes) modes.push_back({s[0], s[1], 60, D3DFMT_X8R8G8B8});
    return modes;
}

// Built on first use and replaced wholesale by SetAdapterDisplayModes; enumeration follows the
// vector's order.
std::vector<D3DDisplayMode>& Modes()
{
    static std::vector<D3DDisplayMode> modes = DefaultModes();
    return modes;
}

// Only these six blend values are mapped; any other value yields the fallback given by the caller.
raster::Factor ToFactor(uint32_t blend, raster::Factor fallback)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return raster::Factor::Zero;
    case D3DBLEND_ONE:
        return raster::Factor::One;
    case D3DBLEND_SRCALPHA:
        return raster::Factor::SrcAlpha;
    case D3DBLEND_INVSRCALPHA:
        return raster::Factor::InvSrcAlpha;
    case D3DBLEND_DESTALPHA:
        return raster::Factor::DestAlpha;
    case D3DBLEND_INVDESTALPHA:
        return raster::Factor::InvDestAlpha;
    default:
        return fallback;
    }
}

// Every operation other than disable and the two selects, including modulate itself and unknown
// values, becomes Modulate.
raster::Op ToOp(uint32_t op)
{
    switch (op)
    {
    case D3DTOP_DISABLE:
        return raster::Op::Disable;
    case D3DTOP_SELECTARG1:
        return raster::Op::SelectArg1;
    case D3DTOP_SELECTARG2:
        return raster::Op::SelectArg2;
    default:
        return raster::Op::Modulate;
    }
}

raster::Arg ToArg(uint32_t arg)
{
    // Only the low four bits are compared, so flags in higher bits are ignored; every selector
    // other than diffuse and texture becomes Current.
    switch (arg & 0xF)
    {
    case D3DTA_DIFFUSE:
        return raster::Arg::Diffuse;
    case D3DTA_TEXTURE:
        return raster::Arg::Texture;
    default:
        return raster::Arg::Current;
    }
}

} // namespace

// One instance for the whole process, shared by every object and device; tests set its fields
// before the calls they want to fail.
D3D9Faults& GetD3D9Faults()
{
    static D3D9Faults faults;
    return faults;
}

void ResetD3D9Faults()
{
    // Assigning a default-constructed struct sets every counter back to zero.
    GetD3D9Faults() = D3D9Faults();
}

void SetAdapterDisplayModes(const std::vector<D3DDisplayMode>& modes)
{
    // Later mode counts and enumeration use the copied list, so mode indices follow its new order.
    Modes() = modes;
}
const std::vector<D3DDisplayMode>& GetAdapterDisplayModes()
{
    return Modes();
}

// ---------------------------------------------------------------------------------------------
// CDirect3D9

CDirect3D9* Direct3DCreate9(uint32_t sdkVersion)
{
    // The version is checked first, so the fault counter is consumed only by calls that pass the
    // version check.
    if (sdkVersion != D3D_SDK_VERSION || ConsumeFault(GetD3D9Faults().failDirect3DCreate)) return nullptr;
    // The object starts with one reference, which the caller owns.
    return new CDirect3D9();
}

uint32_t CDirect3D9::Release()
{
    // A Release past zero returns 0 and does not delete a second time.
    if (m_Ref == 0) return 0;
    uint32_t left = --m_Ref;
    if (left == 0) delete this;
    return left;
}

uint32_t CDirect3D9::GetAdapterModeCount(uint32_t adapter, uint32_t format) const
{
    // Only the default adapter has modes.
    if (adapter != D3DADAPTER_DEFAULT) return 0;
    // Counts only modes of the requested format; with the built-in list, X8R8G8B8 gives 15.
    return uint32_t(std::count_if(Modes().begin(), Modes().end(),
                                  [format](const D3DDisplayMode& m) { return m.Format == format; }));
}

HRESULT CDirect3D9::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                     D3DDisplayMode* out) const
{
    if (adapter != D3DADAPTER_DEFAULT || !out) return D3DERR_INVALIDCALL;
    uint32_t index = 0;
    for (const D3DDisplayMode& m : Modes())
    {
        if (m.Format != format) continue;
        // The index counts only modes that match the format, so it is a position in the filtered
        // list. Mode 2 of the built-in list is 1024x768.
        if (index++ == mode)
        {
            *out = m;
            return D3D_OK;
        }
    }
    // Reached when the mode index is at or past the filtered count.
    return D3DERR_INVALIDCALL;
}

HRESULT CDirect3D9::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, DeviceCaps* caps) const
{
    if (adapter != D3DADAPTER_DEFAULT || !caps) return D3DERR_INVALIDCALL;
    // Only the HAL device type is offered; the caps start zeroed and only the fields below are
    // filled.
    if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    *caps = DeviceCaps();
    caps->DeviceType = deviceType;
    caps->MaxTextureWidth = kMaxTextureSize;
    caps->MaxTextureHeight = kMaxTextureSize;
    // Two, matching the two stored stage and sampler slots.
    caps->MaxSimultaneousTextures = 2;
    caps->PixelShaderVersion = GetSupportedPixelShaderVersion();
    return D3D_OK;
}

HRESULT CDirect3D9::CreateDevice(uint32_t adapter, uint32_t deviceType, WindowHandle focusWindow,
                                 uint32_t behaviorFlags, PresentParameters* params, CDirect3DDevice9** device)
{
    // These checks run before *device is cleared, so on these errors the output is left as the
    // caller passed it.
    if (!device || !params || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // The window in the parameters wins over the focus window; the device later uses it to find
    // its present sink.
    WindowHandle window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!window) return D3DERR_INVALIDCALL;
    // The injected failure comes after validation, so it only hits calls that would otherwise
    // succeed.
    if (ConsumeFault(GetD3D9Faults().failCreateDevice)) return D3DERR_NOTAVAILABLE;
    auto* created = new CDirect3DDevice9(window);
    // Sizes the back buffer. On failure, Release drops the only reference; with no resources and
    // no back-buffer references, the device deletes itself.
    HRESULT hr = created->ApplyParameters(*params);
    if (FAILED(hr))
    {
        created->Release();
        return hr;
    }
    *device = created;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Resources

CDirect3DResource9::CDirect3DResource9(CDirect3DDevice9* device, uint32_t pool)
    : m_Device(device), m_Pool(pool)
{
    // Registering keeps the device alive after its own Release until this resource is gone.
    m_Device->OnResourceCreated(this);
}

CDirect3DResource9::~CDirect3DResource9()
{
    // Unregisters, and if the device was already released and this was its last resource, the
    // device is deleted here.
    m_Device->OnResourceDestroyed(this);
}

// Drops a caller reference. A resource still bound by the device survives until Unbind brings both
// counts to zero.
uint32_t CDirect3DResource9::Release()
{
    if (m_Ref == 0) return 0;
    uint32_t left = --m_Ref;
    DestroyIfUnused();
    return left;
}

// Called by the device when it drops a binding; if the caller already released the resource, this
// deletes it.
void CDirect3DResource9::Unbind()
{
    if (m_Bind > 0) --m_Bind;
    DestroyIfUnused();
}

void CDirect3DResource9::DestroyIfUnused()
{
    // The object may be deleted here, so callers must not touch it afterwards.
    if (m_Ref == 0 && m_Bind == 0) delete this;
}

uint32_t CDirect3DSurface9::AddRef()
{
    // A texture's level surface shares the texture's count; only the back-buffer surface keeps a
    // count of its own.
    if (m_Container) return m_Container->AddRef();
    return ++m_BackBufferRefs;
}

uint32_t CDirect3DSurface9::Release()
{
    if (m_Container) return m_Container->Release();
    if (m_BackBufferRefs == 0) return 0;
    uint32_t left = --m_BackBufferRefs;
    // Dropping the last back-buffer reference can delete a device that was already released.
    if (left == 0) m_Device->DestroyIfUnused();
    return left;
}

HRESULT CDirect3DSurface9::GetDesc(SurfaceDesc* desc) const
{
    // Level surfaces answer with the texture's level-0 description.
    if (m_Container) return m_Container->GetLevelDesc(0, desc);
    if (!desc) return D3DERR_INVALIDCALL;
    // The back buffer always reports X8R8G8B8, even when A8R8G8B8 or UNKNOWN was requested.
    desc->Format = D3DFMT_X8R8G8B8;
    desc->Usage = D3DUSAGE_RENDERTARGET;
    desc->Pool = D3DPOOL_DEFAULT;
    desc->Width = m_Device->m_BackBufferWidth;
    desc->Height = m_Device->m_BackBufferHeight;
    return D3D_OK;
}

HRESULT CDirect3DSurface9::LockRect(LockedRect* locked, const D3DRect* rect, uint32_t flags)
{
    // Only texture level surfaces can be locked; the back-buffer surface is refused.
    if (!m_Container) return D3DERR_INVALIDCALL;
    return m_Container->LockRect(0, locked, rect, flags);
}

HRESULT CDirect3DSurface9::UnlockRect()
{
    if (!m_Container) return D3DERR_INVALIDCALL;
    return m_Container->UnlockRect(0);
}

raster::Target CDirect3DSurface9::AsTarget() const
{
    if (m_Container) return m_Container->AsTarget();
    // The back-buffer surface yields whatever the device's CurrentTarget returns.
    return m_Device->CurrentTarget();
}

CDirect3DTexture9::CDirect3DTexture9(CDirect3DDevice9* device, uint32_t width, uint32_t height,
                                     uint32_t usage, uint32_t format, uint32_t pool, uint32_t pitch)
    : CDirect3DResource9(device, pool), m_Width(width), m_Height(height), m_Usage(usage), m_Format(format),
      m_Pitch(pitch)
{
    // Storage is the pitch times the row count from formats, rounded up to whole 32-bit words: 10
    // bytes become 3 words.
    size_t bytes = size_t(pitch) * formats::RowCount(format, height);
    m_Bits.assign((bytes + 3) / 4, 0);
    // Formats that are not direct keep a width-by-height ARGB copy, decoded now so sampling before
    // the first lock sees the zeroed data.
    if (!IsDirect())
    {
        m_Argb.assign(size_t(width) * height, 0);
        formats::DecodeToArgb(m_Format, Bytes(), m_Pitch, m_Width, m_Height, m_Argb.data(), m_Width);
    }
    // Links the level surface back to this texture so surface calls forward here.
    m_Level0.m_Container = this;
}

HRESULT CDirect3DTexture9::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const
{
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    desc->Format = m_Format;
    desc->Usage = m_Usage;
    desc->Pool = GetPool();
    desc->Width = m_Width;
    desc->Height = m_Height;
    return D3D_OK;
}

HRESULT CDirect3DTexture9::LockRect(uint32_t level, LockedRect* locked, const D3DRect* rect, uint32_t flags)
{
    // Only level 0, and only one lock at a time.
    if (level != 0 || !locked || m_Locked) return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect)
    {
        // The rectangle is half-open, x2 and y2 exclusive: on a 4x4 texture {0,0,4,4} passes and
        // {0,0,5,4} fails.
        if (rect->x1 < 0 || rect->y1 < 0 || rect->x1 >= rect->x2 || rect->y1 >= rect->y2 ||
            uint32_t(rect->x2) > m_Width || uint32_t(rect->y2) > m_Height)
            return D3DERR_INVALIDCALL;
        if (formats::IsBlockCompressed(m_Format))
        {
            // Block-compressed locks must start on a 4-pixel boundary. The offset counts block
            // rows by pitch and block columns by the bytes of a 4-pixel span, so x1=8, y1=4 gives
            // one pitch plus two spans.
            if ((rect->x1 & 3) || (rect->y1 & 3)) return D3DERR_INVALIDCALL;
            offset = size_t(rect->y1 / 4) * m_Pitch + size_t(rect->x1 / 4) * formats::RowBytes(m_Format, 4);
        }
        else
            offset = size_t(rect->y1) * m_Pitch + size_t(rect->x1) * (formats::RowBytes(m_Format, 1));
    }
    m_Locked = true;
    // Remembered so that UnlockRect can skip re-decoding after a read-only lock.
    m_LockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    // The stored pitch is returned, including any padding added through extraPitchBytes.
    locked->Pitch = int32_t(m_Pitch);
    // The pointer goes straight into the texture's storage, so writes change m_Bits itself.
    locked->pBits = Bytes() + offset;
    return D3D_OK;
}

HRESULT CDirect3DTexture9::UnlockRect(uint32_t level)
{
    if (level != 0 || !m_Locked) return D3DERR_INVALIDCALL;
    m_Locked = false;
    // A writable unlock of a texture that is not direct re-decodes the whole image into m_Argb;
    // direct textures are sampled from m_Bits and need no refresh.
    if (!m_LockReadOnly && !IsDirect())
        formats::DecodeToArgb(m_Format, Bytes(), m_Pitch, m_Width, m_Height, m_Argb.data(), m_Width);
    return D3D_OK;
}

HRESULT CDirect3DTexture9::GetSurfaceLevel(uint32_t level, CDirect3DSurface9** surface)
{
    if (level != 0 || !surface) return D3DERR_INVALIDCALL;
    // The surface shares the texture's count, so the caller's Release of the surface releases the
    // texture.
    AddRef();
    *surface = &m_Level0;
    return D3D_OK;
}

raster::TextureView CDirect3DTexture9::View() const
{
    raster::TextureView view;
    view.width = int(m_Width);
    view.height = int(m_Height);
    // Direct textures are sampled in place with the pitch in pixels; all others use the ARGB copy,
    // whose pitch equals the width.
    if (IsDirect())
    {
        view.pixels = m_Bits.data();
        view.pitch = int(m_Pitch / 4);
    }
    else
    {
        view.pixels = m_Argb.data();
        view.pitch = int(m_Width);
    }
    return view;
}

// Renders into m_Bits directly; CreateTexture only makes render targets in A8R8G8B8 and adds no
// extra pitch padding to them.
raster::Target CDirect3DTexture9::AsTarget()
{
    raster::Target target;
    target.pixels = m_Bits.data();
    target.width = int(m_Width);
    target.height = int(m_Height);
    target.pitch = int(m_Pitch / 4);
    target.hasAlpha = true;
    return target;
}

HRESULT CDirect3DQuery9::Issue(uint32_t flags)
{
    // Only an END issue arms the query; other flags are accepted and ignored.
    if (flags & D3DISSUE_END)
    {
        m_Issued = true;
        // The busy count is copied at issue time, so later fault changes only affect the next
        // Issue.
        m_BusyPolls = GetD3D9Faults().queryBusyPolls;
    }
    return D3D_OK;
}

HRESULT CDirect3DQuery9::GetData(void* data, uint32_t size, uint32_t flags)
{
    // Answers S_FALSE while polls remain; a query that was never issued answers D3D_OK at once.
    if (m_Issued && m_BusyPolls > 0)
    {
        --m_BusyPolls;
        return S_FALSE;
    }
    if (data && size > 0)
    {
        // The first byte is set to 1 and the rest are zeroed.
        std::memset(data, 0, size);
        *static_cast<uint8_t*>(data) = 1;
    }
    return D3D_OK;
}

HRESULT CDirect3DPixelShader9::GetFunction(void* data, uint32_t* size) const
{
    // With null data only the size is reported, which lets callers ask first and then fetch.
    if (!size) return D3DERR_INVALIDCALL;
    // The stored tokens are 32 bits each and include the end token.
    uint32_t bytes = uint32_t(m_Code.size() * 4);
    if (data)
    {
        // When the buffer is too small, the call fails and *size is not updated.
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, m_Code.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// CDirect3DDevice9

CDirect3DDevice9::CDirect3DDevice9(WindowHandle window) : m_Window(window)
{
    // The back-buffer surface's container stays null, which is what marks it as the back buffer.
    m_BackBufferSurface.m_Device = this;
    // Starts with the same states that a successful Reset restores.
    ResetStates();
}

CDirect3DDevice9::~CDirect3DDevice9() = default;

uint32_t CDirect3DDevice9::Release()
{
    if (m_Ref == 0) return 0;
    uint32_t left = --m_Ref;
    // At zero, the device first drops its bindings so resources kept alive only by them are freed,
    // then deletes itself only if nothing else still refers to it.
    if (left == 0)
    {
        UnbindAll();
        DestroyIfUnused();
    }
    return left;
}

void CDirect3DDevice9::DestroyIfUnused()
{
    // All three must be empty: the device's own count, its live resources and the back-buffer
    // surface references.
    if (m_Ref == 0 && m_Resources.empty() && m_BackBufferSurface.m_BackBufferRefs == 0) delete this;
}

void CDirect3DDevice9::OnResourceDestroyed(CDirect3DResource9* resource)
{
    // Called from a resource's destructor; the erase must come first so the emptiness check sees
    // it.
    m_Resources.erase(resource);
    DestroyIfUnused();
}

void CDirect3DDevice9::UnbindAll()
{
    // Hold the device while bindings go: a resource destroyed here must not destroy the device.
    ++m_Ref;
    for (auto& texture : m_Textures)
    {
        // Each slot is cleared before Unbind, so the device never keeps a pointer to a resource
        // that Unbind deleted.
        CDirect3DTexture9* old = texture;
        texture = nullptr;
        if (old) old->Unbind();
    }
    if (CDirect3DTexture9* old = m_RenderTarget)
    {
        m_RenderTarget = nullptr;
        old->Unbind();
    }
    if (CDirect3DPixelShader9* old = m_PixelShader)
    {
        m_PixelShader = nullptr;
        old->Unbind();
    }
    // Restoring the count does not check for deletion; Release calls DestroyIfUnused afterwards.
    --m_Ref;
}

void CDirect3DDevice9::ResetStates()
{
    // Every render state starts at zero before the listed defaults are applied.
    std::fill(std::begin(m_RenderStates), std::end(m_RenderStates), 0u);
    m_RenderStates[D3DRS_ZENABLE] = 0;
    m_RenderStates[D3DRS_ZWRITEENABLE] = 1;
    m_RenderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_RenderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_RenderStates[D3DRS_CULLMODE] = 3;
    m_RenderStates[D3DRS_LIGHTING] = 1;
    m_RenderStates[D3DRS_CLIPPING] = 1;
    // Only the two stored stages: stage 0 modulates the texture with the current colour and takes
    // alpha from the texture, and stage 1 is disabled.
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        uint32_t* s = m_StageStates[stage];
        std::fill(s, s + D3DTSS_COUNT, 0u);
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set matching its own number.
        s[D3DTSS_TEXCOORDINDEX] = stage;
        uint32_t* sm = m_SamplerStates[stage];
        std::fill(sm, sm + D3DSAMP_COUNT, 0u);
        // Samplers default to wrap addressing, point filtering and no mip filter.
        sm[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sm[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sm[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sm[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sm[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    }
    m_FVF = 0;
}

HRESULT CDirect3DDevice9::ApplyParameters(const PresentParameters& params)
{
    // The back buffer accepts only X8R8G8B8, A8R8G8B8 or UNKNOWN.
    if (params.BackBufferFormat != D3DFMT_X8R8G8B8 && params.BackBufferFormat != D3DFMT_A8R8G8B8 &&
        params.BackBufferFormat != D3DFMT_UNKNOWN)
        return D3DERR_INVALIDCALL;
    uint32_t width = params.BackBufferWidth, height = params.BackBufferHeight;
    // A windowed zero size is taken from the sink's client area. A full-screen zero size, or a
    // window without a sink, fails.
    if (params.Windowed && (width == 0 || height == 0))
    {
        IPresentSink* sink = FindPresentSink(m_Window);
        if (!sink) return D3DERR_INVALIDCALL;
        int w = 0, h = 0;
        sink->GetClientSize(w, h);
        // Only the dimension that was zero is replaced: 800x0 with a 1024x768 client area becomes
        // 800x768. Negative client sizes clamp to 0 and fail below.
        if (width == 0) width = uint32_t(std::max(w, 0));
        if (height == 0) height = uint32_t(std::max(h, 0));
    }
    if (width == 0 || height == 0 || width > kMaxBackBufferSize || height > kMaxBackBufferSize)
        return D3DERR_INVALIDCALL;
    try
    {
        // The buffer is filled with opaque black, and the stored size changes only after the
        // allocation succeeds.
        m_BackBuffer.assign(size_t(width) * height, 0xFF000000u);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    m_BackBufferWidth = width;
    m_BackBufferHeight = height;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::TestCooperativeLevel()
{
    if (!m_Lost) return D3D_OK;
    // SimulateDeviceLoss(2) gives DEVICELOST twice, then DEVICENOTRESET until a Reset succeeds.
    if (m_LostTests > 0)
    {
        --m_LostTests;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

void CDirect3DDevice9::SimulateDeviceLoss(int lostTests)
{
    m_Lost = true;
    // A negative count is treated as zero, which means DEVICENOTRESET straight away.
    m_LostTests = std::max(lostTests, 0);
}

HRESULT CDirect3DDevice9::Reset(PresentParameters* params)
{
    if (!params) return D3DERR_INVALIDCALL;
    // Reset is refused while TestCooperativeLevel would still answer DEVICELOST.
    if (m_Lost && m_LostTests > 0) return D3DERR_DEVICELOST;
    // Any open scene ends, whatever the outcome of the Reset.
    m_InScene = false;
    if (ConsumeFault(GetD3D9Faults().failReset))
    {
        m_Lost = true;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Back-buffer references, or a default-pool texture the caller still references, block the
    // Reset. Bindings alone do not, because UnbindAll drops them, and queries are not counted
    // because only textures are tested.
    bool held = m_BackBufferSurface.m_BackBufferRefs > 0;
    for (CDirect3DResource9* r : m_Resources)
        if (r->m_Pool == D3DPOOL_DEFAULT && r->m_Ref > 0 && dynamic_cast<CDirect3DTexture9*>(r)) held = true;
    if (held)
    {
        // Every failed Reset leaves the device lost, even if it was not lost before.
        m_Lost = true;
        return D3DERR_INVALIDCALL;
    }
    // Dropping bindings first frees resources kept alive only by the device before the new buffer
    // is sized.
    UnbindAll();
    HRESULT hr = ApplyParameters(*params);
    if (FAILED(hr))
    {
        m_Lost = true;
        return hr;
    }
    // States go back to their defaults only once the new parameters are in place.
    ResetStates();
    m_Lost = false;
    m_LostTests = 0;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::Present(const D3DRect* sourceRect, const D3DRect* destRect,
                                  WindowHandle overrideWindow, const void* dirtyRegion)
{
    if (m_Lost) return D3DERR_DEVICELOST;
    if (ConsumeFault(GetD3D9Faults().failPresent)) return E_FAIL;
    // An override window sends this frame to that window's sink; the present counter only counts
    // frames that have a sink.
    IPresentSink* sink = FindPresentSink(overrideWindow ? overrideWindow : m_Window);
    if (!sink) return E_FAIL;
    ++m_Counters.presents;
    const uint32_t* frame = m_BackBuffer.data();
    if (m_CursorShown && !m_CursorImage.empty())
    {
        // The cursor is blended into a copy, so the back buffer never keeps cursor pixels into the
        // next frame.
        m_PresentScratch = m_BackBuffer;
        raster::Target target{m_PresentScratch.data(), int(m_BackBufferWidth), int(m_BackBufferHeight),
                              int(m_BackBufferWidth), false};
        raster::PipelineState state;
        state.blendEnable = true;
        state.srcFactor = raster::Factor::SrcAlpha;
        state.dstFactor = raster::Factor::InvSrcAlpha;
        // The hot spot is subtracted: a cursor at (100,50) with hot spot (2,3) starts at (98,47).
        int left = m_CursorX - int(m_CursorHotX), top = m_CursorY - int(m_CursorHotY);
        for (uint32_t y = 0; y < m_CursorHeight; ++y)
        {
            int ty = top + int(y);
            if (ty < 0 || ty >= target.height) continue;
            // Columns are clipped to the target, and the source offset x0 - left skips clipped
            // columns: with left = -3, x0 is 0 and the source starts at column 3.
            int x0 = std::max(left, 0), x1 = std::min(left + int(m_CursorWidth), target.width);
            if (x0 >= x1) continue;
            raster::BlendRow(target.pixels + size_t(ty) * target.pitch + x0,
                             m_CursorImage.data() + size_t(y) * m_CursorWidth + (x0 - left), x1 - x0,
                             raster::BlendKind::Normal, state, false);
        }
        frame = m_PresentScratch.data();
    }
    // The pitch passed is the width, since the back buffer rows have no padding.
    if (!sink->Present(frame, int(m_BackBufferWidth), int(m_BackBufferHeight), int(m_BackBufferWidth)))
        return E_FAIL;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::GetDeviceCaps(DeviceCaps* caps) const
{
    // Reports the same size, stage and shader limits as CDirect3D9::GetDeviceCaps.
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = DeviceCaps();
    caps->MaxTextureWidth = kMaxTextureSize;
    caps->MaxTextureHeight = kMaxTextureSize;
    caps->MaxSimultaneousTextures = 2;
    caps->PixelShaderVersion = GetSupportedPixelShaderVersion();
    return D3D_OK;
}

HRESULT CDirect3DDevice9::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                        CDirect3DSurface9** surface)
{
    // Only swap chain 0, index 0. The caller gets a reference that must be released, and that
    // reference blocks Reset.
    if (!surface || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
    m_BackBufferSurface.AddRef();
    *surface = &m_BackBufferSurface;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::GetRenderTarget(uint32_t index, CDirect3DSurface9** surface)
{
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0) return D3DERR_NOTFOUND;
    // The bound render target's level surface, or the back buffer when none is bound; the AddRef
    // gives the caller a reference to release.
    CDirect3DSurface9* current = m_RenderTarget ? &m_RenderTarget->m_Level0 : &m_BackBufferSurface;
    current->AddRef();
    *surface = current;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::SetRenderTarget(uint32_t index, CDirect3DSurface9* surface)
{
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    // Counted before validation, so rejected calls are counted too.
    ++m_Counters.setRenderTarget;
    CDirect3DTexture9* texture = surface->m_Container;
    if (texture)
    {
        // Only textures with render-target usage that were created by this device can be bound.
        if (!(texture->m_Usage & D3DUSAGE_RENDERTARGET) || texture->m_Device != this)
            return D3DERR_INVALIDCALL;
        // The new target is bound before the old one is unbound, so setting the same texture again
        // never drops its binding to zero and deletes it.
        texture->Bind();
    }
    else if (surface != &m_BackBufferSurface)
        return D3DERR_INVALIDCALL;
    CDirect3DTexture9* old = m_RenderTarget;
    // Null here means drawing goes to the back buffer.
    m_RenderTarget = texture;
    if (old) old->Unbind();
    return D3D_OK;
}

HRESULT CDirect3DDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool, CDirect3DTexture9** texture, void*)
{
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Levels 0 and 1 both pass and give a single level.
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize || levels > 1)
        return D3DERR_INVALIDCALL;
    if (!formats::IsSupported(format)) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // Render targets must be default-pool A8R8G8B8.
    if (renderTarget && (pool != D3DPOOL_DEFAULT || format != D3DFMT_A8R8G8B8)) return D3DERR_INVALIDCALL;
    if (ConsumeFault(GetD3D9Faults().failCreateTexture)) return D3DERR_OUTOFVIDEOMEMORY;
    // The pitch is rounded up to a multiple of 4: 30 bytes become 32.
    uint32_t pitch = (formats::RowBytes(format, width) + 3) & ~3u;
    int extra = GetD3D9Faults().extraPitchBytes;
    // Extra padding is also rounded up to 4, so 5 adds 8, and it is never added to render targets.
    if (!renderTarget && extra > 0) pitch += (uint32_t(extra) + 3) & ~3u;
    try
    {
        *texture = new CDirect3DTexture9(this, width, height, usage, format, pool, pitch);
    }
    catch (const std::bad_alloc&)
    {
        // If the constructor throws while allocating, the base destructor has already unregistered
        // the resource from the device.
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT CDirect3DDevice9::CreateQuery(uint32_t type, CDirect3DQuery9** query)
{
    // Only event queries are supported; a null output only asks whether the type is supported.
    if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
    if (!query) return D3D_OK; // a support check
    *query = nullptr;
    if (ConsumeFault(GetD3D9Faults().failCreateQuery)) return D3DERR_NOTAVAILABLE;
    *query = new CDirect3DQuery9(this, type);
    return D3D_OK;
}

HRESULT CDirect3DDevice9::CreatePixelShader(const uint32_t* function, uint32_t byteSize,
                                            CDirect3DPixelShader9** shader)
{
    if (!function || !shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    // A token stream: a pixel-shader version token first, an end token within the given size.
    size_t tokens = byteSize / 4;
    // Needs at least two whole tokens, and the first must have its top 16 bits set. A byte size
    // that is not a multiple of 4 is rounded down.
    if (tokens < 2 || (function[0] & 0xFFFF0000u) != 0xFFFF0000u) return D3DERR_INVALIDCALL;
    // The code is copied up to and including the first end token and anything after it is ignored,
    // so {version, x, end, y} keeps three tokens.
    for (size_t i = 1; i < tokens; ++i)
    {
        if (function[i] == 0x0000FFFFu)
        {
            *shader = new CDirect3DPixelShader9(this, std::vector<uint32_t>(function, function + i + 1));
            return D3D_OK;
        }
    }
    // Reached when no end token falls within the given size.
    return D3DERR_INVALIDCALL;
}

HRESULT CDirect3DDevice9::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    // Every accepted call is counted, even one that repeats the current value, so tests can see
    // redundant sets.
    ++m_Counters.setRenderState;
    m_RenderStates[state] = value;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::GetRenderState(uint32_t state, uint32_t* value) const
{
    if (state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_RenderStates[state];
    return D3D_OK;
}

HRESULT CDirect3DDevice9::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= kMaxStages || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    ++m_Counters.setTextureStageState;
    // Stages 2 to 7 are counted but not stored, and GetTextureStageState rejects them.
    if (stage < 2) m_StageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const
{
    if (stage >= 2 || type >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_StageStates[stage][type];
    return D3D_OK;
}

HRESULT CDirect3DDevice9::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    if (sampler >= kMaxStages || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    ++m_Counters.setSamplerState;
    // Samplers 2 to 7 are counted but not stored, like the stage states.
    if (sampler < 2) m_SamplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const
{
    if (sampler >= 2 || type >= D3DSAMP_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_SamplerStates[sampler][type];
    return D3D_OK;
}

HRESULT CDirect3DDevice9::SetTexture(uint32_t stage, CDirect3DTexture9* texture)
{
    if (stage >= kMaxStages) return D3DERR_INVALIDCALL;
    ++m_Counters.setTexture;
    // Stages 2 to 7 are counted but bind nothing.
    if (stage >= 2) return D3D_OK;
    // Binding before unbinding keeps a texture that is set again on the same stage alive.
    if (texture) texture->Bind();
    CDirect3DTexture9* old = m_Textures[stage];
    m_Textures[stage] = texture;
    if (old) old->Unbind();
    return D3D_OK;
}

HRESULT CDirect3DDevice9::SetPixelShader(CDirect3DPixelShader9* shader)
{
    ++m_Counters.setPixelShader;
    // A null shader simply drops the current binding.
    if (shader) shader->Bind();
    CDirect3DPixelShader9* old = m_PixelShader;
    m_PixelShader = shader;
    if (old) old->Unbind();
    return D3D_OK;
}

HRESULT CDirect3DDevice9::SetFVF(uint32_t fvf)
{
    // Checked only by DrawPrimitiveUP, which requires exactly kTLVertexFVF.
    m_FVF = fvf;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::BeginScene()
{
    // Scenes cannot nest.
    if (m_InScene) return D3DERR_INVALIDCALL;
    if (ConsumeFault(GetD3D9Faults().failBeginScene)) return D3DERR_INVALIDCALL;
    m_InScene = true;
    return D3D_OK;
}

HRESULT CDirect3DDevice9::EndScene()
{
    if (!m_InScene) return D3DERR_INVALIDCALL;
    m_InScene = false;
    return D3D_OK;
}

raster::Target CDirect3DDevice9::CurrentTarget()
{
    if (m_RenderTarget) return m_RenderTarget->AsTarget();
    return raster::Target{m_BackBuffer.data(), int(m_BackBufferWidth), int(m_BackBufferHeight),
                          int(m_BackBufferWidth), false};
}

HRESULT CDirect3DDevice9::Clear(uint32_t count, const D3DRect* rects, uint32_t flags, uint32_t color, float z,
                                uint32_t stencil)
{
    // Any flag other than the target flag is rejected, and a nonzero count needs rectangles.
    if ((count > 0 && !rects) || (flags & ~D3DCLEAR_TARGET) != 0) return D3DERR_INVALIDCALL;
    ++m_Counters.clears;
    // A lost device, or a call without the target flag, is counted but draws nothing.
    if (m_Lost || !(flags & D3DCLEAR_TARGET)) return D3D_OK;
    raster::Target target = CurrentTarget();
    // A count of 0 clears the whole current target; otherwise each rectangle is filled with
    // corners x1,y1 to x2,y2.
    if (count == 0) raster::FillRect(target, 0, 0, target.width, target.height, color);
    for (uint32_t i = 0; i < count; ++i)
        raster::FillRect(target, rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2, color);
    return D3D_OK;
}

// Each stage's texture pointer points into the caller's views array, which must outlive the draw
// that uses the state.
raster::PipelineState CDirect3DDevice9::BuildPipeline(raster::TextureView views[2]) const
{
    raster::PipelineState state;
    for (int stage = 0; stage < 2; ++stage)
    {
        const uint32_t* s = m_StageStates[stage];
        const uint32_t* sm = m_SamplerStates[stage];
        raster::StageSetup& st = state.stages[stage];
        st.colorOp = ToOp(s[D3DTSS_COLOROP]);
        st.colorArg1 = ToArg(s[D3DTSS_COLORARG1]);
        st.colorArg2 = ToArg(s[D3DTSS_COLORARG2]);
        st.alphaOp = ToOp(s[D3DTSS_ALPHAOP]);
        st.alphaArg1 = ToArg(s[D3DTSS_ALPHAARG1]);
        st.alphaArg2 = ToArg(s[D3DTSS_ALPHAARG2]);
        // Any filter value at or above linear counts as linear.
        st.linearMag = sm[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        st.linearMin = sm[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        if (m_Textures[stage])
        {
            views[stage] = m_Textures[stage]->View();
            st.texture = &views[stage];
        }
    }
    state.blendEnable = m_RenderStates[D3DRS_ALPHABLENDENABLE] != 0;
    state.srcFactor = ToFactor(m_RenderStates[D3DRS_SRCBLEND], raster::Factor::One);
    state.dstFactor = ToFactor(m_RenderStates[D3DRS_DESTBLEND], raster::Factor::Zero);
    return state;
}

HRESULT CDirect3DDevice9::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                          uint32_t stride)
{
    // Needs an open scene, at least one primitive, a stride of at least one vertex and exactly the
    // pre-transformed vertex FVF.
    if (!m_InScene || !vertices || primitiveCount == 0 || stride < sizeof(TLVertex) || m_FVF != kTLVertexFVF)
        return D3DERR_INVALIDCALL;
    // Triangle lists take 3 vertices per primitive and line lists 2; other types are rejected.
    size_t perPrimitive = type == D3DPT_TRIANGLELIST ? 3 : type == D3DPT_LINELIST ? 2 : 0;
    if (perPrimitive == 0) return D3DERR_INVALIDCALL;
    ++m_Counters.drawCalls;
    // Counters are updated before the lost check, so draws on a lost device still count.
    m_Counters.primitives += int(primitiveCount);
    m_Counters.lastPrimitiveType = type;
    m_Counters.lastPrimitiveCount = int(primitiveCount);
    if (m_Lost) return D3D_OK;

    // Four triangles, for example, read 12 vertices.
    size_t count = perPrimitive * primitiveCount;
    const TLVertex* data = static_cast<const TLVertex*>(vertices);
    // A stride larger than the vertex or a misaligned pointer makes the vertices be copied into
    // aligned scratch, taking the first sizeof(TLVertex) bytes of each stride.
    if (stride != sizeof(TLVertex) || reinterpret_cast<uintptr_t>(vertices) % alignof(TLVertex) != 0)
    {
        m_VertexScratch.resize(count);
        for (size_t i = 0; i < count; ++i)
            std::memcpy(&m_VertexScratch[i], static_cast<const uint8_t*>(vertices) + i * stride,
                        sizeof(TLVertex));
        data = m_VertexScratch.data();
    }
    // The views live on the stack for the whole draw, as BuildPipeline requires.
    raster::TextureView views[2];
    raster::PipelineState state = BuildPipeline(views);
    raster::Target target = CurrentTarget();
    if (type == D3DPT_TRIANGLELIST)
        raster::DrawTriangleList(target, state, data, count);
    else
        raster::DrawLineList(target, state, data, count);
    return D3D_OK;
}

HRESULT CDirect3DDevice9::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, CDirect3DSurface9* image)
{
    // The cursor must come from an A8R8G8B8 texture surface; the back buffer is rejected.
    if (!image || !image->m_Container || image->m_Container->m_Format != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    raster::TextureView view = image->m_Container->View();
    // The hot spot must lie inside the image.
    if (hotSpotX >= uint32_t(view.width) || hotSpotY >= uint32_t(view.height)) return D3DERR_INVALIDCALL;
    // Rows are copied without pitch padding, so later changes to the texture do not change the
    // cursor.
    m_CursorImage.resize(size_t(view.width) * view.height);
    for (int y = 0; y < view.height; ++y)
        std::copy(view.pixels + size_t(y) * view.pitch, view.pixels + size_t(y) * view.pitch + view.width,
                  m_CursorImage.begin() + size_t(y) * view.width);
    m_CursorWidth = uint32_t(view.width);
    m_CursorHeight = uint32_t(view.height);
    m_CursorHotX = hotSpotX;
    m_CursorHotY = hotSpotY;
    return D3D_OK;
}

void CDirect3DDevice9::SetCursorPosition(int x, int y, uint32_t)
{
    // The position is in back-buffer pixels and is used at the next Present; flags are ignored.
    m_CursorX = x;
    m_CursorY = y;
}

int32_t CDirect3DDevice9::ShowCursor(int32_t show)
{
    bool previous = m_CursorShown;
    m_CursorShown = show != 0;
    // Returns the previous visibility as 1 or 0.
    return previous ? 1 : 0;
}

} // namespace ko::platform
