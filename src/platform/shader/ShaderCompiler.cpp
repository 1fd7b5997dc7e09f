#include "platform/shader/ShaderCompiler.h"

#include <cstring>

namespace ko::platform
{

uint32_t CShaderBuffer::Release()
{
    uint32_t left = --m_Ref;
    if (left == 0) delete this;
    return left;
}

uint32_t CShaderConstantTable::Release()
{
    uint32_t left = --m_Ref;
    if (left == 0) delete this;
    return left;
}

namespace
{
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
    return 0;
}

} // namespace ko::platform
