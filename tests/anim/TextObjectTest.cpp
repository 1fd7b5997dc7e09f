// Text objects: their text flags, the box that grows to fit the text (with their key points), and text
// with a background drawn in a clip on the memory sink.
#include "ClipDrawFixture.h"

#include "anim/TextObject.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextFixture.h"
#include "graphics/text/TextRender.h"

namespace ko::anim_test
{
namespace
{

using graphics::testing::Argb;
using misc::FloatRect;
using misc::FloatVector;
using misc::Poly4;
using misc::Poly4FromRect;
using misc::anim::CTextObject;

// Centred rectangle of 2 * halfWidth by 2 * halfHeight, the shape the tests expect for the poly of
// an object whose pos is its centre.
Poly4 Box(float halfWidth, float halfHeight)
{
    return Poly4FromRect(FloatRect(-halfWidth, -halfHeight, 2 * halfWidth, 2 * halfHeight));
}

TEST(TextFlagsTest, LayoutFlagsComeFromTheAlignmentAndLineBits)
{
    // Each case pairs text flags with the layout flags LayoutFlags must give for them; a failure
    // prints the input in hex.
    const struct
    {
        int textFlags;
        uint32_t layout;
    } cases[] = {{0x1492, 0x248}, {0x3F, 0x7E0}, {0x40, 0}, {0x1000, 0x8}, {0xFFF, 0x7E0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CTextObject::LayoutFlags(c.textFlags), c.layout) << std::hex << c.textFlags;
    CTextObject fresh;
    // A new object starts with 5266, which is 0x1492, the first case above, and insets of 5.
    EXPECT_EQ(fresh.GetTextFlags(), 5266);
    EXPECT_EQ(fresh.GetInsets()[0], 5.0f);
    EXPECT_EQ(fresh.GetInsets()[3], 5.0f);
    EXPECT_EQ(fresh.GetType(), std::string("text"));
}

class TextObjectTest : public ClipDrawTest
{
protected:
    void SetUp() override
    {
        ClipDrawTest::SetUp();
        core::CFontManager::ResetForTests();
        // The atlas pixels are pushed row by row, y outer and x inner, which is the order the
        // image is read in.
        TestImage atlas{graphics::testing::kBlockAtlasWidth, graphics::testing::kBlockAtlasHeight, {}};
        for (int y = 0; y < atlas.height; ++y)
            for (int x = 0; x < atlas.width; ++x)
                atlas.pixels.push_back(graphics::testing::BlockAtlasPixel(x, y));
        // "panel" and "green" are the same opaque green; "red" is used to show a normal blend
        // after additive text.
        DeclareImages({{"blocks_tex", atlas},
                       {"panel", SolidImage(16, 16, 0xFF00FF00u)},
                       {"green", SolidImage(32, 32, 0xFF00FF00u)},
                       {"red", SolidImage(32, 32, 0xFFFF0000u)}});
        m_Folder.Write("fonts/blocks.xml", ToBytes(graphics::testing::BlocksFontXml()));
        m_Folder.Write("properties/fonts.xml",
                       ToBytes("<?xml version=\"1.0\"?><fonts><font id=\"blocks\" image=\"blocks_tex\" "
                               "file=\"fonts/blocks.xml\"/></fonts>"));
        core::CGamePack::ResetForTests();
        core::CResourceDeclarations declarations;
        declarations.Load("properties/fonts.xml", nullptr);
        core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
        m_Font = core::CFontManager::Instance().GetItem("blocks");
        // Fatal here, because the tests compare fonts and measurements against m_Font.
        ASSERT_NE(m_Font, nullptr);
    }
    void TearDown() override
    {
        // TearDown undoes SetUp in reverse: the clip first, then the fonts, then the fixture.
        m_Clip = CClip();
        core::CFontManager::ResetForTests();
        ClipDrawTest::TearDown();
    }

    // Wraps the attributes and key points into one text object "txt" in a 400 by 200 clip, reloads
    // m_Clip and returns that object. The result is null when it is missing or not a CTextObject.
    CTextObject* LoadText(const std::string& attributes, const std::string& keyPoints = "")
    {
        LoadClips("<Clip id=\"t\" w=\"400\" h=\"200\"><text id=\"txt\" vis=\"true\" " + attributes + ">" +
                  keyPoints + "</text></Clip>");
        EXPECT_TRUE(m_Clip.Load("t"));
        return dynamic_cast<CTextObject*>(m_Clip.FindObject("txt"));
    }

    // Measures with the same layout flags the object derives from its text flags. A failed
    // measurement fails the test, but a size is still returned.
    misc::IntVector Measure(const std::u16string& text, int textFlags, const misc::IntRect& box)
    {
        misc::IntVector size;
        graphics::CTextRender render;
        EXPECT_TRUE(
            render.CalcTextSize(m_Font, text.c_str(), box, CTextObject::LayoutFlags(textFlags), 0, size));
        return size;
    }

    const graphics::CFont* m_Font = nullptr;
    CClip m_Clip;
};

TEST_F(TextObjectTest, RecordsGiveTheirValuesAndZerosForTheRest)
{
    CTextObject* text = LoadText("");
    ASSERT_NE(text, nullptr);
    // A record without attributes gives zeros: flags 0 rather than the 5266 of a newly built
    // object, no insets, the default colour and no font.
    EXPECT_EQ(text->GetTextFlags(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(text->GetInsets()[i], 0.0f);
    EXPECT_EQ(text->GetBackgroundColor(), graphics::Color());
    EXPECT_EQ(text->GetFont(), nullptr);

    text = LoadText("ft=\"blocks\" tx=\"ab\" tx_fl=\"18\" bk=\"panel\" bk_c=\"-16777216\" ins=\"1 2 3 4\" "
                    "bnd=\"0 0 300 50\"");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetFont(), m_Font);
    EXPECT_EQ(text->GetFontId(), StringA88("blocks"));
    EXPECT_EQ(text->GetBackgroundId(), StringA88("panel"));
    // -16777216 is 0xFF000000 read as a signed 32-bit value, giving opaque black.
    EXPECT_EQ(text->GetBackgroundColor(), graphics::Color(0, 0, 0, 255));
    EXPECT_EQ(text->GetInsets()[3], 4.0f);
    EXPECT_EQ(text->GetTextKey(), "ab");
    EXPECT_EQ(text->GetText(), u"ab");
    // A text smaller than its bounds leaves them as they are.
    EXPECT_EQ(text->GetBounds(), FloatRect(0, 0, 300, 50));

    // An unknown font keeps the one there is; references to strings are resolved.
    text->SetFontById("nothing");
    EXPECT_EQ(text->GetFont(), m_Font);
    // In a key "$$" comes out as a single "$"; text set from a UTF-16 string keeps no key at all.
    text->SetText(std::string("a$$b"));
    EXPECT_EQ(text->GetTextKey(), "a$$b");
    EXPECT_EQ(text->GetText(), u"a$b");
    text->SetText(std::u16string(u"c$$d"));
    EXPECT_TRUE(text->GetTextKey().empty());
    EXPECT_EQ(text->GetText(), u"c$d");
}

TEST_F(TextObjectTest, ALongerTextWidensTheBoxAndEveryKeyPoint)
{
    const std::string twenty(20, 'a');
    // Twenty characters measure 200 wide under 0x482 (1154, the flags used below), twice the 100
    // of the bounds.
    ASSERT_EQ(Measure(std::u16string(20, u'a'), 0x482, misc::IntRect(0, 0, 100, 40)).x, 200);
    const std::string box = "py=\"-50 -20 50 -20 50 20 -50 20\"";
    CTextObject* text =
        LoadText("ft=\"blocks\" tx=\"" + twenty + "\" tx_fl=\"1154\" bnd=\"0 0 100 40\" p=\"200 100\" " + box,
                 "<kp t=\"0\" p=\"200 100\" " + box + "/><kp t=\"100\" p=\"250 100\" " + box + "/>");
    ASSERT_NE(text, nullptr);
    // Rescaled about the centre both ways: 50 more on each side, the same height.
    EXPECT_EQ(text->GetBounds(), FloatRect(0, 0, 200, 40));
    EXPECT_EQ(text->GetPoly(), Box(100, 20));
    EXPECT_EQ(text->GetPos(), FloatVector(200, 100));
    // The object holds its own widened key points while the record keeps the original half-width
    // of 50.
    ASSERT_TRUE(text->OwnsKeyPoints());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(text->GetKeyPoints()[i].poly, Box(100, 20)) << i;
    EXPECT_EQ(text->GetRecord()->KeyPoints()[0].poly, Box(50, 20));
    // The key points carry it: at 100 the object moved and kept the wider box.
    text->SetTime(100, true);
    // At time 100 the pos comes from the second key point, and the poly keeps the widened box.
    EXPECT_EQ(text->GetPos(), FloatVector(250, 100));
    EXPECT_EQ(text->GetPoly(), Box(100, 20));

    // Kept at the left edge instead: the right side takes all 100, and the pivot keeps its place in the
    // middle of the box.
    text = LoadText("ft=\"blocks\" tx=\"" + twenty + "\" tx_fl=\"66\" bnd=\"0 0 100 40\" " + box);
    EXPECT_EQ(text->GetLocation().GetPoly(), Poly4FromRect(FloatRect(-50, -20, 200, 40)));
    EXPECT_EQ(text->GetPoly(), Box(100, 20));
    // No p attribute, so pos starts at 0. The location's poly now spans -50..150, whose middle is
    // 50, and the pos moves there while the poly stays centred.
    EXPECT_EQ(text->GetPos(), FloatVector(50, 0));
}

TEST_F(TextObjectTest, MeasuredAsLinesOnlyTheHeightFollowsTheText)
{
    const std::string words = "aaaa aaaa aaaa aaaa aaaa aaaa";
    CTextObject* text = LoadText("ft=\"blocks\" tx=\"" + words + "\" tx_fl=\"5266\" bnd=\"0 0 100 20\" " +
                                 "py=\"-50 -10 50 -10 50 10 -50 10\"");
    ASSERT_NE(text, nullptr);
    misc::IntRect last;
    graphics::CTextRender render;
    const std::u16string wide = Utf8ToWide(words);
    ASSERT_TRUE(render.CalcCharPos(m_Font, wide.c_str(), misc::IntRect(0, 0, 100, 20),
                                   CTextObject::LayoutFlags(5266), 0, int(wide.size()) - 1, last));
    ASSERT_GT(last.y + last.height, 20);
    // The width stays 100 and the height becomes the bottom of the last character.
    EXPECT_EQ(text->GetBounds(), FloatRect(0, 0, 100, float(last.y + last.height)));

    // An empty text has no last character: nothing to measure, the bounds stay.
    text = LoadText("ft=\"blocks\" tx=\"\" tx_fl=\"4096\" bnd=\"0 0 100 40\"");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetBounds(), FloatRect(0, 0, 100, 40));
}

TEST_F(TextObjectTest, ResetPolyReturnsTheBoxToTheBounds)
{
    CTextObject* text = LoadText("tx_fl=\"1154\" bnd=\"0 0 80 30\" py=\"-10 -5 10 -5 10 5 -10 5\"");
    ASSERT_NE(text, nullptr);
    // Without a font nothing is measured, and ResetPoly turns the 20 by 10 poly into the 80 by 30
    // bounds about the centre.
    text->ResetPoly();
    EXPECT_EQ(text->GetPoly(), Box(40, 15));
    // A box without size cannot be scaled: it stays as it is.
    text->SetPoly(Poly4());
    text->ResetPoly();
    EXPECT_EQ(text->GetPoly(), Poly4());
    std::unique_ptr<misc::anim::CClipObject> clone(text->Clone());
    // The clone keeps the record's bounds.
    EXPECT_EQ(static_cast<CTextObject*>(clone.get())->GetBounds(), FloatRect(0, 0, 80, 30));
}

TEST_F(TextObjectTest, TextWithABackgroundDrawsInItsBoxCutToTheClip)
{
    // The colour attribute is read as a signed 32-bit value, so opaque red is passed as a negative
    // number.
    const int red = int32_t(0xFFFF0000u);
    LoadClips(
        "<Clip id=\"t\" w=\"400\" h=\"200\">"
        "<text id=\"plain\" vis=\"true\" ft=\"blocks\" tx=\"###\" tx_fl=\"18\" bk=\"panel\" ins=\"5 5 5 5\" "
        "bnd=\"0 0 100 40\" p=\"100 100\" py=\"-50 -20 50 -20 50 20 -50 20\" c=\"" +
        std::to_string(red) +
        "\"/>"
        "<text id=\"edge\" vis=\"true\" bk=\"panel\" ins=\"5 5 5 5\" bnd=\"0 0 100 40\" p=\"380 100\" "
        "py=\"-50 -20 50 -20 50 20 -50 20\"/>"
        "<text id=\"flat\" vis=\"true\" bk=\"panel\" ins=\"5 5 5 5\" bnd=\"0 0 0 40\" p=\"250 40\" "
        "py=\"-50 -20 50 -20 50 20 -50 20\"/>"
        "<image i_id=\"green\" vis=\"true\" p=\"250 160\" py=\"-30 -30 30 -30 30 30 -30 30\"/>"
        "<text id=\"glow\" vis=\"true\" ft=\"blocks\" tx=\"#\" tx_fl=\"18\" add_b=\"true\" bnd=\"0 0 60 60\" "
        "p=\"250 160\" py=\"-30 -30 30 -30 30 30 -30 30\" c=\"" +
        std::to_string(red) +
        "\"/>"
        "<image i_id=\"red\" vis=\"true\" p=\"230 140\" py=\"-4 -4 4 -4 4 4 -4 4\"/></Clip>");
    ASSERT_TRUE(m_Clip.Load("t"));
    m_Clip.SetPos(FloatVector(512, 384));
    Frame([&] { m_Clip.Draw(*m_Renderer); });
    // The clip's top-left corner is at (312, 284); "plain"'s box spans 50..150 x 80..120 of the clip.
    auto at = [&](int x, int y) { return Px(312 + x, 284 + y); };
    // With insets of 5, the background reaches 45..155 by 75..125 around the 50..150 by 80..120
    // box.
    EXPECT_EQ(at(47, 77), Argb(255, 0, 255, 0)) << "background inset";
    EXPECT_EQ(at(60, 100), Argb(255, 0, 255, 0)) << "background beside the text";
    EXPECT_EQ(at(44, 100), Argb(255, 0, 0, 0)) << "outside the background";
    int redPixels = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 50; x < 150; ++x) redPixels += at(x, y) == Argb(255, 255, 0, 0);
    // Three solid cells of 8 x 16, tinted red.
    EXPECT_EQ(redPixels, 3 * 8 * 16);
    // "edge" reaches past the clip rectangle's right side at 400.
    EXPECT_EQ(at(395, 100), Argb(255, 0, 255, 0));
    // "edge" is centred at 380 and would span 330..430; its background stops at the clip's right
    // side.
    EXPECT_EQ(at(401, 100), Argb(255, 0, 0, 0));
    // Bounds without width draw nothing, not even the background.
    EXPECT_EQ(at(250, 40), Argb(255, 0, 0, 0));
    // The additive text adds onto the green below it; the image after it blends normally again.
    int yellow = 0;
    for (int y = 130; y < 190; ++y)
        for (int x = 220; x < 280; ++x) yellow += at(x, y) == Argb(255, 255, 255, 0);
    // One solid cell of red added to the green under it gives 8 by 16 yellow pixels.
    EXPECT_EQ(yellow, 8 * 16);
    // The red image drawn after the additive text covers its 8 by 8 square as plain red, not
    // yellow.
    EXPECT_EQ(at(230, 140), Argb(255, 255, 0, 0));
}

} // namespace
} // namespace ko::anim_test
