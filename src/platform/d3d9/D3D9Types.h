// Codes, constants and plain records of the software Direct3D 9 device. The numeric values are the
// ones the renderer sends, so the graphics code reads as if it talked to the real device.
#pragma once

#include "platform/win32/Win32Constants.h"

#include <cstdint>

namespace ko::platform
{

// D3D_OK is zero; each error code is an unsigned literal cast to HRESULT, all distinct from it and
// from each other.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

constexpr uint32_t D3D_SDK_VERSION = 31;

// Packs a into the low byte and d into the high one, so the value's bytes in little-endian memory
// spell the four characters; the casts through uint8_t keep chars above 127 from sign-extending
// into the other bytes.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// Surface formats.
constexpr uint32_t D3DFMT_UNKNOWN = 0;
// The DXT codes are FourCC values, far above the small numbered formats, so one uint32_t format
// field holds either kind.
constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
constexpr uint32_t D3DFMT_X8R8G8B8 = 22;
constexpr uint32_t D3DFMT_R5G6B5 = 23;
constexpr uint32_t D3DFMT_A1R5G5B5 = 25;
constexpr uint32_t D3DFMT_A4R4G4B4 = 26;
constexpr uint32_t D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr uint32_t D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr uint32_t D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5');

// Pools, usages, lock flags.
constexpr uint32_t D3DPOOL_DEFAULT = 0;
constexpr uint32_t D3DPOOL_MANAGED = 1;
constexpr uint32_t D3DPOOL_SYSTEMMEM = 2;
// Usage and lock flags are single bits and may be combined with |; pool codes are plain values
// compared for equality.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DLOCK_READONLY = 0x10;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;

// Device creation.
constexpr uint32_t D3DADAPTER_DEFAULT = 0;
constexpr uint32_t D3DDEVTYPE_HAL = 1;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
// Only the top bit is set, clear of the low values of the other interval codes.
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DBACKBUFFER_TYPE_MONO = 0;

// Render states and their values.
constexpr uint32_t D3DRS_ZENABLE = 7;
constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t D3DRS_SRCBLEND = 19;
constexpr uint32_t D3DRS_DESTBLEND = 20;
constexpr uint32_t D3DRS_CULLMODE = 22;
constexpr uint32_t D3DRS_DITHERENABLE = 26;
constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRS_SPECULARENABLE = 29;
constexpr uint32_t D3DRS_CLIPPING = 136;
constexpr uint32_t D3DRS_LIGHTING = 137;
// Every render-state code above is below this count, the largest being 137.
constexpr uint32_t D3DRS_COUNT = 256;

// Blend factors start at 1, so a zero value matches none of them.
constexpr uint32_t D3DBLEND_ZERO = 1;
constexpr uint32_t D3DBLEND_ONE = 2;
constexpr uint32_t D3DBLEND_SRCALPHA = 5;
constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DBLEND_DESTALPHA = 7;
constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;

constexpr uint32_t D3DCULL_NONE = 1;

// Texture stage states and their values.
constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
// Above every stage-state code listed, the largest being 11.
constexpr uint32_t D3DTSS_COUNT = 33;

constexpr uint32_t D3DTOP_DISABLE = 1;
constexpr uint32_t D3DTOP_SELECTARG1 = 2;
constexpr uint32_t D3DTOP_SELECTARG2 = 3;
constexpr uint32_t D3DTOP_MODULATE = 4;

// D3DTA_DIFFUSE is 0, so an argument left at zero names the diffuse colour.
constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;

// Sampler states and their values.
constexpr uint32_t D3DSAMP_ADDRESSU = 1;
constexpr uint32_t D3DSAMP_ADDRESSV = 2;
constexpr uint32_t D3DSAMP_MAGFILTER = 5;
constexpr uint32_t D3DSAMP_MINFILTER = 6;
constexpr uint32_t D3DSAMP_MIPFILTER = 7;
// Above every sampler-state code listed, the largest being 7.
constexpr uint32_t D3DSAMP_COUNT = 14;

constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
constexpr uint32_t D3DTEXF_NONE = 0;
constexpr uint32_t D3DTEXF_POINT = 1;
constexpr uint32_t D3DTEXF_LINEAR = 2;

// Vertex formats and primitives.
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_SPECULAR = 0x080;
constexpr uint32_t D3DFVF_TEX1 = 0x100;

constexpr uint32_t D3DPT_POINTLIST = 1;
constexpr uint32_t D3DPT_LINELIST = 2;
constexpr uint32_t D3DPT_LINESTRIP = 3;
constexpr uint32_t D3DPT_TRIANGLELIST = 4;
constexpr uint32_t D3DPT_TRIANGLESTRIP = 5;
constexpr uint32_t D3DPT_TRIANGLEFAN = 6;

constexpr uint32_t D3DCLEAR_TARGET = 0x1;

// Queries.
constexpr uint32_t D3DQUERYTYPE_EVENT = 8;
constexpr uint32_t D3DISSUE_END = 1;
constexpr uint32_t D3DGETDATA_FLUSH = 1;

constexpr uint32_t D3DCURSOR_IMMEDIATE_UPDATE = 1;

// The top 16 bits are always set, major goes in bits 8 to 15 and minor in bits 0 to 7, so
// D3DPS_VERSION(2, 0) gives 0xFFFF0200; values above 255 would overlap the next field.
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor)
{
    return 0xFFFF0000u | (major << 8) | minor;
}

// The window a device presents to. The shell passes it as an opaque handle; the d3d9 layer finds the
// present sink registered for it (PresentSink.h).
using WindowHandle = void*;

struct PresentParameters
{
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    uint32_t BackBufferFormat = 0;
    uint32_t BackBufferCount = 0;
    uint32_t MultiSampleType = 0;
    uint32_t MultiSampleQuality = 0;
    uint32_t SwapEffect = 0;
    WindowHandle hDeviceWindow = nullptr;
    int32_t Windowed = 0;
    int32_t EnableAutoDepthStencil = 0;
    uint32_t AutoDepthStencilFormat = 0;
    uint32_t Flags = 0;
    uint32_t FullScreen_RefreshRateInHz = 0;
    uint32_t PresentationInterval = 0;
};

// A default record names the HAL device type but has every limit and shader version at zero.
struct DeviceCaps
{
    uint32_t DeviceType = D3DDEVTYPE_HAL;
    uint32_t AdapterOrdinal = 0;
    uint32_t MaxTextureWidth = 0;
    uint32_t MaxTextureHeight = 0;
    uint32_t MaxSimultaneousTextures = 0;
    uint32_t VertexShaderVersion = 0;
    uint32_t PixelShaderVersion = 0;
};

struct D3DDisplayMode
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t RefreshRate = 0;
    uint32_t Format = 0;
};

struct LockedRect
{
    // Signed, as the row step in bytes may be given as a negative number.
    int32_t Pitch = 0;
    void* pBits = nullptr;
};

struct SurfaceDesc
{
    uint32_t Format = 0;
    uint32_t Usage = 0;
    uint32_t Pool = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

struct D3DRect
{
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The pre-transformed vertex (FVF XYZRHW | DIFFUSE | SPECULAR | TEX1), 32 bytes.
struct TLVertex
{
    // Fields follow the order of the vertex-format bits: position with rhw, diffuse, specular,
    // then one texture coordinate pair.
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
// Eight 4-byte fields with no padding; the assert fails the build if the layout ever changes.
static_assert(sizeof(TLVertex) == 32, "the vertex layout is 32 bytes");

// 0x004 | 0x040 | 0x080 | 0x100 gives 0x1C4, the format word matching TLVertex.
constexpr uint32_t kTLVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

} // namespace ko::platform
