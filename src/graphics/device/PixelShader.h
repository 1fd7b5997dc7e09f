// A pixel shader compiled from its source file when loaded. Its device object lives in a process-wide
// table keyed by the compiled code, which owns one reference to each device shader.
#pragma once

#include "platform/d3d9/Direct3D9.h"
#include "platform/shader/ShaderCompiler.h"

namespace ko::graphics
{

class CPixelShader
{
public:
    CPixelShader() = default;
    virtual ~CPixelShader();

    bool LoadShader(const char* path, const char* entry, const char* profile);
    // The device shader for this shader's compiled code; null when nothing is loaded or after
    // ReleaseAllPixelShaders.
    platform::CDirect3DPixelShader9* GetHandle() const;
    platform::CShaderConstantTable* GetConstantTable() const { return m_Constants; }
    void Release();

    CPixelShader(const CPixelShader&) = delete;
    CPixelShader& operator=(const CPixelShader&) = delete;

private:
    platform::CShaderBuffer* m_Code = nullptr;
    platform::CShaderConstantTable* m_Constants = nullptr;
};

// Releases the device object of every table entry and sets it to null; the entries stay.
void ReleaseAllPixelShaders();

} // namespace ko::graphics
