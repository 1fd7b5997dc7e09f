/*
 * Tests CImage against a renderer opened at 1024 x 768: each case draws inside one scene through
 * Frame, then reads back pixels or the device's primitive counter. LitBox finds the bounding box
 * of one colour in the top left 300 x 300 pixels, so expected placements compare as rectangles.
 * The cases cover the default rectangle taken from the texture, the draw forms with scale and
 * matrices, integer truncation, source rectangles and box mode, animation timers and their copies,
 * and lookup of textures by name through a surface owner.
 */
#include "support/RendererFixture.h"

#include "graphics/images/Image.h"

namespace ko::graphics::testing
{
namespace
{

using misc::FloatRect;

class ImageTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        Open(1024, 768);
    }

    // Draws inside one scene and presents.
    template <class F> void Frame(F&& draw)
    {
        ASSERT_TRUE(m_Renderer->BeginScene());
        draw();
        m_Renderer->EndScene();
    }

    // The lit rectangle of colour c around (x, y): left, top, right and bottom pixel.
    misc::IntRect LitBox(uint32_t c) const
    {
        // The box starts inverted, so a colour that is never drawn gives a negative width; only x
        // and y below 300 are scanned, so tests must draw there.
        int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                if (Px(x, y) == c)
                {
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
                }
        return misc::IntRect(l, t, r - l + 1, b - t + 1);
    }

    CTexture* Solid(int w, int h, uint32_t c)
    {
        return MakeTexture(w, h, std::vector<uint32_t>(size_t(w) * h, c));
    }

    // Two 4 x 4 frames side by side, red then green, 100 ms each, looping.
    CTexture* Animated()
    {
        std::vector<uint32_t> p(32);
        // Each row of the 8-wide texture has columns 0 to 3 red and 4 to 7 green, so the left half
        // is frame 0.
        for (int i = 0; i < 32; ++i) p[i] = (i % 8) < 4 ? 0xFFFF0000u : 0xFF00FF00u;
        CTexture* texture = MakeTexture(8, 4, p);
        TextureFrameInfo* info = TextureFrameInfo::Allocate(2);
        info->animType = TextureAnimLoop;
        info->width = 4;
        info->height = 4;
        info->cellCount = 2;
        info->sequenceLength = 2;
        info->delays[0] = info->delays[1] = 100;
        info->frameMap[0] = 0;
        info->frameMap[1] = 1;
        // The total is the sum of the two 100 ms delays.
        info->totalTime = 200;
        // The UV rectangles split the texture at its middle, one half per cell.
        info->Rects()[0] = UVRect{0.0f, 0.0f, 0.5f, 1.0f};
        info->Rects()[1] = UVRect{0.5f, 0.0f, 1.0f, 1.0f};
        texture->SetFrameInfo(info);
        return texture;
    }
};

TEST_F(ImageTest, InitTakesTheTextureSizeAndDefaults)
{
    CTexture* texture = Solid(20, 10, 0xFFFF0000u);
    CImage image(texture);
    EXPECT_EQ(image.GetRect(), FloatRect(0, 0, 20, 10));
    EXPECT_EQ(image.GetTextureSize(), misc::IntVector(20, 10));
    EXPECT_EQ(image.GetScale(), 1.0f);
    EXPECT_EQ(image.GetColor(), Color());
    EXPECT_EQ(image.GetFlags(), 0u);
    EXPECT_FALSE(image.IsAnimated());
    EXPECT_EQ(image.GetFrameCount(), 1);
    EXPECT_EQ(image.GetAnimationK(), 1.0f);
    // A zero width is replaced by the texture's width of 20, while the given height of 30 stays.
    image.SetRect(FloatRect(5, 6, 0, 30));
    EXPECT_EQ(image.GetRect(), FloatRect(5, 6, 20, 30));

    CImage none;
    none.SetRect(FloatRect(1, 2, 0, 0));
    EXPECT_EQ(none.GetRect(), FloatRect(1, 2, 0, 0)); // without a texture it stays 0 and draws nothing
    EXPECT_EQ(none.GetTextureSize(), misc::IntVector(0, 0));
    EXPECT_EQ(none.GetFrameCount(), 0);
    Frame([&] { none.Draw(*m_Renderer); });
    // No primitive reaches the device for the image without a texture.
    EXPECT_EQ(Device()->GetCounters().primitives, 0);
}

TEST_F(ImageTest, DrawFormsPlaceTheTexture)
{
    CTexture* texture = Solid(20, 10, 0xFFFF0000u);
    CImage image(texture);
    image.SetRect(FloatRect(30, 40, 50, 20));
    Frame([&] { image.Draw(*m_Renderer); });
    EXPECT_EQ(LitBox(0xFFFF0000u), misc::IntRect(30, 40, 50, 20));

    image.SetScale(2.0f); // the size scales, the position does not
    // With only a point, the size is the texture's 20 x 10 times the scale, giving 40 x 20 at (10,
    // 20); the stored 50 x 20 rectangle is not used.
    Frame([&] { image.Draw(*m_Renderer, 10.0f, 20.0f); });
    EXPECT_EQ(LitBox(0xFFFF0000u), misc::IntRect(10, 20, 40, 20));

    // With a rectangle the scale still multiplies its size: 5 x 5 becomes 10 x 10 at (7, 8).
    Frame([&] { image.Draw(*m_Renderer, FloatRect(7, 8, 5, 5)); });
    EXPECT_EQ(LitBox(0xFFFF0000u), misc::IntRect(7, 8, 10, 10));

    image.SetScale(1.0f);
    // The passed matrix moves the stored rectangle at (30, 40) by (100, 1).
    Frame([&] { image.DrawTransformed(*m_Renderer, misc::MatrixTranslation(100, 1)); });
    EXPECT_EQ(LitBox(0xFFFF0000u), misc::IntRect(130, 41, 50, 20));

    image.SetTransformationMatrix(misc::MatrixScale(2, 1));
    // The image's own matrix doubles x for both the position 10 and the width 10, giving (20, 10)
    // and 20 wide.
    Frame([&] { image.Draw(*m_Renderer, FloatRect(10, 10, 10, 10)); });
    EXPECT_EQ(LitBox(0xFFFF0000u), misc::IntRect(20, 10, 20, 10));
    // The image's matrix is undone after the draw.
    EXPECT_EQ(m_Renderer->GetMatrix(), misc::MatrixIdentity());

    // A zero scale draws nothing at all.
    image.SetScale(0.0f);
    Device()->ResetCounters();
    Frame([&] { image.Draw(*m_Renderer); });
    EXPECT_EQ(Device()->GetCounters().primitives, 0);
}

TEST_F(ImageTest, IntegerDestinationTruncatesEveryValue)
{
    CImage image(Solid(4, 4, 0xFF00FF00u));
    image.SetFlags(CImage::FlagIntDest);
    // Every value is cut toward zero rather than rounded: 10.7 gives 10, 99.9 gives 99 and 50.5
    // gives 50.
    Frame([&] { image.Draw(*m_Renderer, FloatRect(10.7f, 3.2f, 99.9f, 50.5f)); });
    EXPECT_EQ(LitBox(0xFF00FF00u), misc::IntRect(10, 3, 99, 50));
}

TEST_F(ImageTest, SourceRectanglesAndBoxes)
{
    // Left half blue, right half red.
    std::vector<uint32_t> p(16 * 16, 0xFF0000FFu);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) p[size_t(y) * 16 + x] = 0xFFFF0000u;
    CImage image(MakeTexture(16, 16, p));
    // Without a source rectangle the whole texture is reported, and HasSourceRect stays false.
    EXPECT_EQ(image.GetSourceRect(), misc::ShortRect(0, 0, 16, 16));
    EXPECT_FALSE(image.HasSourceRect());
    image.SetSourceRect(misc::IntRect(8, 0, 8, 16));
    EXPECT_EQ(image.GetSourceRect(), misc::ShortRect(8, 0, 8, 16));
    Frame([&] { image.Draw(*m_Renderer, FloatRect(50, 50, 8, 16)); });
    EXPECT_EQ(LitBox(0xFFFF0000u), misc::IntRect(50, 50, 8, 16));
    // Only the red half is sampled, and the pixel just left of the destination stays opaque black.
    EXPECT_EQ(Px(50, 50), 0xFFFF0000u);
    EXPECT_EQ(Px(49, 50), 0xFF000000u);

    // A negative width leaves no source rectangle set.
    image.SetSourceRect(misc::IntRect(3, 3, -1, 10));
    EXPECT_FALSE(image.HasSourceRect());

    // As a box the 16 x 16 texture keeps its corners of 16 / 3 in a 40 x 40 destination: per axis a
    // corner, five middle cells, a rest of 2.67 and a corner.
    image.SetFlags(CImage::FlagBoxImage);
    Device()->ResetCounters();
    Frame([&] { image.Draw(*m_Renderer, FloatRect(100, 100, 40, 40)); });
    // Eight cells per axis make 64 quads of two triangles each.
    EXPECT_EQ(Device()->GetCounters().primitives, 2 * 8 * 8);
    EXPECT_EQ(Px(101, 101), 0xFF0000FFu);
    // (138, 101) lies in the top right corner cell, which samples the red right half.
    EXPECT_EQ(Px(138, 101), 0xFFFF0000u);
}

TEST_F(ImageTest, AnimatedImagesShowTheFrameOfTheirTimer)
{
    CTexture* texture = Animated();
    CImage image(texture);
    ASSERT_TRUE(image.IsAnimated());
    // The rectangle takes one cell's 4 x 4 size, not the 8 x 4 texture's.
    EXPECT_EQ(image.GetRect(), FloatRect(0, 0, 4, 4));
    image.SetSourceRect(misc::IntRect(0, 0, 2, 2)); // ignored while animated
    EXPECT_FALSE(image.HasSourceRect());

    Frame([&] { image.Draw(*m_Renderer, 10.0f, 10.0f); });
    EXPECT_TRUE(NearArgb(Px(11, 11), 0xFFFF0000u, 2));
    // 150 ms is past frame 0's 100 ms delay, so frame 1, green, shows.
    image.SetTime(150);
    EXPECT_EQ(image.GetTime(), 150);
    Frame([&] { image.Draw(*m_Renderer, 10.0f, 10.0f); });
    EXPECT_TRUE(NearArgb(Px(11, 11), 0xFF00FF00u, 2));
    image.SetFrame(0);
    // Choosing frame 0 sets the time to that frame's start.
    EXPECT_EQ(image.GetTime(), 0);

    // A copy runs on its own clone of the timer.
    image.SetTime(120);
    image.SetAnimationK(2.0f);
    CImage copy(image);
    EXPECT_EQ(copy.GetTime(), 120);
    EXPECT_EQ(copy.GetAnimationK(), 2.0f);
    // Changing the copy's time leaves the original at 120.
    copy.SetTime(10);
    EXPECT_EQ(image.GetTime(), 120);
    CImage assigned;
    assigned = image;
    EXPECT_EQ(assigned.GetTime(), 120);

    // Init restarts it; a still texture drops the timer.
    image.Init();
    EXPECT_EQ(image.GetTime(), 0);
    EXPECT_EQ(image.GetAnimationK(), 1.0f);
    // With reinit set, the still texture drops the timer, so later times read back as 0.
    image.SetTexture(Solid(2, 2, 0xFFFFFFFFu), true);
    EXPECT_FALSE(image.IsAnimated());
    image.SetTime(50);
    EXPECT_EQ(image.GetTime(), 0);
    // Without reinit an animated texture still gets a timer.
    image.SetTexture(texture, false);
    image.SetTime(30);
    EXPECT_EQ(image.GetTime(), 30);
}

class NamedTextures : public ISurfaceOwner
{
public:
    void LoadSurface(CSurface&) override {}
    void AddUsedMemory(uint32_t) override {}
    void SubUsedMemory(uint32_t) override {}
    void ReleaseRenderTargets() override {}
    void ReleaseAllTextures() override {}
    // Only the name "logo" resolves; any other name gives null.
    CTexture* GetItem(const char* name) override { return std::string(name) == "logo" ? texture : nullptr; }
    CTexture* texture = nullptr;
};

TEST_F(ImageTest, ImagesByNameComeFromTheTextureOwner)
{
    NamedTextures owner;
    owner.texture = Solid(6, 3, 0xFFFFFFFFu);
    // Images built from a name look it up through this owner; it is reset to null at the end of
    // the test.
    SetSurfaceOwner(&owner);
    CImage logo(StringA88("logo"));
    EXPECT_EQ(logo.GetTexture(), owner.texture);
    EXPECT_EQ(logo.GetRect(), FloatRect(0, 0, 6, 3));
    CImage unknown(StringA88("nothing"));
    EXPECT_EQ(unknown.GetTexture(), nullptr);
    unknown.SetTexture(StringA88("logo"), true);
    EXPECT_EQ(unknown.GetTexture(), owner.texture);
    // An unknown name replaces the previous texture with null.
    unknown.SetTexture(StringA88(""), true);
    EXPECT_EQ(unknown.GetTexture(), nullptr);
    SetSurfaceOwner(nullptr);
}

} // namespace
} // namespace ko::graphics::testing
