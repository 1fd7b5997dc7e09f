// The one holder of the Direct3D object, the device, its capabilities and the back buffer; creates the
// device for a window and resets it after a mode change or a lost device.
#pragma once

#include "platform/d3d9/Direct3D9.h"
#include "platform/shader/ShaderCompiler.h"

namespace ko::graphics
{

// True when the result is a failure, after logging "%s failed, result: %x" on channel "graphics".
bool CheckD3DResult(platform::HRESULT result, const char* operation, int level);

class CD3DDevice
{
public:
    static CD3DDevice& Instance();
    // Tests only: destroys the instance (releasing everything) so the next Instance() starts afresh.
    static void DestroyInstanceForTests();

    ~CD3DDevice();

    platform::CDirect3D9* GetD3D() const { return m_D3D; }
    platform::CDirect3DDevice9* GetDevice() const { return m_Device; }
    const platform::DeviceCaps& GetCaps() const { return m_Caps; }
    platform::CDirect3DSurface9* GetBackBuffer() const { return m_BackBuffer; }

    bool CreateOrReset(platform::WindowHandle window, int width, int height, bool fullscreen);
    // Always releases the back buffer; without keepDevice also the device and then the Direct3D object.
    void Release(bool keepDevice);

    bool CompileShader(const char* source, uint32_t length, const char* entry, const char* profile,
                       platform::CShaderBuffer** code, platform::CShaderBuffer** errors,
                       platform::CShaderConstantTable** constants);

    CD3DDevice(const CD3DDevice&) = delete;
    CD3DDevice& operator=(const CD3DDevice&) = delete;

private:
    CD3DDevice();

    platform::CDirect3D9* m_D3D = nullptr;
    platform::CDirect3DDevice9* m_Device = nullptr;
    platform::DeviceCaps m_Caps;
    platform::CDirect3DSurface9* m_BackBuffer = nullptr;
};

} // namespace ko::graphics
