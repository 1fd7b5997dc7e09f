// The demo's full-screen start on a window system without a window manager, as the headless shell tells
// the focus and the pointer: the screen mode is set by the saved options and again as the player's own
// options are applied, and what the focus does after that decides whether the start runs on.
#include "DemoFixture.h"
#include "GameFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoStartTest = ko::test::GameAppFixture;

// The focus goes after the second change of the screen mode and no news of it comes again. Keys reach a
// window the pointer is in while no other window holds the focus: that window is active, and the logos and
// the loading run on to the menu. Held by another window, or with the pointer off the window, the start
// waits.
TEST_F(DemoStartTest, AFullScreenStartRunsOnWhenTheFocusGoesToNobody)
{
    const struct
    {
        const char* name;
        bool pointerInside;
        bool focusElsewhere;
        bool runs;
    } cases[] = {
        {"the pointer inside, the focus with nobody", true, false, true},
        {"the pointer inside, the focus with another window", true, true, false},
        {"the pointer off the window, the focus with nobody", false, false, false},
    };
    CopyDemo(folder.Path(), "0");
    const std::filesystem::path saves = folder.Path() + "/data/Lantern Hill Games/Attic of Whispers/saves";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(saves);
        std::ofstream(saves / "options.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Options>"
                                                "<Common_Options><option id=\"full_screen\" value=\"true\"/>"
                                                "</Common_Options></Options>\n";
        LogCapture log;
        {
            game::CApp app;
            // The inactive frames' pause passes on the test's clock.
            app.SetSleepForTests([this](uint32_t ms) { clock.Advance(ms); });
            ASSERT_TRUE(app.Init());
            ASSERT_NE(platform, nullptr);
            EXPECT_TRUE(app.GetRenderer().IsFullscreen());
            // The new window has the focus and the pointer, as the window system says once it is shown.
            platform->PointerEnters();
            platform->SetFocus(true);
            PlayFrames(app, clock, *platform, 1);
            ASSERT_TRUE(app.IsActive());
            // The player's options set the screen mode again; then the focus goes.
            game::CGameOptions::Instance().ApplyOptionsChanges();
            platform->SetFocusElsewhere(c.focusElsewhere);
            if (!c.pointerInside) platform->PointerLeaves();
            platform->SetFocus(false);
            PlayFrames(app, clock, *platform, 1);
            EXPECT_EQ(app.IsActive(), c.runs);

            const boost::intrusive_ptr<game::CLoadWindow> loading = OpenLoadingWindow(app);
            for (int i = 0; i < 100 && app.GetMainWindow().get() == loading.get(); ++i)
                PlayFrames(app, clock, *platform, 20);
            // A waiting start has not even shown the loading window.
            const auto* shown = dynamic_cast<gui::CWindow*>(app.GetMainWindow().get());
            EXPECT_EQ(shown ? std::string(shown->GetId().c_str()) : "", c.runs ? "menu" : "");
            app.DoShutdown();
        }
        EXPECT_EQ(log.Count("Lua Error"), 0u);
        Reset();
        std::filesystem::remove_all(folder.Path() + "/data");
    }
}

} // namespace
