// A script driving the GUI harness's application itself: its settings, its audio manager on the
// capture output, its time manager, and files (tests/lua/api/scenes/real_state.lua).
#include "SceneScriptFixture.h"

#include "core/settings/Settings.h"
#include "support/LogCapture.h"

namespace ko::test
{
namespace
{

class RealStateTest : public SceneScriptTest
{
protected:
    // Made after the harness's null output, so the application's audio starts on this capture.
    ScopedCaptureOutput m_Capture;

    std::string Call(const std::string& chunk) { return RunLuaChunk(*m_Lua, chunk, chunk); }
    // The loudest sample of the left side mixed over the next n frames of 20 ms.
    float PeakOver(int n)
    {
        ScopedCaptureOutput::Output()->Clear();
        Frames(n, 20);
        return PeakLevel(Side(ScopedCaptureOutput::Output()->GetSamples(), 0));
    }
};

TEST_F(RealStateTest, ScriptUsesSettingsSoundTimersAndFiles)
{
    // Two seconds of 440 Hz at half scale.
    DeclareSounds({"tone"}, 440, 88200);
    ASSERT_NE(ScopedCaptureOutput::Output(), nullptr);
    // The application updates its audio manager each frame, as the game's does.
    core::AppServices services = m_App->GetServices();
    services.audio = &core::CAudioManager::Instance();
    m_App->SetServices(services);
    const std::string options = "<?xml version=\"1.0\"?><options><sound id=\"tone\" volume=\"80\" "
                                "fade=\"200\"/></options>";
    ASSERT_TRUE(core::ParseSettingsXml(m_App->GetSettings(), options.data(), options.size()));
    ASSERT_EQ(RunScript("real_state.lua"), "");

    EXPECT_EQ(PeakOver(3), 0.0f);
    ASSERT_EQ(Call("play()"), "");
    EXPECT_GT(PeakOver(5), 0.2f) << "the sound is heard";
    ASSERT_EQ(Call("fade()"), "");
    const float fading = PeakOver(5);
    EXPECT_GT(fading, 0.0f);
    EXPECT_LT(fading, 0.4f);
    Frames(10, 20);
    EXPECT_LT(PeakOver(3), 0.001f) << "faded out";
    ASSERT_EQ(Call("stop()"), "");
    EXPECT_EQ(PeakOver(3), 0.0f);

    const std::string path = m_Folder.Path() + "/state.xml";
    ASSERT_EQ(Call("save('" + path + "')"), "");
    EXPECT_EQ(Untaken(), "");
}

// A script removes the audio manager's own group (found by its name): every sound type's timer goes
// with it, yet sounds still play and fade, on a group the manager makes anew.
TEST_F(RealStateTest, SoundsPlayAfterTheAudioGroupIsRemoved)
{
    DeclareSounds({"tone"}, 440, 88200);
    ASSERT_NE(ScopedCaptureOutput::Output(), nullptr);
    core::AppServices services = m_App->GetServices();
    services.audio = &core::CAudioManager::Instance();
    m_App->SetServices(services);
    ASSERT_EQ(RunScript("audio_group_removed.lua"), "");

    ASSERT_EQ(Call("play()"), "");
    EXPECT_GT(PeakOver(5), 0.2f) << "the sound is heard";
    ASSERT_EQ(Call("fade()"), "");
    Frames(10, 20);
    EXPECT_LT(PeakOver(3), 0.001f) << "faded out on the new group's time";

    ASSERT_EQ(Call("long_fade_then_remove()"), "");
    Frames(2, 20);
    EXPECT_LT(PeakOver(3), 0.001f) << "the fade whose timer went ended at once";
    ASSERT_EQ(Call("play_again()"), "");
    EXPECT_GT(PeakOver(5), 0.2f) << "heard again";
    EXPECT_EQ(Untaken(), "");
}

// A script nests timer groups 300,000 deep, both ways it can attach one: each chain stops at the tree's
// bound with one refusal, and the frames after advance the deepest group's timer.
TEST_F(RealStateTest, ScriptBuiltTimerGroupsStopAtTheirDepth)
{
    LogCapture log;
    ASSERT_EQ(Call(R"(
        local manager = ko.core.g_Application.GetTimeManager()
        local attach = {
            function(g) return g.AttachGroupTimer('') end,
            function(g) return manager.AttachGroupTimer('', g) end,
        }
        levels, timers, tops = {}, {}, {}
        for way, step in ipairs(attach) do
            local top = manager.AttachGroupTimer('chain' .. way, nil)
            local bottom, level = top, 2
            for i = 1, 300000 do
                local g = step(bottom)
                if g == nil then break end
                bottom, level = g, level + 1
            end
            levels[way], timers[way], tops[way] = level, bottom.AttachTimer(), top
        end
    )"),
              "");
    EXPECT_EQ(log.Count("would nest timer groups deeper than 256; refused"), 2u);
    for (const char* way : {"1", "2"})
    {
        EXPECT_EQ(lua::test::Eval(*m_Lua, std::string("levels[") + way + "]"), "256") << way;
        EXPECT_EQ(lua::test::Eval(*m_Lua, std::string("timers[") + way + "].GetTime()"), "0") << way;
    }
    Frames(3, 20);
    for (const char* way : {"1", "2"})
        EXPECT_EQ(lua::test::Eval(*m_Lua, std::string("timers[") + way + "].GetTime()"), "60") << way;
    ASSERT_EQ(
        Call(
            "for _, top in ipairs(tops) do ko.core.g_Application.GetTimeManager().RemoveGroupTimer(top) end"),
        "");
    Frames(2, 20);
    EXPECT_EQ(Untaken(), "");
}

} // namespace
} // namespace ko::test
