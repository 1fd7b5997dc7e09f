// The quest bench on the real message path: the fixture quest, a level state "qe_level" with the
// framework's and the quest engine's tables, the fixture's thread machinery and the click path's
// functions that note every call, and a main window whose action log holds the widgets under test.
#pragma once

#include "QuestFixture.h"

#include "quest/threads/LuaThreadManager.h"
#include "quest/widgets/Cursor.h"
#include "quest/widgets/ObjectsBox.h"
#include "quest/widgets/QuestWidgets.h"
#include "quest/widgets/SceneWidget.h"

#include "core/text/StringTable.h"

namespace ko::test
{

// The click path's functions of the game scripts, each noting its call in "calls".
const char* const kClickPathScript = R"(
calls = {}
function note(s) table.insert(calls, s) end
local function at(p) return string.format('%g,%g', p.X, p.Y) end
local modify = false
function quest.SetModifyFlag(v) modify = v note('SetModifyFlag ' .. tostring(v)) end
function quest.GetModifyFlag() return modify end
function quest.SetClickPos(p) note('SetClickPos ' .. at(p)) end
function quest.right_click(p) note('right_click ' .. at(p)) end
function wrong_click(p) note('wrong_click ' .. at(p)) end
function clear_cursor() note('clear_cursor') end
cursor_lua_widget = {}
function cursor_lua_widget.SetGameCursor(id) note('SetGameCursor ' .. id) end
function cursor_lua_widget.DropGameCursor() note('DropGameCursor') end
function cursor_lua_widget.AllowChangeCursor() note('AllowChangeCursor') end
function quest._OnCloseScene(w, f) note('_OnCloseScene ' .. tostring(f)) end
function quest.OnCloseScene(w, f) note('OnCloseScene ' .. tostring(f)) if on_close then on_close(w) end end
function quest.OnLevelChanged() note('OnLevelChanged') end
function set_globals(b, l, w) box = b level = l log_widget = w end
)";

// The templates of the tests: a framed scene (insets 20, 10, 20, 40) with a background and a close
// button 40 x 30.
const char* const kSceneTemplates =
    "<GUITemplates>"
    "<scene_widget_template id='framed' background='qt_bg' button_template='close'>"
    "<named_object name='insets'><insets left='20' top='10' right='20' bottom='40'/></named_object>"
    "</scene_widget_template>"
    "<button_template id='close' image='qt_button'/>"
    "</GUITemplates>";

const uint32_t kQtBg = 0xFF808080u;
const uint32_t kQtButton = 0xFFFF8000u;

class SceneWidgetTest : public QuestTestOn<LoggedWindowTest<ActionLog>>
{
protected:
    void SetUp() override
    {
        QuestTestOn::SetUp();
        if (HasFatalFailure()) return;
        qe::RegisterQuestWidgets();
        qe::CLuaThreadManager::ResetForTests();
        qe::CCursor::ResetForTests();
        m_Folder->Write(
            "properties/strings.xml",
            graphics::testing::TextBytes("<?xml version=\"1.0\"?><strings><s id='12'>key</s></strings>"));
        misc::CStringTable::ResetForTests();
        misc::CStringTable::Instance().Load();
        Texture("qt_bg", 16, 16, kQtBg);
        Texture("qt_button", 160, 30, kQtButton);
        LoadFixtureQuest();
        m_Box = new qe::CObjectsBox();
        lua::CLua& lua = LevelState();
        ASSERT_TRUE(lua.Run(ReadTextFile(FixturesFolder() / "quest" / "quest.lua")));
        ASSERT_TRUE(lua.Run(kClickPathScript));
        qe::CLuaThreadManager::Instance().SetLua(lua);
        OpenWindow();
        lua.CallLuaFunction("set_globals", m_Box.get(), &Hall(), static_cast<gui::CWidget*>(log.get()));
    }
    void TearDown() override
    {
        if (m_Lua) m_Lua->Run("box = nil level = nil log_widget = nil collectgarbage()");
        m_Scene.reset();
        m_Box.reset();
        qe::CLuaThreadManager::ResetForTests();
        qe::CCursor::ResetForTests();
        misc::CStringTable::ResetForTests();
        QuestTestOn::TearDown();
    }

    // A scene widget from XML (through the factory) inside the log, showing scene.
    boost::intrusive_ptr<qe::CSceneWidget> AddScene(const std::string& xml, qe::CScene& scene)
    {
        const core::CSettingsGroup& e = Xml(xml);
        const core::CSettingsGroup& t = Xml(kSceneTemplates);
        gui::CWidgetPtr w = gui::WidgetFactory::Instance().Create(e.GetId());
        m_Scene = dynamic_cast<qe::CSceneWidget*>(w.get());
        if (!m_Scene) return m_Scene;
        m_Scene->Load(e, t);
        m_Scene->SetScene(&scene);
        log->AddWidget(m_Scene);
        return m_Scene;
    }
    boost::intrusive_ptr<qe::CSceneWidget> AddHall()
    {
        return AddScene("<scene_widget id='scene'/>", HallScene());
    }

    // The calls noted since the last look, joined by " | ".
    std::string Calls()
    {
        const std::string text = LuaValue<std::string>("table.concat(calls, ' | ')");
        Lua("calls = {}");
        return text;
    }
    std::string ThreadLog()
    {
        const std::string text = LuaValue<std::string>("table.concat(log, ' | ')");
        Lua("log = {}");
        return text;
    }
    // Moves the clock on: the queued messages, the widgets, then the script threads.
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            Frame();
            qe::CLuaThreadManager::Instance().ManageThreads();
        }
    }

    qe::CObjectsBoxPtrT m_Box;
    boost::intrusive_ptr<qe::CSceneWidget> m_Scene;
};

} // namespace ko::test
