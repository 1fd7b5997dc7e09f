// Sound points: the declared sounds clip objects start at their key points, on the audio manager with the
// capture output, and what pausing, stopping, silencing and destroying the objects does to them.
#include "ClipFixture.h"

#include "anim/ClipSoundList.h"
#include "sound/AudioManager.h"
#include "sound/SoundsLoader.h"
#include "support/AudioCapture.h"

#include "SoundWriters.h"

namespace ko::anim_test
{
namespace
{

using core::CAudioManager;
using misc::anim::CClipSoundList;

class ClipSoundTest : public ClipsTest
{
protected:
    void SetUp() override
    {
        CAudioManager::ResetForTests();
        ClipsTest::SetUp();
        // Two seconds at a constant level, so every started sound is still playing during a test.
        const std::vector<int16_t> pcm(2 * 22050, int16_t(8000));
        std::string declared;
        for (const char* id : {"s0", "second", "s250", "s500", "s1000"})
        {
            m_Folder.Write(std::string("sfx/") + id + ".wav", tools::MakeWav16(pcm, 22050, 1));
            declared += std::string("<sound id=\"") + id + "\" file=\"sfx/" + id + ".wav\" volume=\"80\"/>";
        }
        Write("properties/sounds.xml", "<?xml version=\"1.0\"?><sounds>" + declared + "</sounds>");
        core::CSoundsLoader loader;
        ASSERT_TRUE(loader.Load());
        Audio().LoadSounds(loader);
        loader.Release();
    }
    void TearDown() override
    {
        m_Clip.Clear();
        CAudioManager::ResetForTests();
        ClipsTest::TearDown();
    }

    CAudioManager& Audio() { return CAudioManager::Instance(); }

    // Key points at 0, 250, 500 and 1000 with a sound at each (two at 0: only the first counts).
    CClipObject* Load(int type, const std::string& more = "")
    {
        LoadXml("<Clip id=\"k\" w=\"10\" h=\"10\"><image id=\"o\" vis=\"true\" at=\"" + std::to_string(type) +
                "\" " + more +
                "><kp t=\"0\"/><kp t=\"250\"/><kp t=\"500\"/><kp t=\"1000\"/>"
                "<sd k=\"0\" id=\"s0\"/><sd k=\"0\" id=\"second\"/><sd k=\"250\" id=\"s250\"/>"
                "<sd k=\"500\" id=\"s500\"/><sd k=\"1000\" id=\"s1000\"/><sd k=\"700\" id=\"nothing\"/>"
                "</image></Clip>");
        EXPECT_TRUE(m_Clip.Load("k"));
        return m_Clip.GetObjects().empty() ? nullptr : m_Clip.GetObjects()[0];
    }

    // The sounds started since the last call, in the order they started.
    std::vector<std::string> Started()
    {
        std::vector<std::string> names;
        for (uint32_t id = m_Seen + 1; id <= m_Seen + 64; ++id)
        {
            const sound::CSound* instance = Audio().FindInstance(id);
            if (!instance) continue;
            for (const char* name : {"s0", "second", "s250", "s500", "s1000"})
                if (Audio().FindSoundType(name) == instance->GetType()) names.push_back(name);
            m_Last = id;
        }
        m_Seen = m_Last;
        return names;
    }

    // One frame of application time for the clip and the audio manager.
    void Frame(int ms)
    {
        Tick(ms);
        m_Clip.Update();
        Audio().Update();
    }

    CClip m_Clip;
    uint32_t m_Seen = 0, m_Last = 0;
    ko::test::ScopedCaptureOutput m_Output;
};

using Names = std::vector<std::string>;

TEST_F(ClipSoundTest, MovingThroughAPeriodEndFiresItsSoundsInOrder)
{
    CClipObject* o = Load(1);
    ASSERT_NE(o, nullptr);
    o->SetTime(900, true);
    Started();
    o->MoveTime(1100, true);
    // The key point at 1000, then the one at 0 of the next period: only the first sound point of a time.
    EXPECT_EQ(Started(), (Names{"s1000", "s0"}));
    EXPECT_EQ(CClipSoundList::Count(o), 2u);
}

TEST_F(ClipSoundTest, SetTimeFiresOnlyItsOwnTimeAndMoveTimeEverythingPassed)
{
    CClipObject* o = Load(0);
    ASSERT_NE(o, nullptr);
    Started();
    o->SetTime(500, true);
    EXPECT_EQ(Started(), (Names{"s500"}));
    o->SetTime(0, true);
    EXPECT_EQ(Started(), (Names{"s0"}));
    o->MoveTime(500, true);
    EXPECT_EQ(Started(), (Names{"s250", "s500"}));
    // The frames of a playing object do the same.
    o->SetTime(0, true);
    Started();
    Frame(300);
    EXPECT_EQ(Started(), (Names{"s250"}));
    Frame(300);
    EXPECT_EQ(Started(), (Names{"s500"}));
    // The mix holds them.
    ASSERT_NE(ko::test::ScopedCaptureOutput::Output(), nullptr);
    EXPECT_GT(ko::test::PeakLevel(ko::test::ScopedCaptureOutput::Output()->GetSamples()), 0.1f);
}

TEST_F(ClipSoundTest, StoppedObjectsFireNoSounds)
{
    CClipObject* o = Load(0);
    ASSERT_NE(o, nullptr);
    o->Stop();
    Started();
    o->SetTime(500, true);
    o->MoveTime(1000, true);
    Frame(300);
    EXPECT_TRUE(Started().empty());
}

TEST_F(ClipSoundTest, PauseStopAndDestructionReachTheSounds)
{
    CClipObject* o = Load(0);
    ASSERT_NE(o, nullptr);
    o->SetTime(0, true);
    Started();
    o->MoveTime(500, true);
    ASSERT_EQ(Started(), (Names{"s250", "s500"}));
    const uint32_t first = m_Seen - 1, second = m_Seen;
    ASSERT_NE(Audio().FindInstance(first), nullptr);

    m_Clip.Pause();
    EXPECT_TRUE(Audio().FindInstance(first)->IsPaused());
    EXPECT_TRUE(Audio().FindInstance(second)->IsPaused());
    m_Clip.Play();
    EXPECT_FALSE(Audio().FindInstance(first)->IsPaused());

    m_Clip.Stop();
    EXPECT_EQ(CClipSoundList::Count(o), 0u);
    Audio().Update();
    EXPECT_FALSE(Audio().IsSound(first));
    EXPECT_FALSE(Audio().IsSound(second));

    // An object that goes takes its sounds with it.
    m_Clip.Play();
    o->SetTime(500, true);
    const uint32_t last = Audio().FindInstance(m_Seen + 1) ? m_Seen + 1 : 0;
    ASSERT_NE(last, 0u);
    const size_t before = CClipSoundList::Size();
    m_Clip.Clear();
    EXPECT_EQ(CClipSoundList::Size(), before - 1);
    Audio().Update();
    EXPECT_FALSE(Audio().IsSound(last));
}

TEST_F(ClipSoundTest, DisabledSoundsFallSilentAndNoneStart)
{
    CClipObject* o = Load(0);
    ASSERT_NE(o, nullptr);
    o->SetTime(0, true);
    Started();
    o->SetTime(250, true);
    ASSERT_EQ(Started(), (Names{"s250"}));
    const uint32_t playing = m_Seen;
    ASSERT_EQ(Audio().GetVolume(playing), 80.0f);

    m_Clip.DisableSounds(true);
    EXPECT_TRUE(o->IsSoundsDisabled());
    EXPECT_TRUE(Audio().IsSound(playing));
    EXPECT_EQ(Audio().GetVolume(playing), 0.0f);
    // Twice changes nothing; nothing new starts while disabled.
    Audio().SetVolume(playing, 30.0f);
    m_Clip.DisableSounds(true);
    EXPECT_EQ(Audio().GetVolume(playing), 30.0f);
    o->MoveTime(500, true);
    EXPECT_TRUE(Started().empty());

    m_Clip.DisableSounds(false);
    EXPECT_EQ(Audio().GetVolume(playing), Audio().GetMaxVolume(playing));
    o->SetTime(1000, true);
    EXPECT_EQ(Started(), (Names{"s1000"}));
}

TEST_F(ClipSoundTest, SoundsThatCannotStartAreNotKept)
{
    LoadXml("<Clip id=\"k\" w=\"10\" h=\"10\"><image vis=\"true\"><kp t=\"0\"/><kp t=\"100\"/>"
            "<sd k=\"100\" id=\"undeclared\"/><sd k=\"0\"/></image></Clip>");
    ASSERT_TRUE(m_Clip.Load("k"));
    CClipObject* o = m_Clip.GetObjects()[0];
    o->SetTime(0, true);
    o->MoveTime(100, true);
    EXPECT_EQ(CClipSoundList::Count(o), 0u);
    EXPECT_EQ(Audio().GetInstanceCount(), 0u);
    EXPECT_EQ(o->GetSound(100), StringA88("undeclared"));
    EXPECT_TRUE(o->GetSound(50).empty());
}

} // namespace
} // namespace ko::anim_test
