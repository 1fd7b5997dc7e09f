// Gathers pre-transformed vertices into one buffer and sends each run of like vertices with one draw,
// keeping a cache of the device states that drawing changes so only real changes reach the device.
#pragma once

#include "graphics/device/BlendModes.h"
#include "core/math/Color.h"
#include "graphics/render/Resolution.h"
#include "platform/d3d9/Direct3D9.h"

#include <cstdint>
#include <vector>

namespace ko::graphics
{

// The 32-byte vertex of all drawing: x, y (window pixels), z 0, rhw 1, diffuse ARGB, specular 0, u, v.
using Vertex = platform::TLVertex;

// One texture stage as the batcher manages it; the index of a value follows the older numbering in
// which sampler states sit among the stage states.
struct StageState
{
    static constexpr int kValueCount = 25;
    platform::CDirect3DTexture9* texture = nullptr;
    uint32_t values[kValueCount] = {};
};

class CRenderBatcher
{
public:
    static constexpr uint32_t kBufferBytes = 192000;
    static constexpr uint32_t kNoPrimitive = 0x7FFFFFFF;
    static constexpr int kStageCount = 2;

    CRenderBatcher();

    bool SetDefaultStates();
    bool BeginScene();
    bool EndScene();

    void SetTexture(int stage, platform::CDirect3DTexture9* texture);
    void SetBlendMode(int mode);
    void SetPixelShader(platform::CDirect3DPixelShader9* shader);
    void SetRenderTarget(platform::CDirect3DTexture9* texture);

    void AddPrimitives(uint32_t primitiveType, const Vertex* vertices, uint32_t count);
    void AddVertices(uint32_t primitiveType, const void* vertices, uint32_t count, uint32_t fvf,
                     uint32_t stride);
    void Flush();
    void Clear(const Color& color);
    void EnumerateResolutions(std::vector<Resolution>& list);

    // For tests: what the buffer holds and whether queries are still used.
    uint32_t GetVertexCount() const { return m_VertexCount; }
    bool GetUseQuery() const { return m_UseQuery; }

private:
    void ApplyStates(bool force);
    bool StatesDiffer() const;

    bool m_UseQuery = true;
    bool m_Dirty = false;
    StageState m_Wanted[kStageCount];
    StageState m_Applied[kStageCount];
    int m_WantedBlend = BlendNormal;
    int m_AppliedBlend = 0;
    platform::CDirect3DPixelShader9* m_WantedShader = nullptr;
    platform::CDirect3DPixelShader9* m_AppliedShader = nullptr;
    platform::CDirect3DTexture9* m_WantedTarget = nullptr;
    platform::CDirect3DTexture9* m_AppliedTarget = nullptr;
    uint32_t m_CurrentType = kNoPrimitive;
    uint32_t m_CallerType = kNoPrimitive;
    uint32_t m_FVF = 0;
    uint32_t m_Stride = 0;
    uint32_t m_VertexCount = 0;
    alignas(16) uint8_t m_Buffer[kBufferBytes];
};

} // namespace ko::graphics
