#include "support/RendererFixture.h"

#include "graphics/render/FrameMarks.h"

namespace ko::graphics::testing
{
namespace
{

class CountingMarks : public IFrameMarks
{
public:
    void NextFrame() override { marks += "N"; }
    void EndFrame() override { marks += "E"; }
    std::string marks;
};

class FrameMarksTest : public RendererTest
{
protected:
    void TearDown() override
    {
        SetFrameMarks(nullptr);
        RendererTest::TearDown();
    }
};

TEST_F(FrameMarksTest, ScenesMarkTheirStartAndEndOnlyWhenTheyBegin)
{
    Open(64, 48);
    // Before a listener is installed the marks go nowhere.
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->EndScene();

    CountingMarks marks;
    SetFrameMarks(&marks);
    ASSERT_TRUE(m_Renderer->BeginScene());
    EXPECT_EQ(marks.marks, "N");
    m_Renderer->EndScene();
    EXPECT_EQ(marks.marks, "NE");

    // A scene that cannot begin draws nothing and starts no frame.
    platform::GetD3D9Faults().failBeginScene = 1;
    EXPECT_FALSE(m_Renderer->BeginScene());
    EXPECT_EQ(marks.marks, "NE");

    SetFrameMarks(nullptr);
    m_Renderer->CheckDevice();
    if (m_Renderer->BeginScene()) m_Renderer->EndScene();
    EXPECT_EQ(marks.marks, "NE");
}

} // namespace
} // namespace ko::graphics::testing
