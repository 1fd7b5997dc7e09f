// The bundled demo's clips compile, nest and follow their path.
#include "ClipFixture.h"

#include "anim/ClipViewObject.h"
#include "support/TempFolder.h"
#include "support/SourceTree.h"

#include <filesystem>

namespace ko::anim_test
{
namespace
{

using misc::anim::CClipViewObject;

TEST_F(ClipsTest, DemoClipsLoad)
{
    // This file is <source>/tests/anim/DemoClipsTest.cpp.
    ko::test::ScopedCurrentDir demo(ko::test::DemoFolder().string());
    Reload();
    EXPECT_TRUE(CClipsLoader::Instance().IsCompiled());
    // All three from "properties/clips.xml", where the loader looks first: no error on the way.
    EXPECT_EQ(m_Log.Count("Loaded clip: 'properties/clips.xml'"), 1u);
    EXPECT_EQ(m_Log.Count("Can't load clip"), 0u);
    EXPECT_EQ(m_Log.Count("out of place"), 0u);
    EXPECT_EQ(CClipsLoader::Instance().GetClipCount(), 3u);

    // The loading window's bar grows once over its period: its time follows the loading progress.
    CClip bar;
    ASSERT_TRUE(bar.Load("loading_bar"));
    ASSERT_EQ(bar.GetObjects().size(), 1u);
    EXPECT_EQ(bar.GetObjects()[0]->GetPeriodTime(), 2000);

    CClip drift;
    ASSERT_TRUE(drift.Load("attic_drift"));
    ASSERT_EQ(drift.GetObjects().size(), 1u);
    EXPECT_EQ(drift.GetObjects()[0]->GetRecord()->PayloadAs<misc::anim::ImagePayload>().imageId,
              StringA88("attic_background"));

    CClip frame;
    ASSERT_TRUE(frame.Load("attic_frame"));
    ASSERT_EQ(frame.GetPaths().size(), 1u);
    auto* inset = dynamic_cast<CClipViewObject*>(frame.FindObject("inset"));
    ASSERT_NE(inset, nullptr);
    EXPECT_EQ(inset->GetPath(), &frame.GetPaths()[0]);
    EXPECT_EQ(inset->GetClip().GetObjects().size(), 1u);
    EXPECT_EQ(inset->GetClip().GetSize(), misc::FloatVector(192, 144));
    frame.SetTime(0);
    EXPECT_NEAR(inset->GetPos().x, 240, 0.5);
    EXPECT_NEAR(inset->GetPos().y, 60, 0.5);
    frame.SetTime(4000);
    EXPECT_LT(inset->GetColor().alpha, 255);
    CClipsLoader::ResetForTests();
    core::CGamePack::ResetForTests();
}

} // namespace
} // namespace ko::anim_test
