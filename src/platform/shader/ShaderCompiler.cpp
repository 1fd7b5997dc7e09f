/*
 * Reference counting for shader buffers and constant tables, and a compile call that fails with a
 * message unless tests have installed their own compiler. The reported pixel-shader version is
 * whatever tests last set, 0 by default.
 */
#include "platform/shader/ShaderCompiler.h"

#include <cstring>

namespace ko::platform
{

uint32_t CShaderBuffer::Release()
{
    uint32_t left = --m_Ref;
    // The object deletes itself at count zero, so the caller's pointer is dead once Release
    // returns 0.
    if (left == 0) delete this;
    return left;
}

uint32_t CShaderConstantTable::Release()
{
    uint32_t left = --m_Ref;
    if (left == 0) delete this;
    return left;
}

ShaderConstantHandle CShaderConstantTable::GetConstantByName(const char*) const
{
    return nullptr;
}

HRESULT CShaderConstantTable::SetFloat(CDirect3DDevice9*, ShaderConstantHandle constant, float)
{
    // Only the handle is checked, and GetConstantByName here only returns null, so this answers
    // D3DERR_INVALIDCALL.
    return constant ? D3D_OK : D3DERR_INVALIDCALL;
}

namespace
{
uint32_t g_VersionForTests = 0;

ShaderCompilerFunction& TestCompiler()
{
    static ShaderCompilerFunction compiler;
    return compiler;
}
} // namespace

void SetShaderCompilerForTests(ShaderCompilerFunction compiler)
{
    TestCompiler() = std::move(compiler);
}

HRESULT CompileShader(const char* source, uint32_t length, const char* entry, const char* profile,
                      CShaderBuffer** code, CShaderBuffer** errors, CShaderConstantTable** constants)
{
    // An installed test function takes over the whole call, out pointers included.
    if (TestCompiler()) return TestCompiler()(source, length, entry, profile, code, errors, constants);
    if (code) *code = nullptr;
    if (constants) *constants = nullptr;
    if (errors)
    {
        static const char kMessage[] = "no pixel shader compiler is available";
        *errors = new CShaderBuffer(std::vector<uint8_t>(kMessage, kMessage + sizeof(kMessage)));
    }
    return E_FAIL;
}

uint32_t GetSupportedPixelShaderVersion()
{
    return g_VersionForTests;
}

void SetPixelShaderVersionForTests(uint32_t version)
{
    g_VersionForTests = version;
}

} // namespace ko::platform
