// The bench of the quest tests: the GUI harness with the pictures the quest fixture names (served by
// name), the declared clips "qt_box" (a picture opaque on its left half only), "qt_nest" (qt_box inside
// another clip) and "qt_loop" (looping), a scratch working folder, and helpers that load the fixture
// quest, load objects from XML snippets and write them back as text.
#pragma once

#include "support/GuiHarness.h"
#include "support/LogCapture.h"

#include "quest/effects/EffectsList.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "quest/model/Area.h"
#include "quest/model/ClipObject.h"
#include "quest/model/ImageObject.h"
#include "quest/model/ObjectFactory.h"
#include "quest/model/Quest.h"
#include "quest/model/SceneGroup.h"

#include "anim/ClipsLoader.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlWriter.h"
#include "graphics/images/TexturesAlpha.h"
#include "lua/host/Lua.h"
#include "luaapi/FrameworkLuaApi.h"

#include <fstream>
#include <sstream>
#include <string>

namespace ko::test
{

const uint32_t kQtRed = 0xFFFF0000u;
const uint32_t kQtGreen = 0xFF00FF00u;
const uint32_t kQtBlue = 0xFF0000FFu;
const uint32_t kQtA = 0xFFFFFF00u;   // the group's state "a"
const uint32_t kQtCur = 0xFF00FFFFu; // "__cur"
const uint32_t kQtInv = 0xFFFF00FFu; // "__inv"
const uint32_t kQtClip = 0xFFFFFF00u;

inline std::string ReadTextFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// On the plain GUI bench (QuestTest) or on one with the real message path (QuestTestOn<GuiAppTest>).
template <class Base> class QuestTestOn : public Base
{
protected:
    using Base::Texture;
    using Base::Xml;

    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        qe::CEffectsList::ResetForTests();
        graphics::CTexturesAlpha::ResetForTests();
        misc::anim::CClipsLoader::ResetForTests();
        m_Folder = std::make_unique<ScratchFolder>("quest");
        // 4 x 4: yellow on the left half, transparent on the right.
        PngImage half;
        half.width = half.height = 4;
        for (int i = 0; i < 16; ++i)
            half.samples.insert(half.samples.end(), {255, 255, 0, uint16_t(i % 4 < 2 ? 255 : 0)});
        m_Folder->Write("gfx/qt_half.png", EncodePNG(half));
        m_Folder->Write(
            "properties/resources.xml",
            graphics::testing::TextBytes(
                "<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/qt_half.png\"/></surfaces>"
                "<group id=\"g\"><image id=\"qt_half\" path=\"gfx/qt_half.png\"/></group></r>"));
        const std::string box = "p=\"10 5\" py=\"-10 -5 10 -5 10 5 -10 5\"";
        const std::string keys = "<kp t=\"0\" " + box + " c=\"-1\"/><kp t=\"1000\" " + box + " c=\"-1\"/>";
        m_Folder->Write(
            "properties/clips.xml",
            graphics::testing::TextBytes(
                "<?xml version=\"1.0\"?><clips>"
                "<Clip id=\"qt_box\" w=\"20\" h=\"10\"><image i_id=\"qt_half\" vis=\"true\" " +
                box + ">" + keys +
                "</image></Clip>"
                "<Clip id=\"qt_nest\" w=\"20\" h=\"10\"><clip clip_id=\"qt_box\" vis=\"true\" " +
                box + ">" + keys +
                "</clip></Clip>"
                "<Clip id=\"qt_loop\" w=\"20\" h=\"10\"><image i_id=\"qt_half\" vis=\"true\" at=\"1\" " +
                box + ">" + keys + "</image></Clip></clips>"));
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(m_Blob.Load());
        core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
        ASSERT_TRUE(misc::anim::CClipsLoader::Instance().Load());

        Texture("qt_red", 20, 10, kQtRed);
        Texture("qt_green", 10, 10, kQtGreen);
        Texture("qt_a", 20, 20, kQtA);
        Texture("qt_cur", 20, 20, kQtCur);
        Texture("qt_inv", 20, 20, kQtInv);
        // Blue with transparent 5 x 5 corners.
        Texture("qt_corners", 20, 20,
                [](int x, int y) { return (x < 5 || x >= 15) && (y < 5 || y >= 15) ? 0u : kQtBlue; });
    }

    void TearDown() override
    {
        m_Lua.reset();
        m_Quest.reset();
        qe::CEffectsList::ResetForTests();
        misc::anim::CClipsLoader::ResetForTests();
        graphics::CTexturesAlpha::ResetForTests();
        Base::TearDown();
        m_Blob.Release();
        m_Folder.reset();
    }

    // The fixture quest, loaded from the working folder's "properties/quest.xml".
    qe::CQuest& LoadFixtureQuest()
    {
        m_Folder->Write("properties/quest.xml",
                        graphics::testing::TextBytes(ReadTextFile(FixturesFolder() / "quest" / "quest.xml")));
        m_Quest = new qe::CQuest();
        m_Quest->Load();
        return *m_Quest;
    }
    qe::CLevel& Hall() { return *m_Quest->GetLevelById(StringA88("hall")); }
    qe::CScene& HallScene() { return *Hall().GetSceneById(StringA88("hall")); }
    qe::CBaseSceneObject* HallObject(const char* id)
    {
        return HallScene().FindObjectById(StringA88(id), true, true);
    }

    // An object made by the factory from an "object" or "group" snippet.
    qe::CBaseSceneObjectPtrT MakeObject(const std::string& xml, bool partial = false)
    {
        return qe::CreateObject(Xml(xml), partial);
    }
    template <class T> boost::intrusive_ptr<T> Make(const std::string& xml, bool partial = false)
    {
        return boost::intrusive_ptr<T>(dynamic_cast<T*>(MakeObject(xml, partial).get()));
    }

    // What save writes into an element "r", without the writer's line breaks and blanks before the
    // ends of tags.
    template <class Node> static std::string SavedText(const Node& node, bool partial)
    {
        misc::CXmlWriter writer(false);
        {
            misc::CXmlElement root(writer, "r");
            node.Save(root, partial);
        }
        std::string text;
        for (char c : writer.GetText())
        {
            if (c == '\n') continue;
            if ((c == '>' || c == '/') && !text.empty() && text.back() == ' ') text.pop_back();
            text += c;
        }
        return text;
    }

    // The level state "qe_level" with the framework's and the quest engine's tables, as a level has it.
    lua::CLua& LevelState()
    {
        if (!m_Lua)
        {
            luaapi::InstallFrameworkLuaApi();
            m_Lua = std::make_unique<lua::CLua>("qe_level", false);
            lua::BindKO(*m_Lua);
            qe::BindQuestEngine(*m_Lua);
        }
        return *m_Lua;
    }
    // Runs a chunk in the level state, failing the test when it does not run or logs anything.
    void Lua(const std::string& chunk)
    {
        LogCapture log;
        const bool ran = LevelState().Run(chunk);
        EXPECT_TRUE(ran) << chunk;
        for (const std::string& line : log.Lines()) ADD_FAILURE() << chunk << ": " << line;
    }
    template <class R> R LuaValue(const std::string& expression)
    {
        EXPECT_TRUE(LevelState().Run("function __value() return " + expression + " end")) << expression;
        LogCapture log;
        const R value = LevelState().template CallLuaFunction<R>("__value");
        for (const std::string& line : log.Lines()) ADD_FAILURE() << expression << ": " << line;
        return value;
    }

    std::unique_ptr<lua::CLua> m_Lua;
    std::unique_ptr<ScratchFolder> m_Folder;
    core::CTexturesBlob m_Blob;
    qe::CQuestPtrT m_Quest;
};

using QuestTest = QuestTestOn<GuiTest>;

} // namespace ko::test
