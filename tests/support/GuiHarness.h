// The GUI test bench: a renderer on the 1024 x 768 memory sink, the manual clock, textures made by the
// test and served by name, settings parsed from XML snippets, and a root widget that Frame() updates
// and draws and Deliver() feeds mouse events as the widget manager does (hit-test pass, then broadcast).
#pragma once

#include "core/settings/Settings.h"
#include "core/time/TimeManager.h"
#include "support/RendererFixture.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextFixture.h"
#include "gui/StandardWidgets.h"
#include "gui/Widget.h"
#include "gui/WidgetFactory.h"
#include "gui/WidgetLoading.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ko::test
{

// Serves the test's textures by name to images made by name; the declared ones (the font's atlas) and
// their loading stay with the texture manager.
class GuiTextures : public graphics::ISurfaceOwner
{
public:
    void LoadSurface(graphics::CSurface& surface) override
    {
        core::CTextureManager::Instance().LoadSurface(surface);
    }
    void AddUsedMemory(uint32_t) override {}
    void SubUsedMemory(uint32_t) override {}
    void ReleaseRenderTargets() override { core::CTextureManager::Instance().ReleaseRenderTargets(); }
    void ReleaseAllTextures() override { core::CTextureManager::Instance().ReleaseAllTextures(); }
    graphics::CTexture* GetItem(const char* name) override
    {
        auto it = m_Named.find(name);
        return it == m_Named.end() ? core::CTextureManager::Instance().GetItem(name) : it->second;
    }
    void Add(const std::string& name, graphics::CTexture* texture) { m_Named[name] = texture; }

private:
    std::map<std::string, graphics::CTexture*> m_Named;
};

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

    // The solid-cell font "blocks" of the text tests, written to a scratch working folder and loaded
    // through the real declarations, textures and font manager: letters advance 10 on cells 8 wide, the
    // line is 16 high, '#' is a solid white cell.
    const graphics::CFont* Font()
    {
        if (const graphics::CFont* loaded = core::CFontManager::Instance().GetItem("blocks")) return loaded;
        using namespace graphics::testing;
        m_FontFolder = std::make_unique<ScratchFolder>("gui_font");
        m_FontFolder->Write("fonts/blocks.png", BlocksAtlasPng());
        m_FontFolder->Write("fonts/blocks.xml", TextBytes(BlocksFontXml()));
        m_FontFolder->Write(
            "properties/resources.xml",
            TextBytes("<?xml version=\"1.0\"?><r><surfaces><surface path=\"fonts/blocks.png\"/>"
                      "</surfaces><group id=\"fonts\"><image id=\"blocks_tex\" "
                      "path=\"fonts/blocks.png\"/></group></r>"));
        m_FontFolder->Write(
            "properties/fonts.xml",
            TextBytes("<?xml version=\"1.0\"?><fonts><font id=\"blocks\" image=\"blocks_tex\" "
                      "file=\"fonts/blocks.xml\"/></fonts>"));
        core::CGamePack::ResetForTests();
        EXPECT_TRUE(m_FontBlob.Load());
        core::CTextureManager::Instance().CreateTextureInformation(m_FontBlob);
        core::CResourceDeclarations declarations;
        declarations.Load("properties/fonts.xml", nullptr);
        core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
        const graphics::CFont* font = core::CFontManager::Instance().GetItem("blocks");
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

    ManualClock m_Clock{1000};
    std::unique_ptr<ScratchFolder> m_FontFolder;
    core::CTexturesBlob m_FontBlob;
    GuiTextures m_Textures;
    boost::intrusive_ptr<ProbeWidget> m_Root;
    std::vector<std::unique_ptr<core::CSettings>> m_Trees;
};

} // namespace ko::test
