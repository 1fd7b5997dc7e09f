// The demo game's screens (demo/scripts/main.lua) driven through their handlers in the GUI harness, with
// the game and the quest engine bound into the state "main" as the game binds them.
#include "GameLuaFixture.h"

#include "core/text/StringTable.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "support/SourceTree.h"

#include <filesystem>

namespace
{

using namespace ko;

class DemoScreensTest : public ko::test::GameLuaTest
{
protected:
    void SetUp() override
    {
        GameLuaTest::SetUp();
        if (HasFatalFailure()) return;
        const std::filesystem::path demo = m_Folder / "demo";
        std::filesystem::copy(ko::test::DemoFolder(), demo, std::filesystem::copy_options::recursive);
        m_Dir = std::make_unique<ko::test::ScopedCurrentDir>(demo.string());
        misc::CStringTable::Instance().Load();
        for (const char* file : {"properties/constants.xml", "properties/guitemplates.xml", "properties/gui.xml"})
            m_App->GetSettings().LoadXml(file);
        qe::BindQuestEngine(*m_Lua);
        ASSERT_EQ(Run("ko.lua.CLua.GetLua('main').LoadScript('scripts/main.lua')"), "");
    }
    void TearDown() override
    {
        GameLuaTest::TearDown();
        m_Dir.reset();
    }
    // The menu and its open dialogs after a frame.
    void Frame()
    {
        m_App->Tick();
    }

    std::unique_ptr<ko::test::ScopedCurrentDir> m_Dir;
};

// The first run opens the menu with the profiles over it; a name made of blanks is refused with a notice,
// a good one makes the current profile with three hints, and the menu offers Play.
TEST_F(DemoScreensTest, FirstRunCreatesAProfile)
{
    ASSERT_EQ(Run("Run()"), "");
    Frame();
    ASSERT_EQ(Run(R"(
        local menu = __cast(ko.core.g_Application.GetMainWindow().get(), 'ko.gui.CWindow')
        check(menu ~= nil and tostring(menu.GetId()) == 'menu', 'the menu is the main window')
        local profiles = __cast(menu.GetChildWindow().get(), 'ko.gui.CWindow')
        check(profiles ~= nil and tostring(profiles.GetId()) == 'profiles', 'the profiles open over the menu')
        local field = screens.Widget(profiles, 'name', 'ko.gui.CEditWidget')
        local create = screens.Widget(profiles, 'create', 'ko.gui.CButtonWidget')
        field.SetText('   ')
        ProfilesScreen.OnChildAction(profiles, 'pressed', create)
        check(game.g_ProfileManager.Instance().GetCurrentProfile() == nil, 'no profile from blanks')
        check_eq(tostring(screens.Widget(profiles, 'notice', 'ko.gui.CLabelWidget').GetText()),
                 tostring(screens.Text(105)), 'the notice says why')
        field.SetText(' Tester ')
        ProfilesScreen.OnChildAction(profiles, 'pressed', create)
        local profile = game.g_ProfileManager.Instance().GetCurrentProfile()
        check(profile ~= nil, 'a profile: ' .. tostring(screens.Widget(profiles, 'notice', 'ko.gui.CLabelWidget').GetText()))
        check_eq(tostring(profile.GetName()), 'Tester', 'Tester is current')
        check(profile.GetHintsCount() == 3, 'three hints')
        local play = menu.GetWidget('play', true).get()
        local continue = menu.GetWidget('continue', true).get()
        check(play.GetFlags() % 2 == 0 and continue.GetFlags() % 2 == 1, 'Play shown, Continue hidden')
    )"),
              "");
}

} // namespace
