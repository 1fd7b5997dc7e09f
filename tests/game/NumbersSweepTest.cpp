// The numbers sweep over the demo, as a test tool: one row per class of the Lua API tables that has a
// member taking a number (and one per table for its free functions). Each row gives every such member
// -1, 0, +-1e30, +-inf, NaN, INT_MIN, INT_MAX and 2^32 on the objects the running demo gives (its windows'
// widgets, the attic's scene and its objects, the demo's fonts, clips and particles, and a window with one
// widget of each kind the demo's windows lack), has every reading member of those objects called, and
// runs layout, input, update and drawing of what the objects belong to for each number, on the manual
// clock. A crash, a hang or a sanitizer line fails it, and so does a value the class's getters read back
// out of its range. Each row runs on its own copy of the demo as it started. A member added to a manifest
// gets its class's row by itself, and a row whose class has no object fails.
#include "ApiSweep.h"
#include "DemoFixture.h"
#include "GameFixture.h"

#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontManager.h"
#include "support/LuaScripts.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace ko::test
{
namespace
{

// Members that would end the session or leave the demo for good, and the input handlers: input comes
// with the frames, through the window messages, where a press on a live button acts (quits, starts a
// level) instead of testing a number.
const std::vector<std::string> kDeny = {
    "ChangeScreenMode", "LimitFPS", "InitWindow", "SetCurrentProfile", "Stop", "Shutdown", "DoModal",
    "EndModal", "OnMouseDown", "OnMouseUp", "OnMouseMove", "SuperOnChar", "SuperOnKeyDown", "SuperOnKeyUp",
    "SuperOnMouseMove", "SuperOnMouseDown", "SuperOnMouseUp", "SuperOnDoubleClick", "SuperOnMouseWheel",
    "CLua.*",
    // Bits, not numbers that meet arithmetic; -1 makes every widget dead, which empties the windows.
    "AddFlags", "SetFlags", "RemFlags"};

// Rows the table leaves out, each with its reason; none may be left out silently.
struct Skipped
{
    const char* row;
    const char* reason;
};
const std::vector<Skipped> kSkipped = {};

// A window of one widget of each kind the demo's windows lack, with its templates.
const char* const kKindsWindow = R"(<?xml version="1.0" encoding="utf-8"?>
<numbers>
  <window id="kinds" width="1000" height="700">
    <scroll_widget id="scroll" scroll_template="v" x="10" y="10" width="20" height="200"/>
    <combobox_widget id="combo" combobox_template="combo" x="40" y="10" width="200" height="30">
      <named_object name="strings"><strings><string text="a"/><string text="b"/></strings></named_object>
    </combobox_widget>
    <tab_widget id="tabs" tab_template="tab" x="260" y="10" width="300" height="200">
      <named_object name="tabs"><tabs><tab caption="a"/><tab caption="b"/></tabs></named_object>
    </tab_widget>
    <radio_group_widget id="radio" checkbox_template="check" x="580" y="10">
      <buttons><b caption="a"/><b caption="b"/></buttons>
    </radio_group_widget>
    <tree_widget id="tree" tree_template="tree" x="10" y="240" width="200" height="200"/>
    <time_line_widget id="tl" x="220" y="240" width="500" height="200" length="6" frames_per_second="10">
      <named_object name="vertical_scroll"><scroll scroll_template="v"/></named_object>
      <named_object name="horizontal_scroll"><scroll scroll_template="h"/></named_object>
      <button_widget id="button_close" abs_pos="true"/><label_widget id="panel_labels" abs_pos="true"/>
      <label_widget id="panel_main" abs_pos="true" x="80">
        <label_widget id="panel_scale" abs_pos="true" height="30"/>
        <label_widget id="panel_animations" abs_pos="true"/>
      </label_widget>
      <label_widget id="panel_animation_bar" abs_pos="true" height="20"/>
    </time_line_widget>
    <transformation_widget id="gizmo" transformation_template="gizmo" x="740" y="240" width="100" height="100"/>
    <flash_widget id="flash" x="10" y="460" width="40" height="40"/>
    <toolbar_widget id="toolbar" x="60" y="460"/>
    <image_box_widget id="box" imagebox_template="box" x="120" y="460" width="40" height="40"/>
    <progress_bar_widget id="progress" x="180" y="460" width="100" height="20"/>
    <clip_widget id="clip" x="300" y="460" width="100" height="60"/>
    <alpha_image_widget id="alpha" x="420" y="460" width="40" height="40"/>
  </window>
  <GUITemplates>
    <label_template id="label" font="default"/>
    <scroll_template id="v"/>
    <scroll_template id="h" vertical="false"/>
    <combobox_template id="combo" font="default" label_template="label" scroll_template="v"/>
    <tab_template id="tab" label_template="label"/>
    <checkbox_template id="check" font="default"/>
    <tree_template id="tree" font="default">
      <named_object name="vertical_scroll"><scroll scroll_template="v"/></named_object>
      <named_object name="horizontal_scroll"><scroll scroll_template="h"/></named_object>
    </tree_template>
    <transformation_template id="gizmo"/>
    <imagebox_template id="box"/>
  </GUITemplates>
</numbers>
)";

// The objects of a class, in the state the row runs in: the live ones (every widget of the windows and
// every object of the level's scenes that casts to the class), else the class's sample or one its
// constructors make, kept for the row (a widget made so goes into the game window); an object a
// constructor given a number makes goes where it works (a widget into the game window, an effect onto a
// widget there) until the next number. NumbersInUse names the windows the objects are in (0 the game window,
// then NumbersWindows in order), for the frames. The program is tests/lua/api/sweep/numbers_samples.lua.
std::string Samples()
{
    return ReadTextFile(SourceRoot() / "tests" / "lua" / "api" / "sweep" / "numbers_samples.lua");
}

// The demo, started once for every row: a profile made, the attic played, and the demo's other windows
// (the loading window as a plain one) and the window of the other kinds loaded beside the game window.
class SharedDemo : public GameAppFixture
{
public:
    void TestBody() override {}
    void Start()
    {
        SetUp();
        CopyDemo(folder.Path(), "1");
        folder.Write("properties/numbers_kinds.xml", kKindsWindow);
        run = std::make_unique<DemoRun>(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run->Start(clock, platform));
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(run->player, *run->menu));
        run->app.Render();
        // The rows run in copies of this process, which have no thread but this one: the frames come from
        // the manual clock, with no frame limiter's thread to wait for.
        core::CFrameLimiter::Instance().SetFps(0);
        const core::CSettings& settings = run->app.GetSettings();
        for (const core::SettingsGroupPtrT& element : settings.GetChild(StringA88("gui")).GetChildren())
            if (element->GetId() == StringA88("window") && element->GetValue(StringA88("id")) != "game")
                AddWindow(*element, settings.GetChild(StringA88("GUITemplates")));
        ASSERT_TRUE(kinds.LoadXmlDirect(u"properties/numbers_kinds.xml"));
        AddWindow(kinds.GetChild(StringA88("numbers")).GetChild(StringA88("window")),
                  kinds.GetChild(StringA88("numbers")).GetChild(StringA88("GUITemplates")));
        for (const char* state : {"main", "qe_level"})
        {
            lua::CLua* lua = lua::CLua::GetLua(state);
            ASSERT_NE(lua, nullptr) << state;
            ASSERT_TRUE(lua->Run(std::string(
                "NumbersWindows = {} function NumbersAddWindow(w) table.insert(NumbersWindows, w) end")));
            for (const auto& window : windows)
                lua->CallLuaFunction("NumbersAddWindow", static_cast<gui::CBaseWidget*>(window.get()));
        }
    }
    void Stop()
    {
        windows.clear();
        if (run) run->app.DoShutdown();
        run.reset();
        TearDown();
    }

    // One frame of 20 ms over the windows the row's objects are in (NumbersInUse in the state; all when
    // it names none): the layout, input (the pointer moving over the game window through the window
    // messages, and over each other window with a wheel step, a key and a character), the update, the
    // drawing, and the layout again.
    void Frame(lua::CLua& lua)
    {
        std::set<int> inUse;
        lua_State* L = lua.GetState();
        lua_getglobal(L, "NumbersInUse");
        if (lua_istable(L, -1))
            for (int i = 1;; ++i)
            {
                lua_rawgeti(L, -1, i);
                const bool end = lua_isnil(L, -1);
                if (!end) inUse.insert(int(lua_tonumber(L, -1)));
                lua_pop(L, 1);
                if (end) break;
            }
        lua_pop(L, 1);
        const auto used = [&inUse](int window) { return inUse.empty() || inUse.count(window) > 0; };
        game::CApp& app = run->app;
        auto* main = dynamic_cast<gui::CBaseWidget*>(app.GetMainWindow().get());
        if (main && used(0)) main->UpdateLayout();
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (used(int(i + 1))) windows[i]->UpdateLayout();
        if (used(0))
            platform->InjectMessage(core::CStandaloneApplicationWindows::Instance()->GetHWND(),
                                    platform::WM_MOUSEMOVE, 0,
                                    platform::LPARAM((300 << 16) | ++m_Pointer % 900));
        for (std::size_t i = 0; i < windows.size(); ++i)
        {
            if (!used(int(i + 1))) continue;
            // Sizes may be anything here: the point stays within a screen position's reach.
            const auto middle = [](float size)
            { return std::isfinite(size) ? int(std::clamp(size / 2, 0.0f, 2000.0f)) : 0; };
            const misc::IntVector at(middle(windows[i]->GetSize().x), middle(windows[i]->GetSize().y));
            for (bool broadcast : {false, true})
            {
                windows[i]->OnMouseMove(at, 0, broadcast);
                windows[i]->OnMouseWheel(at, 1, 0, broadcast);
                windows[i]->OnChar(u'a', 0, 0, broadcast);
                windows[i]->OnKeyDown('A', 0, 0, broadcast);
                windows[i]->OnKeyUp('A', 0, 0, broadcast);
            }
        }
        PlayFrames(app, clock, *platform, 1);
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (used(int(i + 1))) windows[i]->Update();
        if (used(0)) app.Render();
        // The other windows are drawn through a clip of a sixteenth of the screen that moves from frame to
        // frame: filling every pixel of a dozen windows takes long in this build, and every widget's
        // drawing runs all the same.
        auto* renderer = dynamic_cast<graphics::CRenderer*>(&app.GetRenderer());
        if (renderer && renderer->BeginScene())
        {
            renderer->PushState();
            const int cell = m_Frame++ % 16;
            renderer->SetClipPoly(
                misc::Poly4FromRect(misc::FloatRect(float(cell % 4) * 256, float(cell / 4) * 192, 256, 192)));
            for (std::size_t i = 0; i < windows.size(); ++i)
                if (used(int(i + 1))) windows[i]->Draw(renderer);
            renderer->PopState();
            renderer->EndScene();
        }
        main = dynamic_cast<gui::CBaseWidget*>(app.GetMainWindow().get());
        if (main && used(0)) main->UpdateLayout();
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (used(int(i + 1))) windows[i]->UpdateLayout();
    }

    std::unique_ptr<DemoRun> run;
    core::CSettings kinds;
    std::vector<boost::intrusive_ptr<gui::CWindow>> windows;

private:
    void AddWindow(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
    {
        boost::intrusive_ptr<gui::CWindow> window(new gui::CWindow());
        window->Load(element, templates);
        window->SetOffset(0, 0);
        window->UpdateLayout();
        windows.push_back(window);
    }
    int m_Pointer = 0;
    int m_Frame = 0;
};

// The state a table's objects live in: the quest engine's and the mini-games' in the level's.
const char* StateOf(const std::string& table)
{
    return table == "qe" || table == "kominigames" ? "qe_level" : "main";
}

class NumbersSweep : public ::testing::TestWithParam<NumbersRow>
{
protected:
    static void SetUpTestSuite()
    {
        s_Demo = new SharedDemo();
        s_Demo->Start();
    }
    static void TearDownTestSuite()
    {
        s_Demo->Stop();
        delete s_Demo;
        s_Demo = nullptr;
    }
    static inline SharedDemo* s_Demo = nullptr;
};

// The row's sweep, in a child process: a copy of the demo as it started, so each row starts from that state
// (its own demo and Lua heap) whatever the rows before it stored, and passes alone as among the others.
// The child hands back its counts and problems; a crash or a sanitizer report ends the child, and says so.
struct RowOutcome
{
    std::string ended; // how the child ended, when it did not finish
    int objects = 0, setters = 0, calls = 0;
    std::string problems;
};
RowOutcome Ended(const std::string& how)
{
    RowOutcome outcome;
    outcome.ended = how;
    return outcome;
}

RowOutcome SweepInChild(SharedDemo& demo, lua::CLua& lua, const NumbersRow& row)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return Ended("no pipe");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return Ended("no child process");
    if (child == 0)
    {
        ::close(pipeFds[0]);
        std::string out;
        // From a collected heap: the demo's start leaves garbage that would crowd the row's own (a row makes
        // hundreds of thousands of calls in one, with no frame's collector step between).
        bool collected = true;
        for (const char* state : {"main", "qe_level"})
            if (lua::CLua* each = lua::CLua::GetLua(state))
                collected = each->Run(std::string("collectgarbage()")) && collected;
        // Until the row's objects are found: the game window.
        if (collected && lua.Run(std::string("NumbersInUse = {0}")))
        {
            SweepOptions options;
            options.deny = kDeny;
            options.samples = Samples();
            const SweepResult result =
                SweepNumbers(lua, row.table, row.cls, options, [&demo, &lua] { demo.Frame(lua); });
            out = std::to_string(result.objects) + " " + std::to_string(result.setters) + " " +
                  std::to_string(result.calls) + "\n";
            for (const std::string& p : result.problems) out += p + "\n";
        }
        for (std::size_t at = 0; at < out.size();)
        {
            const ssize_t n = ::write(pipeFds[1], out.data() + at, out.size() - at);
            if (n <= 0) break;
            at += std::size_t(n);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    RowOutcome outcome;
    if (WIFSIGNALED(status))
        outcome.ended = "the row's process ended on signal " + std::to_string(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.ended = "the row's process ended with " + std::to_string(WEXITSTATUS(status));
    else if (text.empty())
        outcome.ended = "the row did not run";
    if (!outcome.ended.empty()) return outcome;
    std::istringstream lines(text);
    lines >> outcome.objects >> outcome.setters >> outcome.calls;
    lines.ignore(1);
    outcome.problems.assign(std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>());
    return outcome;
}

TEST_P(NumbersSweep, StoredNumbersMeetLayoutUpdateDrawingAndInput)
{
    const NumbersRow& row = GetParam();
    for (const Skipped& skipped : kSkipped)
        if (row.table + "." + row.cls == skipped.row) GTEST_SKIP() << skipped.reason;
    ASSERT_NE(s_Demo->run, nullptr) << "the demo did not start";
    lua::CLua* lua = lua::CLua::GetLua(StateOf(row.table));
    ASSERT_NE(lua, nullptr);
    const RowOutcome result = SweepInChild(*s_Demo, *lua, row);
    ASSERT_EQ(result.ended, "");
    // Calls that made more than one report, and values read back out of their range.
    EXPECT_EQ(result.problems, "");
    if (!row.cls.empty())
    {
        EXPECT_GT(result.objects, 0) << "no object of the class";
    }
    // A row whose members taking a number are all left out calls none.
    if (result.setters > 0)
    {
        EXPECT_GT(result.calls, 0) << "no member was given a number";
    }
}

std::string RowName(const ::testing::TestParamInfo<NumbersRow>& info)
{
    std::string name = info.param.table + "_" + (info.param.cls.empty() ? "functions" : info.param.cls);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, NumbersSweep, ::testing::ValuesIn(NumbersRows()), RowName);

} // namespace
} // namespace ko::test
