/*
 * Tests the game application CApp end to end, on a headless shell platform with a manual clock
 * supplied by GameAppFixture. Each test writes game.xml and any property or asset files first,
 * then calls Init, which loads the settings, opens the window and sets up the scripts, timers and
 * widgets. It then drives frames with Tick and Render and finishes with DoShutdown. The tests
 * cover start-up and shutdown, closing, errors in script finalizers, presentation scaled to the
 * window, the loading window, and the replay words and page keys read only when debugging. They
 * also run the bundled demo and its recorded replays, check the caches written by WriteDumps for
 * clips, fonts, particles and sounds, and check that sounds follow application time.
 */
#include "game/App.h"
#include "game/profiles/ProfileManager.h"

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "anim/particles/ParticleStatistics.h"
#include "anim/particles/ParticleSystem.h"
#include "anim/particles/ParticlesLoader.h"
#include "core/app/FrameLimiter.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "core/text/StringTable.h"
#include "core/time/TimeManager.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "graphics/text/FontManager.h"
#include "graphics/images/PNGDecoder.h"
#include "gui/WidgetFactory.h"
#include "gui/KeyCodes.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/EditWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "sound/AudioManager.h"
#include "SoundWriters.h"
#include "graphics/ImageWriters.h"
#include "DemoFixture.h"
#include "DemoReplay.h"
#include "GameFixture.h"
#include "support/AudioCapture.h"
#include "support/SourceTree.h"

#include "game/EntryPoint.h"
#include "game/LoadWindow.h"
#include "lua/binding/Host.h"
#include "lua/LuaTestSupport.h"
#include "core/settings/Settings.h"
#include "lua/host/Lua.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

using namespace ko;
using namespace ko::platform;
using namespace ko::test;

namespace
{

using GameAppTest = ko::test::GameAppFixture;

TEST_F(GameAppTest, StartOpensTheWindowAndPreparesTheGame)
{
    // The company and product attributes also name the data folder, checked below as
    // "data/Maker/Quest/saves".
    WriteGameXml("company=\"Maker\" product=\"Quest\" window_title=\"Quest Title\"");
    folder.Write("properties/constants.xml",
                 "<?xml version=\"1.0\"?>\n<constants><limits lives=\"3\"/></constants>");
    folder.Write("properties/gui.xml", "<?xml version=\"1.0\"?>\n<gui><window id=\"loading\"/></gui>");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    ASSERT_NE(platform, nullptr);
    // The property files join "game.xml" in the one settings tree.
    EXPECT_EQ(app.GetSettings().GetChild("constants").GetChild("limits").GetInt("lives"), 3);
    EXPECT_EQ(app.GetSettings().GetChild("gui").EnumChildren("window"), 1u);

    core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
    ASSERT_NE(shell, nullptr);
    const CHeadlessShellPlatform::Window* window = platform->GetWindow(shell->GetHWND());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title, u"Quest Title");
    EXPECT_EQ(window->style, 0x90CA0000u);
    misc::IntRect client;
    shell->GetClientRect(client);
    // With no size in game.xml, the client area is 1024 by 768.
    EXPECT_EQ(client.width, 1024);
    EXPECT_EQ(client.height, 768);

    // A 16 ms interval is 1000 / 60 rounded down, the limit of 60 frames per second that the
    // page-key cases below also start from.
    EXPECT_EQ(core::CFrameLimiter::Instance().GetInterval(), 16u);
    EXPECT_EQ(mluabind::CHost::GetHeapSize(), 10u * 1024 * 1024);
    EXPECT_NE(core::CTimeManager::Instance().GetTimer(ko::StringA24("main")), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/data/Maker/Quest/saves"));
    // The start-up registered the standard widget types.
    EXPECT_TRUE(ko::gui::WidgetFactory::Instance().IsRegistered(ko::StringA88("label_widget")));
    EXPECT_TRUE(ko::gui::WidgetFactory::Instance().IsRegistered(ko::StringA88("image_widget")));

    // The scripts' state is bound with the framework's tables.
    ko::lua::CLua* mainLua = ko::lua::CLua::GetLua("main");
    ASSERT_NE(mainLua, nullptr);
    // Run returns true only when the chunk runs without error, so every table named in the assert
    // must exist.
    EXPECT_TRUE(mainLua->Run(
        "assert(ko.diag.LogError == 3 and ko.replay.g_Record and std.string and ko.lua.BindKO)"));

    app.DoShutdown();
    // Shutdown destroys the window and sets the frame limiter's interval back to 0.
    EXPECT_EQ(shell->GetHWND(), nullptr);
    EXPECT_EQ(core::CFrameLimiter::Instance().GetInterval(), 0u);
}

TEST_F(GameAppTest, StartLoadsTheClipsWithoutHiddenObjectsAndTheDumpsRunWritesTheirCache)
{
    WriteGameXml("company=\"Maker\" product=\"Quest\"");
    folder.Write("properties/clips.xml",
                 "<?xml version=\"1.0\"?>\n<clips><Clip id=\"intro\" w=\"8\" h=\"8\">"
                 "<image id=\"shown\" vis=\"true\"/><image id=\"hidden\"/></Clip></clips>");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    // With hidden objects off, the image without vis="true" is skipped, leaving 1 of the clip's 2
    // images.
    EXPECT_FALSE(misc::anim::CClip::GetLoadHiddenObjects());
    misc::anim::CClip clip;
    ASSERT_TRUE(clip.Load("intro"));
    EXPECT_EQ(clip.GetObjects().size(), 1u);
    EXPECT_TRUE(misc::anim::CClipsLoader::Instance().IsCompiled());
    // No image or string declarations here, so only the clips' cache can be written.
    app.WriteDumps(true);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "/properties/clips.bindump"));
    app.DoShutdown();
}

TEST_F(GameAppTest, CloseEndsTheRun)
{
    WriteGameXml("product=\"Quest\"");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    // The close message is queued before Run, so Run's loop finds it at once and returns; without
    // it the call would not end.
    platform->InjectMessage(nullptr, WM_CLOSE);
    app.Run();
    app.DoShutdown();
    EXPECT_TRUE(app.IsShutDown());
}

TEST_F(GameAppTest, AnErrorInAFinalizerDuringPlayIsLoggedAndTheGameGoesOn)
{
    WriteGameXml("product=\"Quest\"");
    std::vector<std::string> lines;
    // The log is a single shared instance and this lambda refers to a local vector, so the capture
    // is removed at the end of the test.
    CLog::Instance().SetCaptureForTests([&](const std::string& line) { lines.push_back(line); });
    // Reported as every script error is: an Error line on the channel "lua".
    auto reported = [&]()
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) {
                               // Calling rfind with position 0 tests whether the line starts with
                               // the prefix, here the channel "lua" and level 3.
                               return l.rfind("[lua][3]: ", 0) == 0 &&
                                      l.find("finalizer fails") != std::string::npos;
                           });
    };
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        lua::CLua* main = lua::CLua::GetLua("main");
        ASSERT_NE(main, nullptr);
        // A step that finishes a cycle, so the frame's collector step reaches the proxy.
        ASSERT_TRUE(main->Run(std::string(
            "do local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer fails') end end "
            "collectgarbage('setstepmul', 1000000)")));
        // Each frame advances the clock by 1001 ms, and the loop stops as soon as the error line
        // appears, after at most 10 frames.
        for (int frame = 0; frame < 10 && !reported(); ++frame)
        {
            clock.Advance(1001);
            app.Tick();
        }
        EXPECT_TRUE(reported());
        // The game goes on.
        clock.Advance(20);
        app.Tick();
        // The script state still takes chunks after the error, proving the game carried on.
        EXPECT_TRUE(main->Run(std::string("after = 1")));
        app.DoShutdown();
        EXPECT_TRUE(app.IsShutDown());
    }
    CLog::Instance().SetCaptureForTests(nullptr);
}

TEST_F(GameAppTest, FramesGoThroughTheRendererToTheWindowScaledToIt)
{
    WriteGameXml("product=\"Quest\"");
    CMemoryPresentSink sink(1024, 768);
    HWND window = nullptr;
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
        window = shell->GetHWND();
        // The sink is tied to the window's handle after Init; the device is created at the first
        // Render.
        RegisterPresentSink(window, &sink);
        ASSERT_NE(dynamic_cast<graphics::CRenderer*>(&app.GetRenderer()), nullptr);

        // The device that could not be made without a place to present is made by the next frame.
        app.Render();
        EXPECT_EQ(sink.GetFrameCount(), 1);
        EXPECT_EQ(sink.GetFrameWidth(), 1024);
        EXPECT_EQ(app.GetWidgetManager().GetViewport(), misc::FloatRect(0, 0, 1024, 768));

        sink.SetClientSize(1280, 720);
        ASSERT_TRUE(app.ChangeScreenMode(false, true, 1280, 720));
        // Fitting 1024 by 768 into 1280 by 720 gives a scale of 720 / 768 = 0.9375 and a width of
        // 1024 × 0.9375 = 960, which leaves (1280 − 960) / 2 = 160 pixels of bar on each side.
        EXPECT_EQ(app.GetWidgetManager().GetViewport(), misc::FloatRect(160, 0, 960, 720));
        EXPECT_EQ(app.GetWidgetManager().GetScale(), misc::FloatVector(0.9375f, 0.9375f));
        app.Render();
        EXPECT_EQ(sink.GetFrameCount(), 2);
        EXPECT_EQ(sink.GetFrameWidth(), 1280);
        EXPECT_EQ(sink.GetFrameHeight(), 720);
        // x = 80 lies inside the left bar, which spans 0 to 160.
        EXPECT_EQ(sink.GetPixel(80, 360) & 0xFFFFFFu, 0u); // the bars stay black
        app.DoShutdown();
        EXPECT_EQ(graphics::CD3DDevice::Instance().GetDevice(), nullptr);
    }
    // The handle was saved before the app was destroyed, since the sink must be removed after the
    // app's lifetime ends.
    UnregisterPresentSink(window);
}

TEST_F(GameAppTest, LoadingWindowRunsTheLoadingPhaseOnce)
{
    WriteGameXml("product=\"Quest\"");
    std::vector<std::string> lines;
    CLog::Instance().SetCaptureForTests([&](const std::string& line) { lines.push_back(line); });
    game::CApp app;
    ASSERT_TRUE(app.Init());
    app.SetMainWindow(core::MainWindowPtr(new game::CLoadWindow()));
    // Qualifying with CApplication calls the base's GetState, whose states differ from CApp's own
    // States checked in the replay cases.
    EXPECT_EQ(app.CApplication::GetState(), core::CApplication::StateStarting);
    for (int i = 0; i < 3; ++i) app.Tick();
    app.DoShutdown();
    CLog::Instance().SetCaptureForTests(nullptr);
    // Three frames ran, yet the completion line appears exactly once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l)
                            { return l.find("loading complete") != std::string::npos; }),
              1);
    EXPECT_EQ(app.CApplication::GetState(), core::CApplication::StateShutDown);
}

// The replay words of the command line, read only when debugging and only as words 1 and 2; the
// scripts start the recorder or the player from them.
struct ReplayWordsCase
{
    const char* name;
    // The debug level written to game.xml; the replay words are read only at level 2 and above, as
    // the cases below show.
    unsigned debug;
    // The full command line, with the program name as word 0.
    std::vector<std::string> arguments;
    game::CApp::States state;
    // The expected state level, which holds the replay file name; it is empty when no replay was
    // chosen.
    std::string file;
};

class ReplayWordsTest : public GameAppTest, public ::testing::WithParamInterface<ReplayWordsCase>
{
};

TEST_P(ReplayWordsTest, CommandLineChoosesTheReplay)
{
    const ReplayWordsCase& c = GetParam();
    WriteGameXml("product=\"Quest\" debug=\"" + std::to_string(c.debug) + "\"");
    std::vector<std::string> lines;
    CLog::Instance().SetCaptureForTests([&](const std::string& line) { lines.push_back(line); });
    game::CApp app;
    app.SetCommandLine(c.arguments);
    ASSERT_TRUE(app.Init());
    CLog::Instance().SetCaptureForTests(nullptr);
    EXPECT_EQ(app.GetState(), c.state);
    EXPECT_EQ(std::string(app.GetStateLevel().c_str()), c.file);
    // Nobody is there to answer message boxes while a replay plays.
    EXPECT_EQ(message::IsSupressed(), c.state == game::CApp::StatePlayback);
    // Nothing starts by itself: the scripts start the recorder or the player.
    EXPECT_FALSE(replay::CRecord::Instance().IsRecording());
    EXPECT_FALSE(replay::CPlayback::Instance().IsPlaying());
    const bool refused = std::any_of(lines.begin(), lines.end(),
                                     [](const std::string& l)
                                     { return l.find("replay file name is longer") != std::string::npos; });
    // A refusal line is expected only for the case whose name contains "Long".
    EXPECT_EQ(refused, std::string(c.name).find("Long") != std::string::npos);
    app.DoShutdown();
}

// Together with the two cases below, this makes 87 bytes the longest replay name accepted.
const std::string k87(83, 'n'), k88(84, 'n'); // with ".rpl", 87 and 88 bytes

INSTANTIATE_TEST_SUITE_P(
    Words, ReplayWordsTest,
    ::testing::Values(
        ReplayWordsCase{"Record", 2, {"game", "record", "out.replay"}, game::CApp::StateRecord, "out.replay"},
        ReplayWordsCase{
            "Playback", 3, {"game", "playback", "in.replay", "x"}, game::CApp::StatePlayback, "in.replay"},
        ReplayWordsCase{"NotAtDebugLevel1", 1, {"game", "record", "out.replay"}, game::CApp::StateNormal, ""},
        ReplayWordsCase{"NeedsAFileName", 2, {"game", "record"}, game::CApp::StateNormal, ""},
        ReplayWordsCase{
            "OnlyAsWord1", 2, {"game", "--x", "record", "out.replay"}, game::CApp::StateNormal, ""},
        ReplayWordsCase{"Exactly", 2, {"game", "Record", "out.replay"}, game::CApp::StateNormal, ""},
        ReplayWordsCase{
            "NameOf87Bytes", 2, {"game", "record", k87 + ".rpl"}, game::CApp::StateRecord, k87 + ".rpl"},
        ReplayWordsCase{
            "LongNameRefused", 2, {"game", "playback", k88 + ".rpl"}, game::CApp::StateNormal, ""}),
    [](const ::testing::TestParamInfo<ReplayWordsCase>& info) { return std::string(info.param.name); });

struct FpsKeyCase
{
    const char* name;
    unsigned debug;
    // Virtual key codes, sent in order as WM_KEYDOWN to the window.
    std::vector<int> keys;
    // The expected limit in frames per second; the frame limiter's interval must equal 1000
    // divided by this value.
    unsigned limit;
    unsigned scriptLimit = 0; // a limit set by a script before the last key, 0 for none
};

class FpsKeyTest : public GameAppTest, public ::testing::WithParamInterface<FpsKeyCase>
{
};

TEST_P(FpsKeyTest, PageKeysChangeTheFrameLimitWhenDebugging)
{
    const FpsKeyCase& c = GetParam();
    WriteGameXml("product=\"Quest\" debug=\"" + std::to_string(c.debug) + "\"");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
    for (size_t i = 0; i < c.keys.size(); ++i)
    {
        // The script's limit is set just before the last key, so that key acts on a limit
        // different from the one it last applied.
        if (c.scriptLimit && i + 1 == c.keys.size()) app.LimitFPS(c.scriptLimit);
        platform->SendMessage(shell->GetHWND(), WM_KEYDOWN, static_cast<WPARAM>(c.keys[i]));
    }
    EXPECT_EQ(app.GetFpsLimit(), c.limit);
    // For example, 50 frames per second gives a 20 ms interval, and 5 gives 200 ms.
    EXPECT_EQ(core::CFrameLimiter::Instance().GetInterval(), 1000u / c.limit);
}

INSTANTIATE_TEST_SUITE_P(Keys, FpsKeyTest,
                         ::testing::Values(FpsKeyCase{"UpStopsAt60", 2, {VK_PRIOR}, 60},
                                           FpsKeyCase{"DownBy5", 2, {VK_NEXT, VK_NEXT}, 50},
                                           FpsKeyCase{"DownThenUp", 3, {VK_NEXT, VK_PRIOR}, 60},
                                           FpsKeyCase{"DownStopsAt5", 2, std::vector<int>(20, VK_NEXT), 5},
                                           FpsKeyCase{"IgnoredWithoutDebugging", 1, {VK_NEXT}, 60},
                                           // At the bound the key still applies the limit a script changed.
                                           FpsKeyCase{"UpAt60AppliesIt", 2, {VK_PRIOR}, 60, 30},
                                           FpsKeyCase{"DownAt5AppliesIt", 2, std::vector<int>(12, VK_NEXT), 5,
                                                      30}),
                         [](const ::testing::TestParamInfo<FpsKeyCase>& info)
                         { return std::string(info.param.name); });

// The bundled demo, run headless at a first run: after its loading window the menu opens with the
// profiles dialog over it, its texts taken from the string table; since the demo debugs with "show_fps"
// on, the frames counted in the last second show at the corner in the font "default".
TEST_F(GameAppTest, DemoShowsItsLoadingWindowAndTheFrameCount)
{
    CopyDemo(folder.Path(), "1");
    ScopedPresentSink sink;
    game::CApp app;
    ASSERT_TRUE(app.Init());
    // Both values come from the demo's game.xml, which debugs with "show_fps" on.
    EXPECT_TRUE(app.IsFpsOverlayOn());
    EXPECT_EQ(app.GetFpsFontName(), "default");
    const graphics::CFont* font = core::CFontManager::Instance().GetItem("default");
    ASSERT_NE(font, nullptr);
    sink.Register();
    const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
    ASSERT_NE(menu, nullptr);

    EXPECT_EQ(std::string(menu->GetId().c_str()), "menu");
    EXPECT_EQ(menu->GetSize(), misc::FloatVector(1024, 768));
    auto* play = dynamic_cast<gui::CButtonWidget*>(menu->GetWidget(StringA88("play")).get());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetText(), u"Play");
    // No profile yet: the profiles dialog is open over the menu.
    gui::CWindow* profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(std::string(profiles->GetId().c_str()), "profiles");
    auto* caption = dynamic_cast<gui::CLabelWidget*>(profiles->GetWidget(StringA88("title")).get());
    auto* create = dynamic_cast<gui::CButtonWidget*>(profiles->GetWidget(StringA88("create")).get());
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(caption->GetText(), u"Who is playing?");
    EXPECT_EQ(create->GetText(), u"Create");
    EXPECT_EQ(create->GetSize(), misc::FloatVector(160, 48));
    ASSERT_NE(create->GetLabel(), nullptr);
    // Masking with both centering flags checks that both are set, whatever other flags the label
    // carries.
    EXPECT_EQ(create->GetLabel()->GetTextFlags() &
                  (gui::CLabelWidget::TextCenterH | gui::CLabelWidget::TextCenterV),
              gui::CLabelWidget::TextCenterH | gui::CLabelWidget::TextCenterV);
    auto* name = dynamic_cast<gui::CEditWidget*>(profiles->GetWidget(StringA88("name")).get());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetSize(), misc::FloatVector(300, 48));
    EXPECT_EQ(name->GetFont(), font);
    EXPECT_EQ(name->GetMaxChars(), 24u);
    // The game's start turned the clipboard keys of edit fields off.
    EXPECT_FALSE(gui::CEditWidget::IsClipboardEnabled());

    // The first frame finds the overlay's font, the next four are counted, and once a second has
    // passed the fifth shows the count.
    for (int i = 0; i < 5; ++i) app.Render();
    // This frame is taken before a second has passed, so any change at the corner afterwards comes
    // from the count being drawn.
    const std::vector<uint32_t> before = sink->GetFrame();
    for (int i = 0; i < 3; ++i)
    {
        // Three steps of 400 ms make 1200 ms, passing the one second after which the count is
        // shown.
        clock.Advance(400);
        app.Tick();
    }
    app.Render();
    const std::vector<uint32_t> shown = sink->GetFrame();
    // Counts the pure white pixels in a rectangle, ignoring the top byte; rows are 1024 pixels
    // apart because the sink is 1024 wide.
    auto whites = [](const std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (frame[size_t(y) * 1024 + x] & 0xFFFFFFu) == 0xFFFFFFu;
        return n;
    };
    // "5" at the corner, drawn in white over the attic's dark.
    EXPECT_GT(whites(shown, 0, 0, 20, 22), 5);
    // The count is compared with the earlier frame, so white pixels that were already there do not
    // count.
    int changed = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 20; ++x) changed += shown[size_t(y) * 1024 + x] != before[size_t(y) * 1024 + x];
    EXPECT_GT(changed, 5);
    app.DoShutdown();
}

// The demo run with the replay words of the command line (debug level 2) at a first run: the events
// are played back, and a frame after the last one check sees the profiles dialog and the frame.
void PlayDemoReplay(ko::test::ManualClock& clock, ko::test::TempFolder& folder,
                    ko::platform::CHeadlessShellPlatform*& platform,
                    const std::vector<replay::EventRecord>& events,
                    const std::function<void(gui::CWindow&, const std::vector<uint32_t>&)>& check)
{
    CopyDemo(folder.Path(), "2");
    ASSERT_FALSE(events.empty());
    // The single check, named "profiles", runs 20 ms after the last recorded event, the frame
    // after it.
    const ko::test::DemoReplayList list{events, {{events.back().time + 20, "profiles"}}, events.back().time};
    // An ASSERT inside the lambda returns only from the lambda, so this flag is what shows the
    // check ran to its end.
    bool checked = false;
    ko::test::PlayDemoReplay("events.replay", list, clock, platform,
                             {{"profiles", [&](const std::vector<uint32_t>& frame)
                               {
                                   auto* menu = dynamic_cast<gui::CWindow*>(
                                       core::CApplication::Instance()->GetMainWindow().get());
                                   gui::CWindow* profiles = menu ? ChildDialog(*menu) : nullptr;
                                   ASSERT_NE(profiles, nullptr);
                                   ASSERT_EQ(std::string(profiles->GetId().c_str()), "profiles");
                                   // By the time of the check, the playback has finished.
                                   EXPECT_FALSE(replay::CPlayback::Instance().IsPlaying());
                                   check(*profiles, frame);
                                   checked = true;
                               }}});
    EXPECT_TRUE(checked);
}

// The profiles dialog's place on the screen (properties/gui.xml), its widgets within it.
const misc::FloatVector kProfilesAt(232, 134);

// A recorded click on the profiles dialog's "Create" with no name typed reaches its script, which
// answers with the notice.
TEST_F(GameAppTest, DemoReplayClicksTheButtonAndTheScriptAnswers)
{
    // A move onto the button's middle, a press and a release, once the dialog has opened.
    const misc::FloatVector at = kProfilesAt + misc::FloatVector(360 + 80, 286 + 24);
    // The button sits at x 360 and y 286 within the dialog and is 160 by 48, so its middle is at
    // (440, 310) in the dialog, which is (672, 444) on the screen.
    PlayDemoReplay(clock, folder, platform,
                   {MouseEvent(1200, replay::EventMouseMove, at),
                    MouseEvent(1260, replay::EventMouseDown, at), MouseEvent(1300, replay::EventMouseUp, at)},
                   [](gui::CWindow& profiles, const std::vector<uint32_t>& frame)
                   {
                       auto* notice =
                           dynamic_cast<gui::CLabelWidget*>(profiles.GetWidget(StringA88("notice")).get());
                       ASSERT_NE(notice, nullptr);
                       EXPECT_EQ(notice->GetText(), u"That name cannot be used: type at least one letter.");
                       // The empty name was refused, so no profile was created.
                       EXPECT_EQ(game::CProfileManager::Instance().EnumProfiles(), 0u);
                       // The notice, drawn: a probe of its lines.
                       ExpectGoldenProbe(frame, "demo_profiles_notice", 232 + 40, 134 + 346, 480, 60);
                   });
}

// A recorded click on the profiles dialog's name field and typed characters, a refused one and a
// Backspace among them: the field holds the text and shows it with its caret.
TEST_F(GameAppTest, DemoReplayTypesIntoTheNameField)
{
    // The name field is 300 wide at x 40 in the dialog; x 40 + 150 is its middle.
    const misc::FloatVector at = kProfilesAt + misc::FloatVector(40 + 150, 286 + 24);
    std::vector<replay::EventRecord> events{MouseEvent(1200, replay::EventMouseMove, at),
                                            MouseEvent(1220, replay::EventMouseDown, at),
                                            MouseEvent(1240, replay::EventMouseUp, at)};
    int32_t time = 1300;
    // Characters follow each other 20 ms apart, starting at 1320. The '!' is refused and the
    // Backspace removes the 'x', so the field ends as "Ada Lovelace", 12 characters, with the
    // caret after the last.
    for (char16_t c : std::u16string(u"Ada!x"))
        events.push_back(replay::EventRecord{time += 20, replay::EventChar, 0, c, 1});
    events.push_back(replay::EventRecord{time += 20, replay::EventKeyDown, 0, uint16_t(gui::KO_BACK), 1});
    for (char16_t c : std::u16string(u" Lovelace"))
        events.push_back(replay::EventRecord{time += 20, replay::EventChar, 0, c, 1});
    PlayDemoReplay(clock, folder, platform, events,
                   [](gui::CWindow& profiles, const std::vector<uint32_t>& frame)
                   {
                       auto* name =
                           dynamic_cast<gui::CEditWidget*>(profiles.GetWidget(StringA88("name")).get());
                       ASSERT_NE(name, nullptr);
                       EXPECT_TRUE(name->IsFocused());
                       EXPECT_EQ(name->GetText(), u"Ada Lovelace");
                       EXPECT_EQ(name->GetCaretPos(), 12);
                       ExpectGoldenProbe(frame, "demo_profiles_name_typed", 232 + 40, 134 + 286, 300, 48);
                   });
}

// The dumps run writes the demo font's cache beside its properties file, and the next start uses it.
TEST_F(GameAppTest, DumpsIncludeTheFontCaches)
{
    const std::filesystem::path demo = ko::test::DemoFolder();
    std::filesystem::copy(demo, folder.Path(), std::filesystem::copy_options::recursive);
    const std::string cache = folder.Path() + "/fonts/default.xml.bindump";
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        EXPECT_TRUE(app.WriteDumps(true));
        app.DoShutdown();
    }
    ASSERT_TRUE(std::filesystem::exists(cache));
    // Reset comes before the second start, which must find everything again from files.
    Reset();
    // With the font's XML gone, the second start can only take the font from its cache.
    std::filesystem::remove(folder.Path() + "/fonts/default.xml");
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        const graphics::CFont* font = core::CFontManager::Instance().GetItem("default");
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->FindGlyph(u'A'), nullptr);
        // The size read from the cache's properties equals the whole file's size.
        EXPECT_EQ(std::filesystem::file_size(cache), font->GetProperties()->size);
        app.DoShutdown();
    }
}

// F9 writes the particle workload report beside the log, only when debugging above level 1.
TEST_F(GameAppTest, F9WritesTheParticleReportWhenDebugging)
{
    for (unsigned debug : {1u, 2u})
    {
        SCOPED_TRACE(debug);
        Reset();
        WriteGameXml("company=\"Maker\" product=\"Quest\" debug=\"" + std::to_string(debug) + "\"");
        const std::string report = folder.Path() + "/data/Maker/Quest/ko_particles_workload_stat.txt";
        // Removed before each start, so the check below sees only a report written in this pass.
        std::filesystem::remove(report);
        game::CApp app;
        ASSERT_TRUE(app.Init());
        graphics::CParticleStatistics::Instance().AddFillRate(StringA88("sparks"), 64, 1);
        platform->SendMessage(core::CStandaloneApplicationWindows::Instance()->GetHWND(), WM_KEYDOWN,
                              static_cast<WPARAM>(VK_F9));
        // The F9 report is written only above debug level 1.
        EXPECT_EQ(std::filesystem::exists(report), debug > 1);
        if (debug > 1)
        {
            EXPECT_EQ(ko::test::ReadWholeFile(report), "==== Fillrate statistics ===\n"
                                                       "                        sparks - 2\n"
                                                       "\n==== Source pixels usage statistics ===\n");
        }
        app.DoShutdown();
    }
}

// The demo's particle templates load before the clips, from the XML and after the dumps run from their
// cache; the dust's texture is declared.
TEST_F(GameAppTest, DumpsIncludeTheParticleCache)
{
    const std::filesystem::path demo = ko::test::DemoFolder();
    std::filesystem::copy(demo, folder.Path(), std::filesystem::copy_options::recursive);
    const std::string cache = folder.Path() + "/properties/particles.bindump";
    const StringA88 dust("attic_dust");
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        graphics::CParticlesLoader& loader = graphics::CParticlesLoader::Instance();
        // The loader reports owning the templates when they were read from the XML; at the second
        // start, read from the cache, it does not.
        EXPECT_TRUE(loader.IsOwned());
        ASSERT_NE(loader.FindParticle(dust), nullptr);
        graphics::CParticleSystem system(core::CTimeManager::Instance().AttachTimer());
        EXPECT_TRUE(system.LoadById(dust));
        EXPECT_NE(system.GetTexture(), nullptr);
        EXPECT_TRUE(app.WriteDumps(true));
        app.DoShutdown();
    }
    ASSERT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(std::filesystem::file_size(cache), 1152u);
    Reset();
    // With this file removed, the template is found at the second start only through the cache.
    std::filesystem::remove(folder.Path() + "/properties/particle.xml");
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        EXPECT_FALSE(graphics::CParticlesLoader::Instance().IsOwned());
        EXPECT_NE(graphics::CParticlesLoader::Instance().FindParticle(dust), nullptr);
        app.DoShutdown();
    }
}

} // namespace

// ---- sound ----

class GameSoundTest : public GameAppTest
{
protected:
    // Distinct values in every frame, so any jump in the played position shows.
    static std::vector<int16_t> RampPcm(size_t frames)
    {
        std::vector<int16_t> pcm;
        // Neighbouring frames differ by 7 and the values run from −10000 upward (frame 0 is
        // −10000, frame 1 is −9993), so a lost or repeated frame shows as a break in the sequence.
        for (size_t i = 0; i < frames; ++i) pcm.push_back(int16_t(int(i * 7) % 20000 - 10000));
        return pcm;
    }

    void WriteSounds(const std::string& sounds)
    {
        folder.Write("properties/sounds.xml", "<?xml version=\"1.0\"?>\n<sounds>" + sounds + "</sounds>");
    }

    // One frame of the running game, ms of application time later.
    void TickFor(game::CApp& app, int ms, int frame = 20)
    {
        // Time is counted in whole frames, with ms rounded up: TickFor(app, 100) runs 5 frames of
        // 20 ms, and TickFor(app, 100, 50) runs 2 frames.
        for (int t = 0; t < ms; t += frame)
        {
            clock.Advance(frame);
            app.Tick();
        }
    }
};

TEST_F(GameSoundTest, ASoundEndsAfterItsLengthOnTheApplicationsTime)
{
    WriteGameXml("product=\"Quest\"");
    folder.WriteBytes("sfx/blip.wav",
                      ko::tools::MakeWav16(std::vector<int16_t>(13230, 8000), 44100, 1)); // 300 ms
    WriteSounds(R"(<sound id="blip" file="sfx/blip.wav"/>)");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    core::CFrameLimiter::Instance().SetFps(0);
    // 100 ms pass before the sound starts, so the mix below also covers time in which nothing
    // played.
    TickFor(app, 100);
    core::CAudioManager& audio = core::CAudioManager::Instance();
    const uint32_t id = audio.Play("blip");
    ASSERT_NE(id, 0u);
    EXPECT_NEAR(audio.GetLength("blip"), 300.0, 0.1);
    TickFor(app, 280);
    EXPECT_TRUE(audio.IsSound(id));
    // The sound started 280 ms ago; 60 ms more brings it to 340, past its 300 ms length.
    TickFor(app, 60); // ends in the frame that passes 300 ms, is gone the frame after
    EXPECT_FALSE(audio.IsSound(id));
    // Exactly the application time was mixed.
    const std::vector<float>& mix = ko::test::ScopedCaptureOutput::Output()->GetSamples();
    // The mix is stereo, so two samples make one frame. At 44.1 frames per ms, 440 ms would give
    // 19404 frames.
    EXPECT_EQ(mix.size() / 2, size_t(core::CTimeManager::Instance().GetAppTime()) * 441 / 10);
    app.DoShutdown();
}

TEST_F(GameSoundTest, DeactivationSilencesAndReactivationResumesInPlace)
{
    WriteGameXml("product=\"Quest\"");
    const std::vector<int16_t> pcm = RampPcm(44100);
    folder.WriteBytes("sfx/ramp.wav", ko::tools::MakeWav16(pcm, 44100, 1));
    WriteSounds(R"(<sound id="ramp" file="sfx/ramp.wav"/>)");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    core::CFrameLimiter::Instance().SetFps(0);
    auto* capture = ko::test::ScopedCaptureOutput::Output();
    core::CAudioManager& audio = core::CAudioManager::Instance();
    TickFor(app, 40);
    // The capture is cleared just before the sound starts, so the captured samples begin with the
    // file's first frame.
    capture->Clear();
    const uint32_t id = audio.Play("ramp");
    TickFor(app, 200);
    const double before = audio.GetPosition(id);
    EXPECT_NEAR(before, 200.0, 0.5);

    // A wParam of 0 deactivates the application, which pauses the playing sound.
    platform->SendMessage(core::CStandaloneApplicationWindows::Instance()->GetHWND(), WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(app.IsActive());
    EXPECT_TRUE(audio.FindInstance(id)->IsPaused());
    const size_t heard = capture->GetFrameCount();
    // Two inactive frames of 50 ms each leave both the captured frame count and the sound's
    // position unchanged.
    TickFor(app, 100, 50); // inactive frames: nothing is mixed, nothing moves
    EXPECT_EQ(capture->GetFrameCount(), heard);
    EXPECT_EQ(audio.GetPosition(id), before);

    platform->SendMessage(core::CStandaloneApplicationWindows::Instance()->GetHWND(), WM_ACTIVATEAPP, 1);
    EXPECT_FALSE(audio.FindInstance(id)->IsPaused());
    TickFor(app, 100);
    // 100 ms more after resuming brings the position from 200 to 300 ms.
    EXPECT_NEAR(audio.GetPosition(id), 300.0, 0.5);
    // What was heard is the file from its start, with no frame lost or repeated across the pause.
    const std::vector<float> left = ko::test::Side(capture->GetSamples(), 0);
    ASSERT_GE(left.size(), 13000u);
    // The first 13000 frames, about 295 ms, must equal the file divided by 32768. The pause came
    // at 200 × 44.1 = 8820 frames, inside this range.
    for (size_t i = 0; i < 13000; ++i) ASSERT_EQ(left[i], pcm[i] / 32768.0f) << i;
    app.DoShutdown();
}

TEST_F(GameSoundTest, CreateDumpsWritesTheSoundsCacheFromTheXml)
{
    WriteGameXml("product=\"Quest\"");
    WriteSounds(R"(<sound id="a" file="a.wav"/>)");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    app.WriteDumps(true);
    const std::string cache = ko::test::ReadWholeFile(folder / "properties/sounds.bindump");
    ASSERT_EQ(cache.size(), 8u + 352);
    // The cache starts with the four-byte tag "SNDS".
    EXPECT_EQ(cache.substr(0, 4), "SNDS");
    app.DoShutdown();
}

TEST_F(GameSoundTest, TheSoundStatisticsGoToNumberedFilesInTheDataFolder)
{
    WriteGameXml("company=\"Maker\" product=\"Quest\" debug=\"3\"");
    // 441000 frames at 44100 per second make a 10 s sound, long enough to play through both
    // statistics periods.
    folder.WriteBytes("sfx/hum.wav", ko::tools::MakeWav16(std::vector<int16_t>(441000, 100), 44100, 1));
    WriteSounds(R"(<sound id="hum" file="sfx/hum.wav"/>)");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    core::CFrameLimiter::Instance().SetFps(0);
    core::CAudioManager::Instance().Play("hum");
    // Playing it twice is why the first statistics file counts "hum 2".
    core::CAudioManager::Instance().Play("hum");
    // 28 frames of 200 ms make 5600 ms, by which time the first numbered file has been written.
    TickFor(app, 5600, 200);
    const std::string first = ko::test::ReadWholeFile(folder.Path() + "/data/Maker/Quest/sound_stat_1");
    EXPECT_EQ(first, std::string(17, ' ') + "hum 2\n");
    TickFor(app, 5200, 200);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/data/Maker/Quest/sound_stat_2"));
    // The statistics go to the data folder, not the game folder.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/sound_stat_A"));
    app.DoShutdown();
}
