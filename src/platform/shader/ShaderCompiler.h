// The pixel-shader compiler's place. No compiler exists yet: compiling fails cleanly with a message,
// and the device reports pixel-shader version 0 so that the shader pass stays off.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ko::platform
{

// A reference-counted block of bytes: compiled code or compiler messages.
class CShaderBuffer
{
public:
    explicit CShaderBuffer(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    uint32_t AddRef() { return ++m_Ref; }
    uint32_t Release();
    const void* GetBufferPointer() const { return m_Bytes.data(); }
    uint32_t GetBufferSize() const { return uint32_t(m_Bytes.size()); }

private:
    ~CShaderBuffer() = default;
    uint32_t m_Ref = 1;
    std::vector<uint8_t> m_Bytes;
};

class CDirect3DDevice9;
// Names a constant of one table; null names none.
using ShaderConstantHandle = const void*;

// Constants of a compiled shader; nothing can be compiled yet, so it holds nothing.
class CShaderConstantTable
{
public:
    uint32_t AddRef() { return ++m_Ref; }
    uint32_t Release();
    // The constant of that name; null when the table has none (always, for now).
    ShaderConstantHandle GetConstantByName(const char* name) const;
    HRESULT SetFloat(CDirect3DDevice9* device, ShaderConstantHandle constant, float value);

private:
    ~CShaderConstantTable() = default;
    uint32_t m_Ref = 1;
};

// Compiles HLSL source for the given entry and profile. Fails with E_FAIL and a message buffer (text
// ending in a zero byte) while no compiler is available; the out pointers are set to null otherwise.
HRESULT CompileShader(const char* source, uint32_t length, const char* entry, const char* profile,
                      CShaderBuffer** code, CShaderBuffer** errors, CShaderConstantTable** constants);

using ShaderCompilerFunction =
    std::function<HRESULT(const char* source, uint32_t length, const char* entry, const char* profile,
                          CShaderBuffer** code, CShaderBuffer** errors, CShaderConstantTable** constants)>;
// Tests only: compiles through the given function instead (an empty one restores the default).
void SetShaderCompilerForTests(ShaderCompilerFunction compiler);

// The pixel-shader version the device reports in its capabilities.
uint32_t GetSupportedPixelShaderVersion();
// Tests only: the version a device made afterwards reports (0 restores the default), so the shader
// pass runs, its shaders drawing as a pass-through.
void SetPixelShaderVersionForTests(uint32_t version);

} // namespace ko::platform
