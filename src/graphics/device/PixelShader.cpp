/*
 * Loads a shader source from the game pack, compiles it and creates the device pixel shader, which
 * goes into a table keyed by the compiled-code buffer; the object itself keeps only that buffer
 * and the constant table. GetHandle finds the device shader through the table, and Release
 * releases the table entry together with both buffers. ReleaseAllPixelShaders keeps the keys but
 * nulls the shaders, so GetHandle returns null until the shader is loaded again.
 */
#include "graphics/device/PixelShader.h"

#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "graphics/device/D3DDevice.h"

#include <map>

namespace ko::graphics
{

using namespace platform;

namespace
{
std::map<const CShaderBuffer*, CDirect3DPixelShader9*>& ShaderTable()
{
    static std::map<const CShaderBuffer*, CDirect3DPixelShader9*> table;
    return table;
}
} // namespace

CPixelShader::~CPixelShader()
{
    Release();
}

bool CPixelShader::LoadShader(const char* path, const char* entry, const char* profile)
{
    // A previous shader is dropped first, so a failed load leaves this object empty.
    Release();
    CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (!device || !path) return false;

    core::CGamePack& pack = core::CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.LoadFile(path, &size);
    if (!data) return false;
    CShaderBuffer* errors = nullptr;
    bool compiled = CD3DDevice::Instance().CompileShader(static_cast<const char*>(data), size, entry, profile,
                                                         &m_Code, &errors, &m_Constants);
    pack.FreeFile(data);
    if (!compiled || !m_Code)
    {
        if (errors)
        {
            // The messages need not end in a zero byte: print only what the buffer holds.
            const char* text = static_cast<const char*>(errors->GetBufferPointer());
            int length = int(errors->GetBufferSize());
            while (length > 0 && text[length - 1] == '\0') --length;
            CLog::Instance().Print("graphics", LogError, "LoadShader failed: %.*s", length, text);
        }
        // Also drops a constant table the compiler may have returned along with the failure.
        Release();
    }
    // The error buffer is released whether or not compiling succeeded.
    if (errors) errors->Release();
    if (!m_Code) return false;

    CDirect3DPixelShader9* shader = nullptr;
    if (device->CreatePixelShader(static_cast<const uint32_t*>(m_Code->GetBufferPointer()),
                                  m_Code->GetBufferSize(), &shader) < 0)
    {
        CLog::Instance().Print("graphics", LogError, "CreatePixelShader failed");
        Release();
        return false;
    }
    // The table takes over the one reference CreatePixelShader returned.
    ShaderTable()[m_Code] = shader;
    return true;
}

CDirect3DPixelShader9* CPixelShader::GetHandle() const
{
    if (!m_Code) return nullptr;
    auto it = ShaderTable().find(m_Code);
    return it == ShaderTable().end() ? nullptr : it->second;
}

void CPixelShader::Release()
{
    if (m_Constants)
    {
        m_Constants->Release();
        m_Constants = nullptr;
    }
    if (m_Code)
    {
        auto it = ShaderTable().find(m_Code);
        if (it != ShaderTable().end())
        {
            // The shader may already be null after ReleaseAllPixelShaders; the key is erased
            // either way.
            if (it->second) it->second->Release();
            ShaderTable().erase(it);
        }
        m_Code->Release();
        m_Code = nullptr;
    }
}

void ReleaseAllPixelShaders()
{
    for (auto& entry : ShaderTable())
    {
        if (entry.second) entry.second->Release();
        entry.second = nullptr;
    }
}

} // namespace ko::graphics
