/*
 * Callers name the states they want (a texture per stage, blend mode, pixel shader, render
 * target), which only marks the batcher dirty. AddVertices checks these against the applied copy;
 * on a change of state, primitive type, vertex format or stride it draws the buffered vertices,
 * sends only the changed states and then copies the new vertices, splitting them across draws when
 * the buffer fills. SetDefaultStates and BeginScene force every managed state to the device, and
 * EndScene flushes, presents and may wait on an event query.
 */
#include "graphics/device/RenderBatcher.h"

#include "core/log/Log.h"
#include "graphics/device/D3DDevice.h"

#include <cstring>
#include <thread>

namespace ko::graphics
{

using namespace platform;

namespace
{

// Vertices per primitive and the smallest piece of a batch, by primitive type (index 1..6).
const uint32_t kVerticesPerPrimitive[7] = {0, 1, 2, 1, 3, 1, 1};
// Indexed by the Direct3D primitive type, 1 (point list) to 6 (triangle fan): a triangle list adds
// 3 vertices per primitive and needs 3, a line strip adds 1 per primitive but needs 2.
const uint32_t kMinimumVertices[7] = {0, 1, 2, 2, 3, 3, 3};

// The managed stage-state indices and where each goes on the device: a sampler state (> 0) or the
// texture-stage state of the same index (0).
struct ManagedIndex
{
    int index;
    uint32_t sampler;
};
// Indices 1 to 6 and 11 go to SetTextureStageState as they are; 13 to 18 are translated into
// sampler states, and 15 is not managed.
const ManagedIndex kManaged[] = {{1, 0},
                                 {2, 0},
                                 {3, 0},
                                 {4, 0},
                                 {5, 0},
                                 {6, 0},
                                 {11, 0},
                                 {13, D3DSAMP_ADDRESSU},
                                 {14, D3DSAMP_ADDRESSV},
                                 {16, D3DSAMP_MAGFILTER},
                                 {17, D3DSAMP_MINFILTER},
                                 {18, D3DSAMP_MIPFILTER}};

// Stage 0 modulates the texture by the incoming colour for both colour and alpha, stage 1 is
// disabled; both clamp their addresses and filter linearly without mipmaps. Values outside
// kManaged stay 0.
void SetStageDefaults(StageState& s, int stage)
{
    s = StageState();
    s.values[1] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s.values[2] = D3DTA_TEXTURE;
    s.values[3] = D3DTA_CURRENT;
    s.values[4] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s.values[5] = D3DTA_TEXTURE;
    s.values[6] = D3DTA_CURRENT;
    s.values[11] = 0;
    s.values[13] = D3DTADDRESS_CLAMP;
    s.values[14] = D3DTADDRESS_CLAMP;
    s.values[16] = D3DTEXF_LINEAR;
    s.values[17] = D3DTEXF_LINEAR;
    s.values[18] = D3DTEXF_NONE;
}

// Vertices that make no whole primitive are not counted: 7 vertices give 2 triangles as a list and
// 5 as a strip or fan.
uint32_t PrimitiveCount(uint32_t type, uint32_t vertices)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return vertices;
    case D3DPT_LINELIST:
        return vertices / 2;
    case D3DPT_LINESTRIP:
        return vertices >= 2 ? vertices - 1 : 0;
    case D3DPT_TRIANGLELIST:
        return vertices / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return vertices >= 3 ? vertices - 2 : 0;
    default:
        return 0;
    }
}

} // namespace

CRenderBatcher::CRenderBatcher()
{
    for (int stage = 0; stage < kStageCount; ++stage)
    {
        SetStageDefaults(m_Wanted[stage], stage);
        m_Applied[stage] = StageState();
    }
}

bool CRenderBatcher::SetDefaultStates()
{
    CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (!device) return false;
    // The forced ApplyStates below makes the applied copy equal the wanted one, so nothing stays
    // dirty.
    m_Dirty = false;
    m_WantedBlend = BlendNormal;
    m_AppliedBlend = 0;
    m_WantedShader = m_AppliedShader = nullptr;
    m_WantedTarget = m_AppliedTarget = nullptr;

    // Lighting, depth, culling, clipping and dithering are switched off here and set by no other
    // method of this class.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_CLIPPING, 0);
    device->SetRenderState(D3DRS_DITHERENABLE, 0);
    device->SetFVF(kTLVertexFVF);
    m_FVF = kTLVertexFVF;

    for (int stage = 0; stage < kStageCount; ++stage) SetStageDefaults(m_Wanted[stage], stage);
    ApplyStates(true);
    return true;
}

void CRenderBatcher::ApplyStates(bool force)
{
    CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (!device) return;
    for (int stage = 0; stage < kStageCount; ++stage)
    {
        StageState& wanted = m_Wanted[stage];
        StageState& applied = m_Applied[stage];
        for (const ManagedIndex& m : kManaged)
        {
            // Without force only differing values reach the device, and each value sent is copied
            // into the applied state.
            if (!force && wanted.values[m.index] == applied.values[m.index]) continue;
            if (m.sampler)
                device->SetSamplerState(stage, m.sampler, wanted.values[m.index]);
            else
                device->SetTextureStageState(stage, uint32_t(m.index), wanted.values[m.index]);
            applied.values[m.index] = wanted.values[m.index];
        }
        if (force || wanted.texture != applied.texture)
        {
            device->SetTexture(stage, wanted.texture);
            applied.texture = wanted.texture;
        }
    }
    if (force || m_WantedTarget != m_AppliedTarget)
    {
        // A wanted texture is drawn into through its top level; null draws to the back buffer held
        // by CD3DDevice.
        if (m_WantedTarget)
        {
            CDirect3DSurface9* surface = nullptr;
            // GetSurfaceLevel adds a reference; the device keeps its own while the surface is the
            // target, so this one is released at once.
            if (m_WantedTarget->GetSurfaceLevel(0, &surface) >= 0 && surface)
            {
                device->SetRenderTarget(0, surface);
                surface->Release();
            }
        }
        else if (CDirect3DSurface9* backBuffer = CD3DDevice::Instance().GetBackBuffer())
            device->SetRenderTarget(0, backBuffer);
        m_AppliedTarget = m_WantedTarget;
    }
    if (force || m_WantedShader != m_AppliedShader)
    {
        device->SetPixelShader(m_WantedShader);
        m_AppliedShader = m_WantedShader;
    }
    if (force || m_WantedBlend != m_AppliedBlend)
    {
        switch (m_WantedBlend)
        {
        case BlendNone:
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            break;
        case BlendNormal:
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            break;
        case BlendAdditive:
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            break;
        // An unknown mode leaves the device's blend factors as they were but is still recorded as
        // applied.
        default:
            break;
        }
        m_AppliedBlend = m_WantedBlend;
    }
}

bool CRenderBatcher::StatesDiffer() const
{
    if (m_WantedTarget != m_AppliedTarget || m_WantedShader != m_AppliedShader ||
        m_WantedBlend != m_AppliedBlend)
        return true;
    for (int stage = 0; stage < kStageCount; ++stage)
    {
        if (m_Wanted[stage].texture != m_Applied[stage].texture) return true;
        if (std::memcmp(m_Wanted[stage].values, m_Applied[stage].values, sizeof(m_Wanted[stage].values)) != 0)
            return true;
    }
    return false;
}

void CRenderBatcher::SetTexture(int stage, CDirect3DTexture9* texture)
{
    // An out-of-range stage is ignored, and an unchanged texture does not mark the batcher dirty.
    if (stage < 0 || stage >= kStageCount || m_Wanted[stage].texture == texture) return;
    m_Wanted[stage].texture = texture;
    m_Dirty = true;
}

void CRenderBatcher::SetBlendMode(int mode)
{
    if (m_WantedBlend == mode) return;
    m_WantedBlend = mode;
    m_Dirty = true;
}

void CRenderBatcher::SetPixelShader(CDirect3DPixelShader9* shader)
{
    if (m_WantedShader == shader) return;
    m_WantedShader = shader;
    m_Dirty = true;
}

void CRenderBatcher::SetRenderTarget(CDirect3DTexture9* texture)
{
    if (m_WantedTarget == texture) return;
    m_WantedTarget = texture;
    m_Dirty = true;
}

void CRenderBatcher::AddPrimitives(uint32_t primitiveType, const Vertex* vertices, uint32_t count)
{
    AddVertices(primitiveType, vertices, count, kTLVertexFVF, sizeof(Vertex));
}

void CRenderBatcher::AddVertices(uint32_t primitiveType, const void* vertices, uint32_t count, uint32_t fvf,
                                 uint32_t stride)
{
    // Types outside the device's list, and strides too large for even one piece, cannot be batched.
    if (primitiveType < D3DPT_POINTLIST || primitiveType > D3DPT_TRIANGLEFAN || stride == 0) return;
    const uint32_t perPrimitive = kVerticesPerPrimitive[primitiveType];
    const uint32_t minimum = kMinimumVertices[primitiveType];
    // For the 32-byte Vertex this is 6000 vertices; a stride above 64000 leaves room for fewer
    // than 3 and rejects triangles.
    const uint32_t capacity = kBufferBytes / stride;
    if (capacity < minimum || (count > 0 && !vertices)) return;

    m_CallerType = primitiveType;
    // StatesDiffer runs only when a setter changed something since the last add, so a change
    // undone before drawing causes no flush.
    if ((m_Dirty && StatesDiffer()) || primitiveType != m_CurrentType || fvf != m_FVF || stride != m_Stride)
    {
        // The buffered vertices are drawn before the new states are sent, so they keep the states
        // they were added under.
        Flush();
        ApplyStates(false);
        if (fvf != m_FVF)
            if (CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice()) device->SetFVF(fvf);
        m_CurrentType = primitiveType;
        m_FVF = fvf;
        m_Stride = stride;
    }

    const uint8_t* source = static_cast<const uint8_t*>(vertices);
    uint32_t room = capacity - m_VertexCount;
    // Only whole primitives go into a full buffer. Example: stride 32, 5999 triangle-list vertices
    // buffered, 6 more added: room 1 rounds down to 0, the buffer is drawn, room becomes 6000 and
    // all 6 are copied after the loop.
    while (count > room)
    {
        room = room / perPrimitive * perPrimitive;
        // A piece too small for one primitive is not copied; the buffer is drawn and the vertices
        // wait for the next pass.
        if (room < minimum) room = 0;
        std::memcpy(m_Buffer + size_t(m_VertexCount) * stride, source, size_t(room) * stride);
        m_VertexCount += room;
        source += size_t(room) * stride;
        count -= room;
        Flush();
        room = capacity - m_VertexCount;
    }
    if (count > 0) std::memcpy(m_Buffer + size_t(m_VertexCount) * stride, source, size_t(count) * stride);
    m_VertexCount += count;
    m_Dirty = false;
}

void CRenderBatcher::Flush()
{
    if (m_VertexCount == 0) return;
    // Vertices past the last whole primitive are not drawn, and the buffer is emptied even without
    // a device.
    uint32_t primitives = PrimitiveCount(m_CurrentType, m_VertexCount);
    CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (device && primitives > 0) device->DrawPrimitiveUP(m_CurrentType, primitives, m_Buffer, m_Stride);
    m_VertexCount = 0;
}

void CRenderBatcher::Clear(const Color& color)
{
    if (CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice())
        device->Clear(0, nullptr, D3DCLEAR_TARGET, color.ToARGB(), 0.0f, 0);
}

bool CRenderBatcher::BeginScene()
{
    CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (!device) return false;
    if (CheckD3DResult(device->BeginScene(), "Begin scene", LogTrace)) return false;
    Color black;
    black.InitFromARGB(0xFF000000u);
    Clear(black);
    // Textures from the previous scene are unbound before every state is forced to the device.
    for (StageState& s : m_Wanted) s.texture = nullptr;
    ApplyStates(true);
    m_VertexCount = 0;
    // kNoPrimitive matches no type, so the first AddVertices of the scene applies any changed
    // states.
    m_CurrentType = kNoPrimitive;
    return true;
}

bool CRenderBatcher::EndScene()
{
    Flush();
    // Only the wanted textures are cleared; they reach the device at the next apply, at the latest
    // the forced one in BeginScene.
    for (StageState& s : m_Wanted) s.texture = nullptr;
    CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (!device) return false;
    device->EndScene();

    CDirect3DQuery9* query = nullptr;
    // Once creating a query fails, queries stay off for the rest of this batcher's life.
    if (m_UseQuery)
    {
        if (CheckD3DResult(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), "Create query", LogWarning))
            query = nullptr;
        if (query)
            query->Issue(D3DISSUE_END);
        else
            m_UseQuery = false;
    }
    bool presentFailed =
        CheckD3DResult(device->Present(nullptr, nullptr, nullptr, nullptr), "Present", LogTrace);
    if (query)
    {
        if (presentFailed)
        {
            uint8_t done = 0;
            // Only after a failed Present: GetData with D3DGETDATA_FLUSH returns S_FALSE until the
            // commands issued before the query have finished, and the thread yields meanwhile.
            while (query->GetData(&done, sizeof(done), D3DGETDATA_FLUSH) == S_FALSE)
                std::this_thread::yield();
        }
        query->Release();
    }
    return true;
}

void CRenderBatcher::EnumerateResolutions(std::vector<Resolution>& list)
{
    list.clear();
    CDirect3D9* d3d = CD3DDevice::Instance().GetD3D();
    if (!d3d) return;
    uint32_t count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (uint32_t i = 0; i < count; ++i)
    {
        D3DDisplayMode mode;
        if (d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode) < 0) continue;
        // Only modes at least as wide as tall are kept, and a size may repeat, once for each
        // refresh rate the adapter lists.
        if (mode.Width >= mode.Height) list.push_back(Resolution{int(mode.Width), int(mode.Height), true});
    }
}

} // namespace ko::graphics
