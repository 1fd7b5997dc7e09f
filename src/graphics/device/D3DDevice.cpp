/*
 * Keeps one lazily built CD3DDevice in a function-local holder, and through it the Direct3D 9
 * object, the device and a reference to the back buffer. CreateOrReset makes the Direct3D object
 * when needed, creates the device on the first call or resets it on later ones, reads the
 * capabilities and takes the back buffer again. Release gives these up in the opposite order.
 * Failing device calls are logged by CheckD3DResult, which also tells the caller whether to stop.
 */
#include "graphics/device/D3DDevice.h"

#include "core/log/Log.h"

#include <memory>

namespace ko::graphics
{

using namespace platform;

bool CheckD3DResult(HRESULT result, const char* operation, int level)
{
    // A negative HRESULT is a failure; zero and positive codes, S_FALSE among them, return false
    // without logging.
    if (result >= 0) return false;
    CLog::Instance().Print("graphics", level, "%s failed, result: %x", operation,
                           static_cast<unsigned>(result));
    return true;
}

namespace
{
std::unique_ptr<CD3DDevice>& Holder()
{
    static std::unique_ptr<CD3DDevice> holder;
    return holder;
}
} // namespace

CD3DDevice& CD3DDevice::Instance()
{
    std::unique_ptr<CD3DDevice>& holder = Holder();
    // Built on the first call; after DestroyInstanceForTests the next call builds a fresh one.
    if (!holder) holder.reset(new CD3DDevice());
    return *holder;
}

void CD3DDevice::DestroyInstanceForTests()
{
    Holder().reset();
}

CD3DDevice::CD3DDevice() : m_D3D(Direct3DCreate9(D3D_SDK_VERSION)) {}

CD3DDevice::~CD3DDevice()
{
    Release(false);
}

bool CD3DDevice::CreateOrReset(WindowHandle window, int width, int height, bool fullscreen)
{
    // The object is null after Release(false) or a failed creation in the constructor, so it is
    // made again here.
    if (!m_D3D) m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_D3D) return false;

    PresentParameters pp;
    // Zero sizes in windowed mode let Direct3D take the size from the window's client area.
    pp.BackBufferWidth = fullscreen ? uint32_t(width) : 0;
    pp.BackBufferHeight = fullscreen ? uint32_t(height) : 0;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = 0;
    pp.MultiSampleQuality = 0;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = nullptr;
    pp.Windowed = fullscreen ? 0 : 1;
    pp.EnableAutoDepthStencil = 0;
    pp.AutoDepthStencilFormat = 0;
    pp.Flags = 0;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    if (!m_Device)
    {
        HRESULT hr = m_D3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_Device);
        if (CheckD3DResult(hr, "Create D3D device", LogError))
        {
            // Drop whatever the failed call may have written.
            m_Device = nullptr;
            return false;
        }
    }
    else if (CheckD3DResult(m_Device->Reset(&pp), "Reset D3D device", LogError))
        return false;

    if (CheckD3DResult(m_D3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &m_Caps),
                       "Get device capabilities", LogError))
        return false;

    // A reference still held would be overwritten and leak.
    if (m_BackBuffer)
    {
        m_BackBuffer->Release();
        m_BackBuffer = nullptr;
    }
    // GetRenderTarget adds a reference, which Release gives back.
    m_Device->GetRenderTarget(0, &m_BackBuffer);
    return true;
}

void CD3DDevice::Release(bool keepDevice)
{
    if (m_BackBuffer)
    {
        m_BackBuffer->Release();
        m_BackBuffer = nullptr;
    }
    if (keepDevice) return;
    if (m_Device)
    {
        m_Device->Release();
        m_Device = nullptr;
    }
    if (m_D3D)
    {
        m_D3D->Release();
        m_D3D = nullptr;
    }
}

bool CD3DDevice::CompileShader(const char* source, uint32_t length, const char* entry, const char* profile,
                               CShaderBuffer** code, CShaderBuffer** errors, CShaderConstantTable** constants)
{
    return platform::CompileShader(source, length, entry, profile, code, errors, constants) >= 0;
}

} // namespace ko::graphics
