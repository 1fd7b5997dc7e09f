// Drives the bundled demo game headless: a copy of it in the test's folder, its loading window and menu,
// clicks and keys through the shell's window messages on the manual clock, probes of the drawn frame.
#pragma once

#include "game/App.h"
#include "game/EntryPoint.h"
#include "game/LoadWindow.h"
#include "game/profiles/ProfileManager.h"
#include "game/sound/BackgroundSounds.h"
#include "core/app/StandaloneApplicationWindows.h"
#include "core/log/Log.h"
#include "core/replay/Record.h"
#include "graphics/images/PNGDecoder.h"
#include "gui/Window.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ListWidget.h"
#include "lua/host/Lua.h"
#include "lua/LuaTestSupport.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "quest/model/Scene.h"
#include "quest/widgets/SceneWidget.h"
#include "graphics/ImageWriters.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/SourceTree.h"
#include "support/TempFolder.h"
#include "videogen/Intro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ko::test
{

using namespace ko::platform;

// The loading window of the game's data, made the main window as the game's run makes it; its first
// update ends the splash (the demo has no logos) and runs the load step.
inline boost::intrusive_ptr<game::CLoadWindow> OpenLoadingWindow(game::CApp& app)
{
    boost::intrusive_ptr<game::CLoadWindow> window(
        new game::CLoadWindow(app.GetState() != game::CApp::StateNormal));
    window->Load(*game::FindLoadingWindow(app.GetSettings()),
                 app.GetSettings().GetChild(StringA88("GUITemplates")));
    app.SetMainWindow(core::MainWindowPtr(window.get()));
    app.Tick();
    return window;
}

// The demo's loading window run through its logos and story clip until the scripts' "Run" opened the
// menu (with the profiles dialog over it at a first run), whose opening effects have then ended.
inline boost::intrusive_ptr<gui::CWindow> OpenMenuWindow(game::CApp& app, ko::test::ManualClock& clock)
{
    const boost::intrusive_ptr<game::CLoadWindow> loading = OpenLoadingWindow(app);
    for (int i = 0; i < 100 && app.GetMainWindow().get() == loading.get(); ++i)
    {
        clock.Advance(400);
        app.Tick();
    }
    boost::intrusive_ptr<gui::CWindow> menu(dynamic_cast<gui::CWindow*>(app.GetMainWindow().get()));
    for (int i = 0; i < 3; ++i)
    {
        clock.Advance(200);
        app.Tick();
    }
    return menu;
}

// The dialog open over the window, if it is a window of the definitions.
inline gui::CWindow* ChildDialog(const gui::CWindow& window)
{
    return dynamic_cast<gui::CWindow*>(window.GetChildWindow().get());
}

// A present sink registered with the application's window while it lives, so a test that stops early
// leaves no sink behind in the window system.
class ScopedPresentSink
{
public:
    ScopedPresentSink() : m_Sink(1024, 768) {}
    ~ScopedPresentSink()
    {
        if (m_Window) UnregisterPresentSink(m_Window);
    }
    // After the application's Init. A windowed device takes its size from the sink, so the device is made
    // now by a first (empty) frame, as a real window has it from the start: surfaces made before any probe
    // draws (a video's) need it.
    void Register()
    {
        m_Window = core::CStandaloneApplicationWindows::Instance()->GetHWND();
        RegisterPresentSink(m_Window, &m_Sink);
        if (core::CApplication* app = core::CApplication::Instance()) app->Render();
    }
    CMemoryPresentSink& operator*() { return m_Sink; }
    CMemoryPresentSink* operator->() { return &m_Sink; }

private:
    CMemoryPresentSink m_Sink;
    HWND m_Window = nullptr;
};

// The bundled demo, copied into the test's folder with game.xml's debug level replaced.
inline void CopyDemo(const std::string& folder, const char* debug)
{
    // This file is <source>/tests/game/AppTest.cpp.
    const std::filesystem::path demo = ko::test::DemoFolder();
    std::filesystem::copy(demo, folder, std::filesystem::copy_options::recursive);
    const std::filesystem::path xml = std::filesystem::path(folder) / "game.xml";
    std::ifstream in(xml);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t level = text.find("debug=\"");
    ASSERT_NE(level, std::string::npos);
    text.replace(level + 7, 1, debug);
    std::ofstream(xml) << text;
}

// The last frame's rectangle against tests/fixtures/game/<name>.png, exactly; with KO_UPDATE_GOLDEN set
// the file is written instead.
inline void ExpectGoldenProbe(const std::vector<uint32_t>& frame, const std::string& name, int x0, int y0,
                              int w, int h)
{
    const std::filesystem::path golden = ko::test::FixturesFolder() / "game" / (name + ".png");
    std::vector<uint32_t> probe;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) probe.push_back(frame[size_t(y) * 1024 + x] | 0xFF000000u);
    if (std::getenv("KO_UPDATE_GOLDEN"))
    {
        ko::test::PngImage image;
        image.width = w;
        image.height = h;
        image.colorType = PNG_COLOR_TYPE_RGB;
        for (uint32_t p : probe)
            image.samples.insert(image.samples.end(),
                                 {uint16_t((p >> 16) & 255), uint16_t((p >> 8) & 255), uint16_t(p & 255)});
        std::filesystem::create_directories(golden.parent_path());
        const ko::test::Bytes png = ko::test::EncodePNG(image);
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        return;
    }
    const std::string stored = ko::test::ReadWholeFile(golden.string());
    ASSERT_FALSE(stored.empty()) << "missing " << golden;
    misc::imagelib::CPNGDecoder decoder;
    misc::imagelib::ImageBuffer image;
    ASSERT_TRUE(decoder.Decode(stored.data(), uint32_t(stored.size()), image));
    ASSERT_EQ(image.width * image.height, uint32_t(probe.size()));
    int wrong = 0;
    for (size_t i = 0; i < probe.size(); ++i) wrong += (image.pixels[i] | 0xFF000000u) != probe[i];
    EXPECT_EQ(wrong, 0) << name;
}

// A mouse event of a replay at a point of the loading window.
inline replay::EventRecord MouseEvent(int32_t time, uint8_t kind, const misc::FloatVector& at)
{
    return replay::EventRecord{time, kind, 0, 0,
                               uint32_t(uint16_t(int16_t(at.x))) | (uint32_t(uint16_t(int16_t(at.y))) << 16)};
}

// Frames of 20 ms, each after the shell's messages went through the window procedure.
inline void PlayFrames(game::CApp& app, ko::test::ManualClock& clock, CShellPlatform& shell, int n)
{
    for (int i = 0; i < n; ++i)
    {
        clock.Advance(20);
        platform::MSG msg;
        while (shell.PeekMessage(msg))
        {
            shell.TranslateMessage(msg);
            shell.DispatchMessage(msg);
        }
        app.Tick();
    }
}

// The demo played through by window messages: the shell's messages go through the window procedure, then
// a frame of 20 ms.
class DemoPlayer
{
public:
    // platform: the fixture's pointer to the headless shell, which the game's Init fills.
    DemoPlayer(game::CApp& app, ko::test::ManualClock& clock, CHeadlessShellPlatform* const& platform)
        : m_App(app), m_Clock(clock), m_Platform(platform)
    {
    }
    void Frames(int n) { PlayFrames(m_App, m_Clock, *m_Platform, n); }
    void Click(const misc::FloatVector& at, int after = 25)
    {
        const LPARAM point = LPARAM((uint32_t(uint16_t(int16_t(at.y))) << 16) | uint16_t(int16_t(at.x)));
        Post(WM_MOUSEMOVE, 0, point);
        Frames(2);
        Post(WM_LBUTTONDOWN, 0, point);
        Frames(1);
        Post(WM_LBUTTONUP, 0, point);
        // By default the dialogs' and windows' opening effects end.
        Frames(after);
    }
    // As the system reports one: a press and a release, then a double click and a release.
    void DoubleClick(const misc::FloatVector& at, int after = 25)
    {
        const LPARAM point = LPARAM((uint32_t(uint16_t(int16_t(at.y))) << 16) | uint16_t(int16_t(at.x)));
        Post(WM_MOUSEMOVE, 0, point);
        Frames(2);
        Post(WM_LBUTTONDOWN, 0, point);
        Post(WM_LBUTTONUP, 0, point);
        Frames(1);
        Post(WM_LBUTTONDBLCLK, 0, point);
        Post(WM_LBUTTONUP, 0, point);
        Frames(after);
    }
    void Move(const misc::FloatVector& at)
    {
        Post(WM_MOUSEMOVE, 0, LPARAM((uint32_t(uint16_t(int16_t(at.y))) << 16) | uint16_t(int16_t(at.x))));
        Frames(2);
    }
    void Key(WPARAM key)
    {
        Post(WM_KEYDOWN, key, 1);
        Post(WM_KEYUP, key, 1);
        Frames(2);
    }
    void Type(const std::u16string& text)
    {
        for (char16_t c : text) Post(WM_CHAR, WPARAM(c), 1);
        Frames(2);
    }
    gui::CWindow* Main() const { return dynamic_cast<gui::CWindow*>(m_App.GetMainWindow().get()); }

private:
    void Post(UINT message, WPARAM wParam, LPARAM lParam)
    {
        m_Platform->InjectMessage(core::CStandaloneApplicationWindows::Instance()->GetHWND(), message, wParam,
                                  lParam);
    }
    game::CApp& m_App;
    ko::test::ManualClock& m_Clock;
    CHeadlessShellPlatform* const& m_Platform;
};

// The demo started as a player starts it: the game made on the headless shell, its window's sink
// registered, its loading window run until the menu is open.
struct DemoRun
{
    DemoRun(ManualClock& clock, CHeadlessShellPlatform* const& platform) : player(app, clock, platform) {}
    // platform: as the player's, filled by Init.
    void Start(ManualClock& clock, CHeadlessShellPlatform* const& platform)
    {
        ASSERT_TRUE(app.Init());
        ASSERT_NE(platform, nullptr);
        sink.Register();
        menu = OpenMenuWindow(app, clock);
        ASSERT_NE(menu, nullptr);
    }

    ScopedPresentSink sink;
    game::CApp app;
    DemoPlayer player;
    boost::intrusive_ptr<gui::CWindow> menu;
};

inline std::string EvalIn(const char* state, const std::string& expression)
{
    ko::lua::CLua* lua = ko::lua::CLua::GetLua(state);
    return lua ? ko::lua::test::Eval(*lua, expression) : std::string("no state ") + state;
}

// What the level said last; "nil" when it said nothing.
inline std::string Said()
{
    return EvalIn("qe_level", "tostring(quest.said and quest.said.text)");
}

inline bool IsShown(gui::CWindow& window, const char* id)
{
    const auto held = window.GetWidget(StringA88(id));
    return held && (held->GetFlags() & gui::CBaseWidget::FlagHidden) == 0;
}

inline const misc::FloatVector kMenuPlay(432 + 80, 220 + 24);
inline const misc::FloatVector kMenuLevels(432 + 80, 290 + 24), kMenuOptions(432 + 80, 360 + 24),
    kMenuProfiles(432 + 80, 500 + 24);
inline const misc::FloatVector kIntroSkip(512, 384);
inline const misc::FloatVector kHint(8 + 80, 666 + 24), kGameMenu(856 + 80, 666 + 24);
inline const misc::FloatVector kCandle(205, 318), kKey(90, 590), kChest(520, 560);
// A point of the attic's wall where nothing takes a click.
inline const misc::FloatVector kNothing(470, 200);

// The drawer's lock over the game window: its dials' arrows, the middle of its dials (from 0), its buttons.
inline const misc::FloatVector kLockAt(60 + 70, 120 + 96);
inline misc::FloatVector DialArrow(int dial, bool up)
{
    return kLockAt + misc::FloatVector(36 + 120 * float(dial) + 24, up ? 24 : 160 + 24);
}
inline misc::FloatVector DialMiddle(int dial)
{
    return kLockAt + misc::FloatVector(12 + 120 * float(dial) + 48, 56 + 48);
}
inline const misc::FloatVector kLockOpen(60 + 60 + 80, 120 + 390 + 24);

// The middle of the objects box's n-th cell (from 1), where the box draws an item.
inline misc::FloatVector BoxCell(int n)
{
    return misc::FloatVector(176 + 1 + 96 * (n - 1) + 48, 652 + 52);
}

// The pixels of a rectangle of a 1024-wide frame, from its middle and half sizes.
inline std::vector<uint32_t> Patch(const std::vector<uint32_t>& frame, const misc::FloatVector& at, int halfW,
                                   int halfH)
{
    std::vector<uint32_t> patch;
    for (int y = int(at.y) - halfH; y < int(at.y) + halfH; ++y)
        for (int x = int(at.x) - halfW; x < int(at.x) + halfW; ++x)
            patch.push_back(frame[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu);
    return patch;
}

// A pixel of a 1024-wide frame, without its alpha.
inline uint32_t PixelAt(const std::vector<uint32_t>& frame, int x, int y)
{
    return frame[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu;
}

// The sum of a pixel's three channels.
inline int Brightness(uint32_t p)
{
    return int(p & 255) + int((p >> 8) & 255) + int((p >> 16) & 255);
}

// How many pixels of the square of the given half side around a point are clearly brighter in the later
// frame.
inline int BrighterAround(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                          const misc::FloatVector& at, int half)
{
    const std::vector<uint32_t> a = Patch(before, at, half, half), b = Patch(after, at, half, half);
    int brighter = 0;
    for (size_t i = 0; i < a.size(); ++i) brighter += Brightness(b[i]) > Brightness(a[i]) + 30;
    return brighter;
}

// From the menu of a first run: a profile "Tester" is made by Create, which makes it current and closes
// the dialog.
inline void MakeTesterProfile(DemoPlayer& player, gui::CWindow& menu)
{
    const misc::FloatVector profilesAt(232, 134);
    ASSERT_NE(ChildDialog(menu), nullptr);
    player.Click(profilesAt + misc::FloatVector(40 + 150, 286 + 24));
    player.Type(u"Tester");
    player.Click(profilesAt + misc::FloatVector(360 + 80, 286 + 24));
    game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetName(), u"Tester");
    EXPECT_EQ(ChildDialog(menu), nullptr);
    EXPECT_TRUE(IsShown(menu, "play"));
    EXPECT_FALSE(IsShown(menu, "continue"));
}

// From the menu of a first run: a profile "Tester" is made and selected, Play starts "attic".
inline void PlayAtticFromANewProfile(DemoPlayer& player, gui::CWindow& menu)
{
    ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, menu));
    game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
    player.Click(kMenuPlay);
    // A new game opens with the intro; a click skips it.
    ASSERT_NE(player.Main(), nullptr);
    ASSERT_EQ(std::string(player.Main()->GetId().c_str()), "interlude");
    player.Click(kIntroSkip);
    ASSERT_NE(player.Main(), nullptr);
    ASSERT_EQ(std::string(player.Main()->GetId().c_str()), "game");
    EXPECT_TRUE(profile->IsComicsStepAvailable("intro"));
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    EXPECT_EQ(EvalIn("qe_level", "quest.total"), "7");
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "0");
}

// After a level's last find: its closing moment, until the word on what follows opens over it (at most
// three seconds).
inline void AwaitLevelsWord(DemoPlayer& player)
{
    for (int i = 0; i < 150 && player.Main() && !ChildDialog(*player.Main()); ++i) player.Frames(1);
}

// The word between two levels, over the game window of the level just done (it comes after the level's
// closing moment): Continue closes it and starts the next level.
inline void LeaveLevelDone(DemoPlayer& player)
{
    ASSERT_NE(player.Main(), nullptr);
    AwaitLevelsWord(player);
    gui::CWindow* done = ChildDialog(*player.Main());
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(std::string(done->GetId().c_str()), "level_done");
    player.Frames(25); // its opening effect
    const auto next = done->GetWidget(StringA88("next"));
    ASSERT_NE(next, nullptr);
    const gui::CWindow* before = player.Main();
    player.Click(done->GetOffset() + next->GetOffset() + next->GetSize() * 0.5f);
    ASSERT_NE(player.Main(), nullptr);
    EXPECT_NE(player.Main(), before);
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
}

// From the menu of a first run: a new player's attic ended by the scripts' word that it is done, and its
// Continue: "study" starts.
inline void PlayStudyFromANewProfile(DemoPlayer& player, gui::CWindow& menu)
{
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, menu));
    EvalIn("main", "OnLevelDone('attic')");
    player.Frames(2);
    ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
    ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
}

// In "attic" after the candle: the four objects left in plain sight and the key, the key from the box onto
// the cursor and onto the chest, and the ring it shows, the last find: "study" starts.
inline void FindTheRestOfTheAttic(DemoPlayer& player, game::CApp& app)
{
    // A frame drawn makes the scene's textures, whose pixels the clicks are tested against.
    app.Render();
    for (const misc::FloatVector& at :
         {misc::FloatVector(330, 590), misc::FloatVector(780, 250), misc::FloatVector(930, 530),
          misc::FloatVector(750, 392), misc::FloatVector(90, 590)})
    {
        player.Click(at);
    }
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "6");
    player.Click(misc::FloatVector(176 + 5 * 96 + 48, 652 + 52)); // the key, in the box's sixth cell
    EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsCarrying('key'))"), "true");
    player.Click(misc::FloatVector(520, 560)); // the chest opens and shows the ring
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "5");
    app.Render();
    player.Click(misc::FloatVector(560, 532)); // the ring's band
    ASSERT_NE(player.Main(), nullptr);
    EXPECT_EQ(std::string(player.Main()->GetId().c_str()), "game");
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");
}

// ---- probes of the game's state, screen and files --------------------------------------------------

// The scene of the level in the game window.
inline qe::CScene* SceneOf(DemoPlayer& player)
{
    auto* widget = dynamic_cast<qe::CSceneWidget*>(player.Main()->GetWidget(StringA88("scene")).get());
    return widget ? widget->GetScene() : nullptr;
}

inline qe::CBaseSceneObject* ObjectOf(qe::CScene& scene, const char* id)
{
    for (const qe::CBaseSceneObjectPtrT& object : scene.GetChildList())
        if (object->GetId() == StringA88(id)) return object.get();
    return nullptr;
}

inline std::string MainId(DemoPlayer& player)
{
    return player.Main() ? std::string(player.Main()->GetId().c_str()) : std::string();
}

// The middle of a widget of a dialog, or a point at a fraction of its width, on the screen.
inline misc::FloatVector PointOf(gui::CWindow& dialog, const char* id, float across = 0.5f)
{
    const auto widget = dialog.GetWidget(StringA88(id));
    if (!widget) return misc::FloatVector(-1, -1);
    return dialog.GetOffset() + widget->GetOffset() +
           misc::FloatVector(widget->GetSize().x * across, widget->GetSize().y / 2);
}

template <class T> T* WidgetOf(gui::CWindow& dialog, const char* id)
{
    return dynamic_cast<T*>(dialog.GetWidget(StringA88(id)).get());
}

// The id of the dialog open over the window; empty when there is none.
inline std::string DialogId(gui::CWindow& window)
{
    gui::CWindow* dialog = ChildDialog(window);
    return dialog ? dialog->GetId().c_str() : "";
}

// The text of a label of the window, at any depth.
inline std::string LabelText(gui::CWindow& window, const char* id)
{
    auto* label = dynamic_cast<gui::CLabelWidget*>(window.GetWidget(StringA88(id), true).get());
    EXPECT_NE(label, nullptr) << id;
    return label ? WideToUtf8(label->GetText()) : "";
}

// A file of the demo's saves folder (under the test's data folder), empty when there is none.
inline std::string SavedFile(const ko::test::TempFolder& folder, const char* name)
{
    return ReadWholeFile(folder.Path() + "/data/Lantern Hill Games/Attic of Whispers/saves/" + name);
}

// The number an option of "options.xml" holds; -1 when it is absent.
inline float SavedOption(const std::string& xml, const std::string& id)
{
    const std::string key = "<option id=\"" + id + "\" value=\"";
    const size_t at = xml.find(key);
    return at == std::string::npos ? -1.0f : std::stof(xml.substr(at + key.size()));
}

// The intro clip's frame number as drawn, from its first 120 pictures, while the lantern goes up the path
// at an even pace: the picture whose lantern lies nearest the middle of the brightest spot around the
// path. The 640 x 360 picture is scaled to the screen's width between black bars.
inline int IntroFrameOnScreen(const std::vector<uint32_t>& frame)
{
    static const videogen::IntroScene scene(640, 360, 200, 25.0);
    const float scale = 1024.0f / 640.0f;
    auto red = [&](int x, int y) { return int((frame[size_t(y) * 1024 + size_t(x)] >> 16) & 255); };
    // The brightest point on the path.
    int peak = -1, px = 0, py = 0;
    for (int f = 0; f < 120; ++f)
    {
        const videogen::IntroScene::Point at = scene.LanternAt(f);
        const int x = int(at.x * scale), y = 96 + int(at.y * scale);
        for (int dy = -3; dy <= 3; ++dy)
            if (red(x, y + dy) > peak) peak = red(x, y + dy), px = x, py = y + dy;
    }
    // The middle of the spot around it, across.
    double sum = 0, weight = 0;
    for (int y = py - 12; y <= py + 12; ++y)
        for (int x = std::max(px - 24, 0); x <= std::min(px + 24, 1023); ++x)
            if (red(x, y) * 10 >= peak * 7) sum += double(x) * red(x, y), weight += red(x, y);
    const double middle = sum / weight;
    int best = 0;
    for (int f = 1; f < 120; ++f)
        if (std::fabs(scene.LanternAt(f).x * scale - middle) <
            std::fabs(scene.LanternAt(best).x * scale - middle))
            best = f;
    return best;
}

// The rectangle (left, top, right, bottom) that a list draws its row in, on the screen: the row's label
// from the list's left inset across to its right one.
inline std::array<int, 4> ListRow(const gui::CListWidget& list, unsigned line)
{
    const gui::CLabelWidget* label = list.GetLineLabel(line);
    if (!label) return {0, 0, 0, 0};
    const misc::FloatVector at = list.GetAbsPos(true);
    const auto& insets = list.GetInsets();
    const float top = at.y + label->GetOffset().y;
    return {int(at.x + insets.left), int(top), int(at.x + list.GetSize().x - insets.right),
            int(top + label->GetSize().y)};
}

// From the menu with a player: a second player "Second" is made in Profiles (Create closes the dialog), so
// the profiles' list has two rows.
inline void MakeSecondProfile(DemoPlayer& player, gui::CWindow& menu)
{
    player.Click(kMenuProfiles);
    gui::CWindow* profiles = ChildDialog(menu);
    ASSERT_NE(profiles, nullptr);
    player.Click(PointOf(*profiles, "name"));
    player.Type(u"Second");
    player.Click(PointOf(*profiles, "create"));
    ASSERT_EQ(ChildDialog(menu), nullptr);
}

// The menu's dialogs that hold a list: their button in the menu and their list's id.
struct ListDialog
{
    misc::FloatVector button;
    const char* list;
};
inline const ListDialog kListDialogs[] = {{kMenuLevels, "levels"}, {kMenuProfiles, "players"}};

// The dialog of the menu's button opened, its list (two rows at least) with the first row selected; null
// on a failure.
inline gui::CListWidget* OpenListDialog(DemoPlayer& player, gui::CWindow& menu, const ListDialog& dialog)
{
    player.Click(dialog.button);
    gui::CWindow* opened = ChildDialog(menu);
    EXPECT_NE(opened, nullptr);
    auto* list = opened ? WidgetOf<gui::CListWidget>(*opened, dialog.list) : nullptr;
    EXPECT_NE(list, nullptr);
    if (!list || list->EnumLines() < 2) return nullptr;
    list->SelectLine(0, false);
    return list;
}

// The demo copied into the folder and started to its menu; body (DemoRun&) runs on it, then the game shuts
// down. No Lua error may be logged meanwhile.
template <class Body>
void RunDemo(const std::string& folder, ManualClock& clock, CHeadlessShellPlatform* const& platform,
             Body body)
{
    CopyDemo(folder, "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        body(run);
        run.app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The ambient sound of that name the level registered; null when there is none.
inline const game::CBackgroundSounds::BackgroundSound* Ambient(const char* name)
{
    const game::CBackgroundSounds& sounds = game::CBackgroundSounds::Instance();
    for (int i = 0; i < sounds.GetSoundCount(); ++i)
        if (sounds.GetSound(i).m_Name == StringA88(name)) return &sounds.GetSound(i);
    return nullptr;
}

} // namespace ko::test
