// The application of the Lua API benchmarks: the framework's managers installed as the game installs
// them, a renderer on the 1024 x 768 memory sink, and the state "main" with the framework's API bound.
// Its per-machine data folder (the log) is a scratch folder, removed when the bench ends.
#pragma once

#include "core/app/Application.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/render/Renderer.h"
#include "graphics/render/SinkRenderWindow.h"
#include "graphics/resources/TextureManager.h"
#include "gui/Cursor.h"
#include "gui/StandardWidgets.h"
#include "gui/WidgetManager.h"
#include "lua/host/Lua.h"
#include "luaapi/FrameworkLuaApi.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "sound/AudioManager.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace ko::bench
{

// Copying is deleted because the destructor removes the scratch folder, unregisters the sink and
// destroys the device instance, and each copy would repeat those steps.
class BenchApp
{
public:
    BenchApp()
    {
        // mkdtemp fills in the trailing XXXXXX in place; if it fails, m_Folder stays empty and the
        // destructor skips the removal.
        char pattern[] = "/tmp/ko_bench_app_XXXXXX";
        if (const char* made = mkdtemp(pattern)) m_Folder = made;
        setenv("XDG_DATA_HOME", m_Folder.c_str(), 1);
        // The sink is registered before any renderer is made. The destructor unregisters it only
        // after the application and the device instance are gone.
        platform::RegisterPresentSink(&m_Sink, &m_Sink);

        m_App = std::make_unique<core::CApplication>();
        core::AppServices services = m_App->GetServices();
        services.textures = &core::CTextureManager::Instance();
        services.audio = &core::CAudioManager::Instance();
        services.widgets = &gui::CStandardWidgetRegistry::Instance();
        services.cursor = &gui::CCursor::Instance();
        m_App->SetServices(services);
        m_App->SetWidgetManager(std::make_unique<gui::CWidgetManager>());
        // The raw pointer is taken before ownership moves into the application, so Renderer() is
        // valid only while m_App lives.
        auto renderer = std::make_unique<graphics::CRenderer>();
        renderer->SetWindow(&m_Window);
        renderer->SetSourceResolution(1024, 768);
        renderer->InitWindow(false, true, 1024, 768);
        m_Renderer = renderer.get();
        m_App->SetRenderer(std::move(renderer));

        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("main", false);
        lua::BindKO(*m_Lua);
    }
    ~BenchApp()
    {
        // Teardown runs in reverse of construction: the Lua state, then the application, then the
        // test device instance, then the sink, and the scratch folder last.
        m_Lua.reset();
        m_App.reset();
        graphics::CD3DDevice::DestroyInstanceForTests();
        platform::UnregisterPresentSink(&m_Sink);
        // remove_all with an error_code does not throw, so a failed removal cannot escape the
        // destructor.
        std::error_code ignored;
        if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
    }
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;

    lua::CLua& Lua() { return *m_Lua; }
    lua_State* State() { return m_Lua->GetState(); }
    graphics::CRenderer& Renderer() { return *m_Renderer; }

private:
    std::string m_Folder;
    // Members are built in declaration order, so m_Sink is constructed before m_Window takes a
    // reference to it; swapping the two lines would hand the window an unbuilt sink.
    platform::CMemoryPresentSink m_Sink{1024, 768};
    graphics::CSinkRenderWindow m_Window{m_Sink};
    std::unique_ptr<core::CApplication> m_App;
    // Non-owning: m_App owns the renderer.
    graphics::CRenderer* m_Renderer = nullptr;
    std::unique_ptr<lua::CLua> m_Lua;
};

} // namespace ko::bench
