// The game's Lua bench with the quest engine bound into "main" as well, the working folder made the
// current one (the fixture quest, its clips and "scripts/game_engine/quest.lua" are read from it), and
// the quest engine's singletons reset around each case.
#pragma once

#include "GameLuaFixture.h"

#include "quest/effects/EffectsList.h"
#include "quest/image/QuestData.h"
#include "quest/luaapi/LevelBinding.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "quest/threads/LuaThreadManager.h"
#include "quest/widgets/Cursor.h"

#include "anim/ClipsLoader.h"
#include "core/files/GamePack.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "support/TempFolder.h"

#include <optional>

namespace ko::test
{

class QuestLuaTest : public GameLuaTest
{
protected:
    void SetUp() override
    {
        GameLuaTest::SetUp();
        if (HasFatalFailure()) return;
        ResetQuest();
        m_Here.emplace(m_Folder.Path());
        m_Folder.Write("properties/quest.xml",
                       ReadTextFile(SourceRoot() / "tests" / "fixtures" / "quest" / "quest.xml"));
        // Two image objects share an id; "late" has no key point at time 0; "inner" nests "box".
        const std::string box = "p=\"10 5\" py=\"-10 -5 10 -5 10 5 -10 5\"";
        const std::string keys = "<kp t=\"0\" " + box + " c=\"-1\"/><kp t=\"1000\" " + box + " c=\"-1\"/>";
        m_Folder.Write("properties/clips.xml",
                       "<?xml version=\"1.0\"?><clips>"
                       "<Clip id=\"box\" w=\"20\" h=\"10\"><image id=\"i\" vis=\"true\" " +
                           box + ">" + keys +
                           "</image></Clip>"
                           "<Clip id=\"fx\" w=\"20\" h=\"10\">"
                           "<image id=\"a\" vis=\"true\" " +
                           box + ">" + keys + "</image><image id=\"a\" vis=\"true\" " + box + ">" + keys +
                           "</image><image id=\"late\" vis=\"true\" " + box + "><kp t=\"100\" " + box +
                           " c=\"-1\"/></image><text id=\"t\" tx=\"hi\" vis=\"true\" " + box + ">" + keys +
                           "</text><clip id=\"inner\" clip_id=\"box\" vis=\"true\" " + box + ">" + keys +
                           "</clip></Clip>"
                           "<Clip id=\"loop\" w=\"20\" h=\"10\"><image id=\"l\" vis=\"true\" at=\"1\" " +
                           box + ">" + keys + "</image></Clip></clips>");
        // One declared picture, for the clip helpers to put into clips.
        PngImage pic;
        pic.width = pic.height = 2;
        for (int i = 0; i < 4; ++i) pic.samples.insert(pic.samples.end(), {255, 0, 0, 255});
        m_Folder.WriteBytes("gfx/pic.png", EncodePNG(pic));
        m_Folder.Write("properties/resources.xml",
                       "<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/pic.png\"/></surfaces>"
                       "<group id=\"g\"><image id=\"pic\" path=\"gfx/pic.png\"/></group></r>");
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(m_Blob.Load());
        core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
        ASSERT_TRUE(misc::anim::CClipsLoader::Instance().Load());
        qe::BindQuestEngine(*m_Lua);
    }
    void TearDown() override
    {
        qe::SetLevelBinding(nullptr);
        ResetQuest();
        GameLuaTest::TearDown();
        m_Blob.Release();
        m_Here.reset();
        core::CGamePack::ResetForTests();
    }
    void ResetQuest()
    {
        qe::CEffectsList::ResetForTests();
        qe::CLuaThreadManager::ResetForTests();
        qe::CQuestData::ResetForTests();
        qe::CCursor::ResetForTests();
        misc::anim::CClipsLoader::ResetForTests();
    }

    std::optional<ScopedCurrentDir> m_Here;
    core::CTexturesBlob m_Blob;
};

} // namespace ko::test
