// The Flash host: without a control everything is a harmless no-op with one warning; over the scripted
// control the state machine, "pause_count", quality, paths, the library's loads and frees, the sound and
// the painted texture.
#include "graphics/flash/Flash.h"
#include "graphics/video/VideoFixture.h"
#include "support/ScriptedFlash.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ko;
using namespace ko::graphics;
using namespace ko::graphics::testing;
using ko::test::ScriptedFlashControl;
using ko::test::ScriptedFlashProvider;
using ko::test::ScriptedFlashState;

namespace
{

class FlashTest : public RendererTest
{
protected:
    // Texture-manager and once-only warning state are cleared first so each test starts with no
    // textures and no warning issued; the scripted provider and recording sounds go in before Open
    // so every movie in the test uses them.
    void SetUp() override
    {
        RendererTest::SetUp();
        core::CTextureManager::ResetForTests();
        CFlash::ResetWarningForTests();
        platform::SetFlashProviderForTests(&provider);
        SetMediaSounds(&sounds);
        Open(1024, 768);
    }
    void TearDown() override
    {
        // SetUp's hooks are removed before the base teardown so later tests see no scripted
        // provider or recorded sounds.
        platform::SetFlashProviderForTests(nullptr);
        SetMediaSounds(nullptr);
        core::CTextureManager::ResetForTests();
        RendererTest::TearDown();
    }

    std::u16string Here(const std::u16string& name)
    {
        // Builds the absolute path expected for a relative name: the current folder as UTF-16, a
        // slash, then the name.
        return Utf8ToWide(std::filesystem::current_path().string()) + u"/" + name;
    }
    // The provider records one state per control it makes; at() throws when index i has none.
    ScriptedFlashState& State(size_t i = 0) { return *provider.states.at(i); }

    ScriptedFlashProvider provider;
    RecordingSounds sounds;
};

} // namespace

TEST_F(FlashTest, WithoutAControlNothingPlaysAndOneWarningIsLogged)
{
    // With the provider removed neither movie gets a control, so every call below does nothing and
    // returns its empty value.
    platform::SetFlashProviderForTests(nullptr);
    CFlash movie(u"movie.swf", 64, 48, StringA88("music"));
    CFlash other(u"", 0, 0, StringA88(""));
    EXPECT_FALSE(movie.HasControl());
    EXPECT_FALSE(movie.LoadMovie(u"movie.swf", 64, 48, StringA88("music")));
    EXPECT_EQ(movie.GetTexture(true), nullptr);
    EXPECT_EQ(movie.GetTotalFrames(), -1);
    EXPECT_EQ(movie.GetCurrentFrame(), -1);
    movie.SetVariable(u"name", u"value");
    EXPECT_EQ(movie.GetVariable(u"name"), u"");
    movie.Play();
    movie.Update();
    EXPECT_EQ(movie.GetState(), CFlash::StateStopped);
    CFlash::PauseAll(true);
    EXPECT_EQ(movie.GetState(), CFlash::StateStopped);
    CFlash::PauseAll(false);
    EXPECT_EQ(movie.GetSize(), misc::IntVector(0, 0));
    // Two movies were made without a control, yet the platform warning appears once.
    EXPECT_EQ(CountLog("[platform][2]"), 1);
    EXPECT_TRUE(sounds.calls.empty());
    EXPECT_EQ(CFlash::GetFlashVersion(), 0.0f);
}

TEST_F(FlashTest, TheMovieStartsPlayingWithItsSoundAndMovesThroughItsStates)
{
    CFlash movie(u"movie.swf", 64, 48, StringA88("music"));
    ASSERT_TRUE(movie.HasControl());
    ScriptedFlashState& s = State();
    // The control is set up transparent, with the movie path made absolute from the current folder
    // and the size given to the constructor.
    EXPECT_EQ(s.wmode, u"Transparent");
    EXPECT_EQ(s.scaleMode, 2);
    EXPECT_EQ(s.movie, Here(u"movie.swf"));
    EXPECT_EQ(s.rectWidth, 64);
    EXPECT_EQ(s.rectHeight, 48);
    EXPECT_EQ(movie.GetSize(), misc::IntVector(64, 48));
    EXPECT_EQ(movie.GetState(), CFlash::StatePlaying);
    EXPECT_EQ(sounds.Count("Play music -2"), 1u);
    const uint32_t sound = movie.GetSoundInstance();
    ASSERT_NE(movie.GetTexture(false), nullptr);
    EXPECT_EQ(movie.GetTexture(false)->GetWidth(), 64);

    const size_t calls = s.calls.size();
    movie.Play(); // refused unless stopped
    EXPECT_EQ(s.calls.size(), calls);
    movie.Pause();
    EXPECT_EQ(movie.GetState(), CFlash::StatePaused);
    // Pausing stops the control's playback and pauses the sound instance.
    EXPECT_EQ(s.calls.back(), "StopPlay");
    EXPECT_TRUE(sounds.instances[sound].paused);
    movie.Play(); // a paused movie resumes only through Resume
    EXPECT_EQ(movie.GetState(), CFlash::StatePaused);
    movie.Stop();
    EXPECT_EQ(movie.GetState(), CFlash::StateStopped);
    // Stop rewinds the control to frame 0 and stops the sound; a second Stop sends no call to the
    // control.
    EXPECT_EQ(s.frame, 0);
    EXPECT_TRUE(sounds.instances[sound].stopped);
    const size_t stopped = s.calls.size();
    movie.Stop();
    EXPECT_EQ(s.calls.size(), stopped);
    movie.Play();
    EXPECT_EQ(movie.GetState(), CFlash::StatePlaying);
    movie.Update();
    EXPECT_EQ(movie.GetState(), CFlash::StatePlaying);
    // Once the control reports it finished, the next Update moves the movie to stopped.
    s.finished = true;
    movie.Update();
    EXPECT_EQ(movie.GetState(), CFlash::StateStopped);
    s.frame = 7;
    EXPECT_EQ(movie.GetCurrentFrame(), 7);
    EXPECT_EQ(movie.GetTotalFrames(), 12);
}

TEST_F(FlashTest, PauseAllCountsInPauseCount)
{
    CFlash movie(u"movie.swf", 32, 32, StringA88(""));
    ScriptedFlashState& s = State();
    // The variable is read before any pause, so the first entry is empty.
    std::vector<std::u16string> seen{movie.GetVariable(u"pause_count")};
    std::vector<int> states;
    for (bool pause : {true, true, false, false})
    {
        CFlash::PauseAll(pause);
        seen.push_back(movie.GetVariable(u"pause_count"));
        states.push_back(movie.GetState());
    }
    // Two pauses count up to 2 and two resumes back to 0; the movie stays paused until the count
    // returns to 0, and only then plays again.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"", u"1", u"2", u"1", u"0"}));
    EXPECT_EQ(states, (std::vector<int>{CFlash::StatePaused, CFlash::StatePaused, CFlash::StatePaused,
                                        CFlash::StatePlaying}));
    EXPECT_TRUE(s.playing);
}

TEST_F(FlashTest, PauseCountIsReadAsASaturatingNumber)
{
    // Each case sets pause_count, pauses or resumes once and gives the text expected back:
    // non-numbers read as 0, leading spaces are skipped, trailing text is ignored and the result
    // is held within the int range, so " 12x" becomes 13 and the twenty-digit value becomes
    // 2147483647.
    struct Case
    {
        const char16_t* before;
        bool pause;
        const char16_t* after;
    } cases[] = {
        {u"", true, u"1"},
        {u"-1", true, u"0"},
        {u"abc", true, u"1"},
        {u" 12x", true, u"13"},
        {u"+4", false, u"3"},
        {u"2147483647", true, u"2147483647"},
        {u"99999999999999999999", true, u"2147483647"},
        {u"-2147483648", false, u"-2147483648"},
        {u"-99999999999", false, u"-2147483648"},
    };
    CFlash movie(u"movie.swf", 32, 32, StringA88(""));
    for (const Case& c : cases)
    {
        movie.SetVariable(u"pause_count", c.before);
        CFlash::PauseAll(c.pause);
        EXPECT_EQ(movie.GetVariable(u"pause_count"), std::u16string(c.after)) << WideToUtf8(c.before);
        // The next case overwrites pause_count at its start, so only the playing state carries
        // over.
        CFlash::PauseAll(!c.pause); // undo the pause, so each case starts playing
    }
}

TEST_F(FlashTest, QualityTakesTheThreeIndexesOnly)
{
    CFlash movie(u"movie.swf", 32, 32, StringA88(""));
    // Indexes 0, 1 and 2 give Low, Medium and High; 3 and -1 are out of range and give High.
    const std::pair<int, const char16_t*> cases[] = {
        {1, u"Medium"}, {0, u"Low"}, {2, u"High"}, {3, u"High"}, {-1, u"High"}};
    for (const auto& [index, quality] : cases)
    {
        movie.SetQuality(index);
        EXPECT_EQ(State().quality, quality) << index;
    }
}

TEST_F(FlashTest, RelativePathsComeFromTheCurrentFolder)
{
    CFlash movie(u"", 16, 16, StringA88(""));
    EXPECT_EQ(movie.GetTexture(false), nullptr); // nothing loaded yet
    // An empty path is refused; an absolute path is passed on as given.
    EXPECT_FALSE(movie.LoadMovie(u"", 16, 16, StringA88("")));
    EXPECT_TRUE(movie.LoadMovie(u"/abs/movie.swf", 16, 16, StringA88("")));
    EXPECT_EQ(State().movie, u"/abs/movie.swf");
    const std::u16string deep = u"flash/" + std::u16string(300, u'a') + u".swf";
    // A relative name of over 300 characters is still joined to the current folder.
    EXPECT_TRUE(movie.LoadMovie(deep, 16, 16, StringA88("")));
    EXPECT_EQ(State().movie, Here(deep));
    // A refused movie stops the current one and keeps its texture.
    CTexture* texture = movie.GetTexture(false);
    State().refused.push_back(Here(u"bad.swf"));
    // The provider refuses this path: the load returns false, the movie stops, and the texture and
    // 16 by 16 size from the last good load are kept.
    EXPECT_FALSE(movie.LoadMovie(u"bad.swf", 32, 32, StringA88("")));
    EXPECT_EQ(movie.GetState(), CFlash::StateStopped);
    EXPECT_EQ(movie.GetTexture(false), texture);
    EXPECT_EQ(movie.GetSize(), misc::IntVector(16, 16));
}

TEST_F(FlashTest, TheLibraryIsOpenedByTheFirstMovieAndClosedAfterTheLast)
{
    {
        auto first = std::make_unique<CFlash>(u"a.swf", 8, 8, StringA88(""));
        CFlash second(u"b.swf", 8, 8, StringA88(""));
        EXPECT_EQ(provider.opens, 1);
        // Destroying one of two movies leaves the library open; it closes only when the second
        // goes at the end of the block.
        first.reset();
        EXPECT_EQ(provider.closes, 0);
    }
    EXPECT_EQ(provider.closes, 1);
    EXPECT_EQ(CFlash::GetMovieCount(), 0u);
    {
        CFlash again(u"c.swf", 8, 8, StringA88(""));
        EXPECT_EQ(provider.opens, 2);
        // With the library present, no registered control is asked for.
        EXPECT_EQ(provider.registeredRequests, 0);
    }
    // Without the library the registered control stands in; a library without a control leaves none.
    provider.hasLibrary = false;
    {
        CFlash registered(u"d.swf", 8, 8, StringA88(""));
        EXPECT_TRUE(registered.HasControl());
        // Without the library, the registered control is asked for once and gives the movie a
        // control.
        EXPECT_EQ(provider.registeredRequests, 1);
    }
    EXPECT_EQ(provider.closes, 2);
    provider.hasLibrary = true;
    provider.libraryControls = false;
    CFlash none(u"e.swf", 8, 8, StringA88(""));
    EXPECT_FALSE(none.HasControl());
    // A library that makes no control leaves the movie without one, and the registered control is
    // not asked for again.
    EXPECT_EQ(provider.registeredRequests, 1);
    EXPECT_EQ(CFlash::GetFlashVersion(), 10.5f);
}

TEST_F(FlashTest, TheSoundTakesItsVolumeAndMuteSilencesIt)
{
    CFlash movie(u"movie.swf", 32, 32, StringA88("ambience"));
    const uint32_t id = movie.GetSoundInstance();
    ASSERT_TRUE(sounds.instances.count(id));
    // The movie's sound starts at volume 80; mute sets 0, unmute restores 80, and PauseAll pauses
    // and resumes the same instance.
    EXPECT_EQ(sounds.instances[id].volume, 80.0f);
    movie.SetMute(true);
    EXPECT_EQ(sounds.instances[id].volume, 0.0f);
    movie.SetMute(false);
    EXPECT_EQ(sounds.instances[id].volume, 80.0f);
    CFlash::PauseAll(true);
    EXPECT_TRUE(sounds.instances[id].paused);
    CFlash::PauseAll(false);
    EXPECT_FALSE(sounds.instances[id].paused);
}

TEST_F(FlashTest, RedrawPaintsTheFrameOverTheTexture)
{
    CFlash movie(u"movie.swf", 40, 20, StringA88(""));
    ScriptedFlashState& s = State();
    CTexture* texture = movie.GetTexture(false);
    ASSERT_NE(texture, nullptr);
    // GetTexture(false) hands out the texture without painting, so no draw has happened yet.
    EXPECT_EQ(s.draws, 0);
    // Something already on the surface: the painting covers only what the movie paints.
    std::vector<uint32_t> before(40 * 20, 0xFF0000FFu);
    // The surface is filled with blue first so the parts the control does not paint can be told
    // apart.
    texture->GetSurface()->UploadPixels(before.data());
    s.frame = 3;
    // GetTexture(true) paints the current frame into the same texture and counts one draw.
    ASSERT_EQ(movie.GetTexture(true), texture);
    EXPECT_EQ(s.draws, 1);
    m_Renderer->BeginScene();
    m_Renderer->RenderTexture(texture, 100, 100, 0, Color());
    m_Renderer->EndScene();
    // With the texture drawn at (100, 100), texel (5, 5) shows frame 3's colour while texel (35,
    // 15) keeps the blue.
    EXPECT_EQ(Px(105, 105), ScriptedFlashControl::PaintColour(3));
    EXPECT_EQ(Px(135, 115), 0xFF0000FFu);
    s.frame = 4;
    movie.GetTexture(true);
    m_Renderer->BeginScene();
    m_Renderer->RenderTexture(texture, 100, 100, 0, Color());
    m_Renderer->EndScene();
    // Repainting at frame 4 changes the painted part and again leaves the rest blue.
    EXPECT_EQ(Px(105, 105), ScriptedFlashControl::PaintColour(4));
    EXPECT_EQ(Px(135, 115), 0xFF0000FFu);
}

TEST_F(FlashTest, AMovieWithoutASurfaceHasNoTexture)
{
    // Texture creation fails once, so the movie plays without a surface; GetTexture(true) returns
    // null and the control is never asked to draw.
    platform::GetD3D9Faults().failCreateTexture = 1;
    CFlash movie(u"movie.swf", 32, 32, StringA88(""));
    EXPECT_EQ(movie.GetState(), CFlash::StatePlaying);
    EXPECT_EQ(movie.GetTexture(true), nullptr);
    EXPECT_EQ(State().draws, 0);
}
