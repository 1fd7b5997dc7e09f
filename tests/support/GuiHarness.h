// The GUI test bench: a renderer on the 1024 x 768 memory sink, the manual clock, textures made by the
// test and served by name, settings parsed from XML snippets, and a root widget that Frame() updates
// and draws and Deliver() feeds mouse events as the widget manager does (hit-test pass, then broadcast).
// GuiAppTest adds the real message path: an application on the shell over the headless window system
// (or a real one a test brings), with the GUI's widget manager and cursor manager, fed window messages
// and run frame by frame.
#pragma once

#include "core/app/Application.h"
#include "core/app/FrameLimiter.h"
#include "core/app/StandaloneApplicationWindows.h"
#include "core/files/GamePack.h"
#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "core/text/StringTable.h"
#include "gui/BaseWindow.h"
#include "gui/Cursor.h"
#include "gui/WidgetManager.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "sound/AudioManager.h"
#include "sound/Sound.h"
#include "sound/SoundsLoader.h"
#include "support/AudioCapture.h"
#include "support/GoldenImage.h"
#include "support/TempFolder.h"

#include "core/settings/Settings.h"
#include "core/time/TimeManager.h"
#include "graphics/images/PNGDecoder.h"
#include "support/RendererFixture.h"
#include "support/SourceTree.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextFixture.h"
#include "gui/StandardWidgets.h"
#include "gui/Widget.h"
#include "gui/WidgetFactory.h"
#include "gui/WidgetLoading.h"
#include "support/ManualClock.h"
#include "support/NamedTextures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ko::test
{

// A plain widget that records what reaches it and can answer input as handled.
class ProbeWidget : public gui::CWidget
{
public:
    explicit ProbeWidget(const char* id = "", uint32_t layer = LayerTop, int mask = 0)
        : CWidget(StringA88(id), layer, mask)
    {
    }

    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override
    {
        return Note("move", pos, broadcast) || CWidget::OnMouseMove(pos, modifiers, broadcast);
    }
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override
    {
        return Note("down", pos, broadcast) || CWidget::OnMouseDown(pos, button, modifiers, broadcast);
    }
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override
    {
        return Note("up", pos, broadcast) || CWidget::OnMouseUp(pos, button, modifiers, broadcast);
    }
    bool OnChar(char16_t ch, int modifiers, int keyData, bool broadcast) override
    {
        return Note("char", misc::IntVector(ch, 0), broadcast) ||
               CWidget::OnChar(ch, modifiers, keyData, broadcast);
    }
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override
    {
        return Note("keydown", misc::IntVector(key, 0), broadcast) ||
               CWidget::OnKeyDown(key, modifiers, keyData, broadcast);
    }
    void DoUpdate() override
    {
        ++updates;
        if (onUpdate) onUpdate(*this);
    }
    void DoDraw(graphics::CRenderer* renderer) override
    {
        ++draws;
        if (onDraw) onDraw(*this);
        CWidget::DoDraw(renderer);
    }

    // "move 3,4 b" for a broadcast move at (3, 4) in this widget's space.
    std::vector<std::string> events;
    bool handles = false;
    int updates = 0;
    int draws = 0;
    std::function<void(ProbeWidget&)> onUpdate;
    std::function<void(ProbeWidget&)> onDraw;
    std::function<void(ProbeWidget&, const std::string&)> onEvent;

private:
    bool Note(const char* what, const misc::IntVector& pos, bool broadcast)
    {
        std::string line = std::string(what) + " " + std::to_string(pos.x) + "," + std::to_string(pos.y) +
                           (broadcast ? " b" : "");
        events.push_back(line);
        if (onEvent) onEvent(*this, line);
        return handles;
    }
};

class GuiTest : public graphics::testing::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        Open(1024, 768);
        core::CFontManager::ResetForTests();
        core::CTextureManager::ResetForTests();
        core::CTextureManager::Instance(); // it installs itself as the owner; ours goes in front of it
        graphics::SetSurfaceOwner(&m_Textures);
        // Registrations persist, as static registrars' do; registering the standard types again keeps them.
        gui::RegisterStandardWidgets();
        gui::ResetGuiWarningsForTests();
        gui::CBaseWidget::ResetDebugRenderForTests();
        m_Root = new ProbeWidget("root");
        m_Root->SetSize(1024, 768);
        core::CTimeManager::Instance().Update();
    }

    void TearDown() override
    {
        m_Root.reset();
        gui::CBaseWidget::ResetDebugRenderForTests();
        graphics::SetSurfaceOwner(nullptr);
        core::CFontManager::ResetForTests();
        core::CTextureManager::ResetForTests();
        m_FontBlob.Release();
        m_FontFolder.reset();
        RendererTest::TearDown();
    }

    // A solid texture served under name.
    graphics::CTexture* Texture(const std::string& name, int width, int height, uint32_t argb)
    {
        graphics::CTexture* t =
            MakeTexture(width, height, std::vector<uint32_t>(size_t(width) * height, argb));
        m_Textures.Add(name, t);
        return t;
    }
    // A texture served under name whose pixel (x, y) is pixel(x, y).
    template <class F> graphics::CTexture* Texture(const std::string& name, int width, int height, F pixel)
    {
        std::vector<uint32_t> p(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p[size_t(y) * width + x] = pixel(x, y);
        graphics::CTexture* t = MakeTexture(width, height, p);
        m_Textures.Add(name, t);
        return t;
    }

    // The solid-cell font "blocks" of the text tests: letters advance 10 on cells 8 wide, the line is 16
    // high, '#' is a solid white cell.
    const graphics::CFont* Font()
    {
        using namespace graphics::testing;
        return LoadFont("gui_font", "blocks", BlocksAtlasPng(), TextBytes(BlocksFontXml()));
    }

    // The font id from its atlas picture and glyph file, written to a scratch working folder named folder
    // and loaded through the real declarations, textures and font manager; once loaded, it is kept.
    // images (id, PNG) are declared beside the atlas, for what looks textures up in the texture manager
    // itself (clip images, particles): the manager reads its declarations once.
    const graphics::CFont* LoadFont(const std::string& folder, const std::string& id,
                                    const test::Bytes& atlas, const test::Bytes& glyphs,
                                    const std::vector<std::pair<std::string, test::Bytes>>& images = {})
    {
        if (const graphics::CFont* loaded = core::CFontManager::Instance().GetItem(id.c_str())) return loaded;
        using namespace graphics::testing;
        m_FontFolder = std::make_unique<ScratchFolder>(folder);
        m_FontFolder->Write("fonts/" + id + ".png", atlas);
        m_FontFolder->Write("fonts/" + id + ".xml", glyphs);
        std::string surfaces = "<surface path=\"fonts/" + id + ".png\"/>";
        std::string declared = "<image id=\"" + id + "_tex\" path=\"fonts/" + id + ".png\"/>";
        for (const auto& [name, png] : images)
        {
            m_FontFolder->Write("images/" + name + ".png", png);
            surfaces += "<surface path=\"images/" + name + ".png\"/>";
            declared += "<image id=\"" + name + "\" path=\"images/" + name + ".png\"/>";
        }
        m_FontFolder->Write("properties/resources.xml",
                            TextBytes("<?xml version=\"1.0\"?><r><surfaces>" + surfaces +
                                      "</surfaces><group id=\"fonts\">" + declared + "</group></r>"));
        m_FontFolder->Write("properties/fonts.xml",
                            TextBytes("<?xml version=\"1.0\"?><fonts><font id=\"" + id + "\" image=\"" + id +
                                      "_tex\" file=\"fonts/" + id + ".xml\"/></fonts>"));
        core::CGamePack::ResetForTests();
        EXPECT_TRUE(m_FontBlob.Load());
        core::CTextureManager::Instance().CreateTextureInformation(m_FontBlob);
        core::CResourceDeclarations declarations;
        declarations.Load("properties/fonts.xml", nullptr);
        core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
        const graphics::CFont* font = core::CFontManager::Instance().GetItem(id.c_str());
        EXPECT_NE(font, nullptr);
        return font;
    }

    // Parses an XML snippet into a settings tree kept until the test ends; returns its first element.
    const core::CSettingsGroup& Xml(const std::string& text)
    {
        m_Trees.push_back(std::make_unique<core::CSettings>());
        const std::string document = "<?xml version=\"1.0\"?>" + text;
        EXPECT_TRUE(core::ParseSettingsXml(*m_Trees.back(), document.data(), document.size())) << text;
        return m_Trees.back()->GetFirstChild();
    }

    // Makes a widget of the element's type through the factory, loads it with the templates (an XML
    // snippet whose first element is the templates group) and adds it to the root.
    gui::CWidgetPtr Load(const std::string& element, const std::string& templates = "<GUITemplates/>")
    {
        const core::CSettingsGroup& e = Xml(element);
        const core::CSettingsGroup& t = Xml(templates);
        gui::CWidgetPtr w = gui::WidgetFactory::Instance().Create(e.GetId());
        if (!w) return w;
        w->Load(e, t);
        m_Root->AddWidget(w);
        return w;
    }

    // Moves the clock on, then one application frame: time, the tree's update, and its drawing.
    void Frame(double ms = 16)
    {
        Tick(ms);
        Draw();
    }
    void Tick(double ms = 16)
    {
        m_Clock.Advance(ms);
        core::CTimeManager::Instance().Update();
        m_Root->Update();
    }
    void Draw()
    {
        ASSERT_TRUE(m_Renderer->BeginScene());
        m_Root->Draw(m_Renderer.get());
        m_Renderer->EndScene();
    }

    // The middle of the first widget of that id under within, in within's space; else within's middle.
    static misc::IntVector MiddleOf(const gui::CBaseWidget& within, const char* id)
    {
        const gui::CWidgetPtr found = within.GetWidget(StringA88(id), true);
        if (!found) return misc::IntVector(int(within.GetSize().x / 2), int(within.GetSize().y / 2));
        const misc::FloatVector p = found->GetAbsPos(false) + found->GetSize() * 0.5f;
        return misc::IntVector(int(p.x), int(p.y));
    }
    // The same for a widget on its own (a window has no widget parent): its update and its drawing.
    void WidgetFrame(gui::CBaseWidget& widget, double ms = 16)
    {
        m_Clock.Advance(ms);
        core::CTimeManager::Instance().Update();
        widget.Update();
        ASSERT_TRUE(m_Renderer->BeginScene());
        widget.Draw(m_Renderer.get());
        m_Renderer->EndScene();
    }
    // Every kind of input to a widget on its own, each event's hit-test pass, then its broadcast pass, at
    // the point at() gives at the time (in the widget's space), as handlers may move things meanwhile.
    void WidgetInput(gui::CBaseWidget& widget, const std::function<misc::IntVector()>& at)
    {
        using B = gui::CBaseWidget;
        for (bool broadcast : {false, true}) widget.OnMouseMove(at(), 0, broadcast);
        for (bool broadcast : {false, true}) widget.OnMouseDown(at(), B::LeftButton, 0, broadcast);
        for (bool broadcast : {false, true}) widget.OnMouseUp(at(), B::LeftButton, 0, broadcast);
        for (bool broadcast : {false, true}) widget.OnDoubleClick(at(), 0, broadcast);
        for (bool broadcast : {false, true}) widget.OnMouseWheel(at(), 1, 0, broadcast);
        for (bool broadcast : {false, true})
        {
            widget.OnChar(u'a', 0, 0, broadcast);
            widget.OnKeyDown('A', 0, 0, broadcast);
            widget.OnKeyUp('A', 0, 0, broadcast);
        }
    }

    enum Mouse
    {
        Move,
        Down,
        Up,
        DoubleClick,
        Wheel
    };
    // One mouse event at a virtual-screen point: the hit-test pass, then the broadcast pass. Returns
    // whether each pass was handled.
    std::pair<bool, bool> Deliver(Mouse kind, int x, int y,
                                  gui::CBaseWidget::MouseButtons button = gui::CBaseWidget::LeftButton)
    {
        const misc::IntVector p(x, y);
        std::pair<bool, bool> r;
        for (bool broadcast : {false, true})
        {
            bool handled = false;
            switch (kind)
            {
            case Move:
                handled = m_Root->OnMouseMove(p, 0, broadcast);
                break;
            case Down:
                handled = m_Root->OnMouseDown(p, button, 0, broadcast);
                break;
            case Up:
                handled = m_Root->OnMouseUp(p, button, 0, broadcast);
                break;
            case DoubleClick:
                handled = m_Root->OnDoubleClick(p, 0, broadcast);
                break;
            case Wheel:
                handled = m_Root->OnMouseWheel(p, 1, 0, broadcast);
                break;
            }
            (broadcast ? r.second : r.first) = handled;
        }
        return r;
    }

    // The lit box of colour c within the frame: left, top, width and height in pixels (width 0: none).
    misc::IntRect LitBox(uint32_t c, int x0 = 0, int y0 = 0, int x1 = 1024, int y1 = 768) const
    {
        int l = x1, t = y1, r = x0 - 1, b = y0 - 1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Px(x, y) == c)
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        if (r < l) return misc::IntRect(0, 0, 0, 0);
        return misc::IntRect(l, t, r - l + 1, b - t + 1);
    }
    int CountPx(uint32_t c, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Px(x, y) == c;
        return n;
    }

    // The last frame's rectangle against tests/fixtures/gui/<name>.png, exactly; with KO_UPDATE_GOLDEN
    // set the file is written instead and the test skipped.
    void ExpectGolden(const std::string& name, int x0, int y0, int width, int height)
    {
        std::vector<uint32_t> crop;
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x) crop.push_back(Px(x, y));
        ko::test::ExpectGoldenCrop("gui/" + name + ".png", crop, width, height);
    }

    ManualClock m_Clock{1000};
    std::unique_ptr<ScratchFolder> m_FontFolder;
    core::CTexturesBlob m_FontBlob;
    NamedTextures m_Textures;
    boost::intrusive_ptr<ProbeWidget> m_Root;
    std::vector<std::unique_ptr<core::CSettings>> m_Trees;
};

// The application of the GUI tests: counts its frames and, past the cap, fails the test and quits, so
// a modal loop nobody ends stops instead of hanging the run.
class GuiTestApp : public core::CApplication
{
public:
    void OnUpdate() override
    {
        ++frames;
        if (onUpdate) onUpdate();
        if (frames == frameCap)
        {
            ADD_FAILURE() << "the frame cap of " << frameCap << " was reached";
            Stop();
        }
    }
    void OnClose() override { ++closes; }

    int frames = 0;
    int frameCap = 500;
    int closes = 0;
    std::function<void()> onUpdate;
};

class GuiAppTest : public GuiTest
{
protected:
    GuiAppTest() : m_Xdg("XDG_DATA_HOME", (m_Folder.Path() + "/data").c_str()) {}

    void SetUp() override
    {
        GuiTest::SetUp();
        ResetAppSingletons();
        gui::CCursor::ResetForTests();
        core::CAudioManager::ResetForTests();

        m_App = std::make_unique<GuiTestApp>();
        m_GfxRenderer = m_Renderer.get();
        m_GfxRenderer->SetViewportListener(
            [this](const misc::FloatRect& viewport, const misc::FloatVector& scale)
            { m_App->GetWidgetManager().SetViewport(viewport, scale); });
        m_App->SetRenderer(std::move(m_Renderer));
        m_App->SetWidgetManager(std::make_unique<gui::CWidgetManager>());
        core::AppServices services = m_App->GetServices();
        services.cursor = &gui::CCursor::Instance();
        services.widgets = &gui::CStandardWidgetRegistry::Instance();
        m_App->SetServices(services);

        std::unique_ptr<platform::CShellPlatform> platform = MakePlatform();
        platform->SetRuntimeFolder(m_Folder.Path());
        m_Loop = platform.get();
        m_Platform = dynamic_cast<platform::CHeadlessShellPlatform*>(platform.get());
        m_Shell = std::make_unique<core::CStandaloneApplicationWindows>(false, std::move(platform));
        m_App->SetSystemIntegration(m_Shell.get());
        ASSERT_TRUE(m_App->Init());
        m_App->ChangeScreenMode(false, true, 1024, 768);
        // The renderer tells the manager its mapping from now on; this tells it the first one.
        m_GfxRenderer->SetSourceResolution(1024, 768);
        // The window's outer frame is the platform's business; tests speak in client coordinates.
        if (m_Platform) m_Platform->ClearJournal();
    }

    // The window system under the shell: the headless one, unless a test drives a real one (the
    // message helpers below then have no platform to post to).
    virtual std::unique_ptr<platform::CShellPlatform> MakePlatform()
    {
        return std::make_unique<platform::CHeadlessShellPlatform>();
    }

    void TearDown() override
    {
        m_App.reset();
        m_Shell.reset();
        gui::CCursor::ResetForTests();
        // Before the time manager goes: the audio manager holds a timer group.
        core::CAudioManager::ResetForTests();
        ResetAppSingletons();
        GuiTest::TearDown();
    }

    // Declares short silent sounds under these names, as the game declares its sounds; with a tone, each
    // is frames of a sine of that pitch at half scale.
    void DeclareSounds(const std::vector<std::string>& names, double toneHz = 0, uint32_t frames = 441)
    {
        std::string xml = "<?xml version=\"1.0\"?>\n<sounds>\n";
        const std::vector<int16_t> pcm =
            toneHz > 0 ? SinePcm16(toneHz, 44100, frames) : std::vector<int16_t>(frames, int16_t(0));
        for (const std::string& name : names)
        {
            // A 16-bit mono WAV.
            std::string wav = "RIFF....WAVEfmt ";
            auto u32 = [&wav](uint32_t v)
            {
                for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 255);
            };
            auto u16 = [&wav](uint16_t v) { wav += char(v & 255), wav += char(v >> 8); };
            u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
            wav += "data";
            u32(uint32_t(pcm.size() * 2));
            for (int16_t sample : pcm) u16(uint16_t(sample));
            const uint32_t riff = uint32_t(wav.size() - 8);
            for (int i = 0; i < 4; ++i) wav[size_t(4 + i)] = char((riff >> (8 * i)) & 255);
            m_Folder.Write("sfx/" + name + ".wav", wav);
            xml += "<sound id=\"" + name + "\" file=\"sfx/" + name + ".wav\"/>\n";
        }
        m_Folder.Write("properties/sounds.xml", xml + "</sounds>\n");
        m_SoundNames = names;
        ScopedCurrentDir here(m_Folder.Path());
        core::CGamePack::ResetForTests();
        core::CSoundsLoader loader;
        ASSERT_TRUE(loader.Load());
        core::CAudioManager::Instance().SetAllOnDemand(false);
        core::CAudioManager::Instance().LoadSounds(loader);
        loader.Release();
        core::CGamePack::ResetForTests();
    }
    // The declared sounds started so far, in order (the harness's application never ends them).
    std::vector<std::string> SoundsPlayed()
    {
        std::vector<std::string> played;
        core::CAudioManager& audio = core::CAudioManager::Instance();
        for (uint32_t id = 1; id < 1000; ++id)
            if (const sound::CSound* instance = audio.FindInstance(id))
                for (const std::string& name : m_SoundNames)
                    if (instance->GetType() == audio.FindSoundType(name.c_str())) played.push_back(name);
        return played;
    }

    static void ResetAppSingletons()
    {
        core::CFrameLimiter::Instance().SetFps(0);
        replay::CPlayback::Instance().ResetForTests();
        replay::CRecord::Instance().ResetForTests();
        message::Supress(true);
    }

    gui::CWidgetManager& Manager() { return static_cast<gui::CWidgetManager&>(m_App->GetWidgetManager()); }
    graphics::CRenderer& Renderer() { return *m_GfxRenderer; }
    platform::HWND Window() const { return m_Shell->GetHWND(); }

    // Makes the window the main window; the next frame opens it.
    void Show(const gui::CBaseWindowPtr& window) { m_App->SetMainWindow(core::MainWindowPtr(window.get())); }

    // One pass of the shell's loop: the queued messages through the window procedure, then the
    // application's Tick and Render, with the clock moved on first.
    void Frame(double ms = 16)
    {
        m_Clock.Advance(ms);
        platform::MSG msg;
        while (m_Loop->PeekMessage(msg))
        {
            m_Loop->TranslateMessage(msg);
            m_Loop->DispatchMessage(msg);
        }
        m_App->Tick();
        m_App->Render();
    }
    void Frames(int n, double ms = 16)
    {
        for (int i = 0; i < n; ++i) Frame(ms);
    }

public:
    // Window messages at client points. Held modifier keys (SetKeyDown) go into the mouse word as the
    // system puts them there.
    static platform::LPARAM Point(int x, int y)
    {
        return platform::LPARAM((uint32_t(uint16_t(int16_t(y))) << 16) | uint16_t(int16_t(x)));
    }
    platform::WPARAM MouseWord(platform::WPARAM buttons = 0) const
    {
        platform::WPARAM w = buttons;
        if (m_Platform->GetAsyncKeyState(platform::VK_SHIFT) & 0x8000) w |= platform::MK_SHIFT;
        if (m_Platform->GetAsyncKeyState(platform::VK_CONTROL) & 0x8000) w |= platform::MK_CONTROL;
        return w;
    }
    void Post(platform::UINT message, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0)
    {
        m_Platform->InjectMessage(Window(), message, wParam, lParam);
    }
    void Move(int x, int y, platform::WPARAM buttons = 0)
    {
        Post(platform::WM_MOUSEMOVE, MouseWord(buttons), Point(x, y));
    }
    void Press(int x, int y, int button = 0)
    {
        static const platform::UINT down[3] = {platform::WM_LBUTTONDOWN, platform::WM_RBUTTONDOWN,
                                               platform::WM_MBUTTONDOWN};
        Post(down[button], MouseWord(), Point(x, y));
    }
    void Release(int x, int y, int button = 0)
    {
        static const platform::UINT up[3] = {platform::WM_LBUTTONUP, platform::WM_RBUTTONUP,
                                             platform::WM_MBUTTONUP};
        Post(up[button], MouseWord(), Point(x, y));
    }
    void Click(int x, int y, int button = 0)
    {
        Press(x, y, button);
        Release(x, y, button);
    }
    void DoubleClick(int x, int y) { Post(platform::WM_LBUTTONDBLCLK, MouseWord(), Point(x, y)); }
    void Drag(int x0, int y0, int x1, int y1)
    {
        Press(x0, y0);
        Move(x1, y1, platform::MK_LBUTTON);
        Release(x1, y1);
    }
    // The wheel's point is on the screen, its delta in the high word.
    void Wheel(int x, int y, int delta)
    {
        misc::IntVector p(x, y);
        m_Shell->ClientToScreen(p);
        Post(platform::WM_MOUSEWHEEL, (platform::WPARAM(uint16_t(int16_t(delta))) << 16) | MouseWord(),
             Point(p.x, p.y));
    }
    void Key(int virtualKey)
    {
        Post(platform::WM_KEYDOWN, platform::WPARAM(virtualKey), 1);
        Post(platform::WM_KEYUP, platform::WPARAM(virtualKey), 0xC0000001);
    }
    void Char(char16_t ch) { Post(platform::WM_CHAR, platform::WPARAM(ch), 1); }
    void SetKeyDown(int virtualKey, bool down) { m_Platform->SetKeyDown(virtualKey, down); }

protected:
    TempFolder m_Folder;
    ScopedEnv m_Xdg;
    // Sound goes nowhere, whatever the machine has.
    ScopedCaptureOutput m_AudioOutput{false};
    std::vector<std::string> m_SoundNames;
    std::unique_ptr<GuiTestApp> m_App;
    std::unique_ptr<core::CStandaloneApplicationWindows> m_Shell;
    platform::CShellPlatform* m_Loop = nullptr;             // the messages' source
    platform::CHeadlessShellPlatform* m_Platform = nullptr; // the same, when headless
    graphics::CRenderer* m_GfxRenderer = nullptr;
};

// Records "<action> <sender id>" ("null" for no sender) for every action its children report, and lets a
// test answer each one.
class ActionLog : public gui::CWidget
{
public:
    ActionLog() : CWidget(StringA88("log"), LayerTop, 0) {}
    void OnChildAction(const char* action, CWidget* sender) override
    {
        actions.push_back(std::string(action) + " " + (sender ? sender->GetId().c_str() : "null"));
        if (onAction) onAction(action);
    }
    std::vector<std::string> actions;
    std::function<void(const std::string&)> onAction;
};

// A main window on the real message path whose full-screen child, a Log, records the actions reported
// to it. The test's SetUp makes its textures, then opens the window.
template <class Log = ActionLog> class LoggedWindowTest : public GuiAppTest
{
protected:
    void OpenWindow()
    {
        window = new gui::CBaseWindow(StringA88("main"));
        window->SetSize(1024, 768);
        log = new Log();
        log->SetSize(1024, 768);
        window->AddWidget(log);
        Show(window);
        Frame();
    }
    void TearDown() override
    {
        log.reset();
        window.reset();
        GuiAppTest::TearDown();
    }

    boost::intrusive_ptr<gui::CBaseWindow> window;
    boost::intrusive_ptr<Log> log;
};

} // namespace ko::test
