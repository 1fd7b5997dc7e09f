// Damaged and unplayable files through all three video classes: each is refused or plays to a clean end.
#include "graphics/video/OpaqueVideo.h"
#include "graphics/video/TranslucentVideo.h"
#include "graphics/video/VideoStreamSet.h"
#include "graphics/video/VideoFixture.h"

#include <gtest/gtest.h>

using namespace ko;
using namespace ko::graphics;
using namespace ko::graphics::testing;

namespace
{

using DamagedVideoTest = VideoTest;

bool Unplayable(const std::string& name)
{
    return name == "empty" || name == "random" || name == "vorbis only" || name == "4:2:2" ||
           name == "4:4:4" || name == "1048560 wide";
}

} // namespace

TEST_F(DamagedVideoTest, EveryClassRefusesOrEndsCleanly)
{
    int loaded[3] = {0, 0, 0};
    for (const ko::test::DamagedClip& d : ko::test::DamagedClips())
    {
        SCOPED_TRACE(d.name);
        const std::string path = Write("damaged.ogv", d.bytes);
        COpaqueVideo opaque;
        CTranslucentVideo translucent;
        CVideoPlayer player;
        const bool ok[3] = {opaque.LoadFromFile(path.c_str()),
                            translucent.LoadFromFile(path.c_str(), path.c_str()),
                            player.LoadFromFile(path.c_str())};
        if (Unplayable(d.name))
        {
            EXPECT_FALSE(ok[0]);
            EXPECT_FALSE(ok[1]);
            EXPECT_FALSE(ok[2]);
        }
        for (int i = 0; i < 3; ++i) loaded[i] += ok[i];
        opaque.AttachSound("music");
        for (int step = 0; step < 12; ++step)
        {
            Tick(40);
            opaque.Update();
            translucent.Update();
            player.Update();
            opaque.Draw(*m_Renderer, 0, 0);
            translucent.Draw(*m_Renderer, 0, 0);
            player.Draw(*m_Renderer, 0, 0);
        }
        // Six frames at most: the opaque clip has ended and given its sound back.
        EXPECT_FALSE(opaque.IsLoaded());
        EXPECT_EQ(opaque.IsEnded(), ok[0]);
        EXPECT_LE(player.GetTime(), std::max(player.GetDuration(), 480.0f) + 0.01f);
    }
    // The cuts late in the data and the whole clips still load.
    for (int i = 0; i < 3; ++i) EXPECT_GT(loaded[i], 10) << i;
    for (const auto& [id, instance] : sounds.instances) EXPECT_TRUE(instance.stopped) << id;
}

// A clip whose decoder refuses every picture packet has no picture: nothing is converted from planes
// the decoder never filled, and the clips that need a first picture do not load.
TEST_F(DamagedVideoTest, NoPictureDecodedNothingConverted)
{
    videogen::Options o = ko::test::ClipOptions(32, 32, 4);
    std::vector<uint8_t> bytes = videogen::MakeClip(o);
    ASSERT_GT(ko::test::MarkPacketsAsHeaders(bytes, ko::test::TheoraSerial(bytes), 3), 0);
    const std::string path = Write("refused.ogv", bytes);

    CVideoStreamSet set;
    ASSERT_TRUE(set.Load(path.c_str()));
    ASSERT_TRUE(set.StartDecoder(4096, 4096));
    platform::YuvPicture picture;
    for (int step = 0; step < 8 && set.DecodeStep() != CVideoStreamSet::Step::Ended;) ++step;
    EXPECT_FALSE(set.GetPicture(picture));

    COpaqueVideo opaque;
    CTranslucentVideo translucent;
    EXPECT_FALSE(opaque.LoadFromFile(path.c_str()));
    EXPECT_FALSE(translucent.LoadFromFile(path.c_str(), path.c_str()));
    opaque.Draw(*m_Renderer, 0, 0);
    translucent.Draw(*m_Renderer, 0, 0);

    // The same clip whole has its picture after the first step.
    CVideoStreamSet whole;
    ASSERT_TRUE(whole.Load(Write("whole.ogv", o).c_str()));
    ASSERT_TRUE(whole.StartDecoder(4096, 4096));
    for (int h = 0; h < 4; ++h) whole.DecodeStep();
    EXPECT_TRUE(whole.GetPicture(picture));
}
