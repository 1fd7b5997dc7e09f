/*
 * Exercises CResourceDeclarations, which parses a fonts XML document into a tree of groups holding
 * FontDeclaration entries, along with FontDeclaration's own attribute handling. Text loads go
 * through LoadText with an optional name that puts the load in a group of that name. File loads go
 * through CGamePack with the current folder set to a temp folder, and the pack is reset before and
 * after. Duplicate ids and refused colours are checked through the log lines caught by LogCapture.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/files/GamePack.h"
#include "core/resources/ResourceDeclarations.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using ko::core::CGamePack;
using ko::core::CResourceDeclarations;
using ko::core::FontDeclaration;
using ko::graphics::Color;

namespace
{
// Passes the text by pointer and length. With a null name the document fills root itself (its id
// included); with a name it fills the group of that name.
void LoadText(CResourceDeclarations& root, const std::string& text, const char* name = nullptr)
{
    root.LoadText(text.data(), text.size(), name);
}

// Text without this declaration is not read at all, as NamedLoadsShareTheirGroup shows.
const char* const kHead = "<?xml version=\"1.0\"?>\n";
} // namespace

TEST(ResourceDeclarationsTest, ReadsGroupsAndFontsInDocumentOrder)
{
    CResourceDeclarations root;
    // Element and attribute names match in any case (Font, GROUP, ID, IMAGE, Color), and unknown
    // attributes are ignored. An unknown element is skipped together with its contents, so
    // "hidden" appears nowhere.
    LoadText(root, std::string(kHead) +
                       "<fonts id=\"all\">\n"
                       "  <Font id=\"small\" image=\"font_small\" file=\"fonts/small.xml\" color=\"-1\"/>\n"
                       "  <GROUP id=\"menu\" other=\"x\">\n"
                       "    <font ID=\"title\" IMAGE=\"font_title\" Color=\"0\" unknown=\"1\"/>\n"
                       "    <group id=\"inner\"><font id=\"deep\" color=\"-2130771968\"/></group>\n"
                       "    <something id=\"ignored\"><font id=\"hidden\"/></something>\n"
                       "  </GROUP>\n"
                       "  <font id=\"plain\"/>\n"
                       "  text and <!-- a comment --> are ignored\n"
                       "</fonts>\n");
    EXPECT_STREQ(root.GetId().c_str(), "all");
    ASSERT_EQ(root.GetDeclarations().size(), 2u);
    const FontDeclaration& small = root.GetDeclarations()[0];
    EXPECT_STREQ(small.id.c_str(), "small");
    EXPECT_STREQ(small.image.c_str(), "font_small");
    EXPECT_EQ(small.file, "fonts/small.xml");
    // -1 packs to 0xFFFFFFFF, every channel 255.
    EXPECT_EQ(small.color, Color(255, 255, 255, 255));
    EXPECT_EQ(small.flags, 0u);
    EXPECT_STREQ(root.GetDeclarations()[1].id.c_str(), "plain");
    EXPECT_EQ(root.GetDeclarations()[1].color, Color()); // no colour keeps opaque white

    ASSERT_EQ(root.GetGroups().size(), 1u);
    CResourceDeclarations& menu = root.GetGroups().front();
    EXPECT_STREQ(menu.GetId().c_str(), "menu");
    ASSERT_EQ(menu.GetDeclarations().size(), 1u);
    EXPECT_STREQ(menu.GetDeclarations()[0].id.c_str(), "title");
    // "0" is fully transparent black, a real value distinct from the default white.
    EXPECT_EQ(menu.GetDeclarations()[0].color, Color(0, 0, 0, 0));
    ASSERT_EQ(menu.GetGroups().size(), 1u);
    const FontDeclaration& deep = menu.GetGroups().front().GetDeclarations().at(0);
    // -2130771968 is 0x80FF0000 per the colour table below: alpha 0x80 = 128, red 255, green and
    // blue 0.
    EXPECT_EQ(deep.color, Color(255, 0, 0, 128));

    // Without recursion only direct child groups are searched, so "inner", one level deeper, is
    // found only with true.
    EXPECT_EQ(root.FindGroup("inner", false), nullptr);
    EXPECT_EQ(root.FindGroup("inner", true), &menu.GetGroups().front());
    EXPECT_EQ(root.FindGroup("menu", false), &menu);
    EXPECT_EQ(root.FindGroup("absent", true), nullptr);
}

// "color" is the packed 0xAARRGGBB value in decimal, written signed or unsigned. A text that is no such
// number (a word, "NaN", a number with more after it, one beyond 32 bits) is no colour: the font keeps its
// own opaque white, which draws its texts, where the number read from the front would hide or dim them.
TEST(ResourceDeclarationsTest, ColourIsAPacked32BitNumberOrTheFontKeepsWhite)
{
    struct Case
    {
        const char* text;
        uint32_t packed;
        bool refused;
    };
    // The accepted range runs from -2147483648 to 4294967295, and signed values keep the same
    // bits, so "-1" and "4294967295" give the same colour. Surrounding spaces and a plus sign are
    // allowed, and leading zeros stay decimal: "007" is 7.
    const Case cases[] = {
        {"-1", 0xFFFFFFFFu, false},
        {"0", 0, false},
        {"-2130771968", 0x80FF0000u, false},
        {"2147483647", 0x7FFFFFFFu, false},
        {"4294967295", 0xFFFFFFFFu, false},
        {"-2147483648", 0x80000000u, false},
        {" +16711680 ", 0x00FF0000u, false},
        {"007", 7, false},
        {"4294967296", 0xFFFFFFFFu, true},
        {"-2147483649", 0xFFFFFFFFu, true},
        {"99999999999999999999999999", 0xFFFFFFFFu, true},
        {"255 trailing", 0xFFFFFFFFu, true},
        {"#FF00FF00", 0xFFFFFFFFu, true},
        {"abc", 0xFFFFFFFFu, true},
        {"NaN", 0xFFFFFFFFu, true},
        {"", 0xFFFFFFFFu, true},
        {"-", 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        FontDeclaration font;
        // Name and value are passed as pointer and length pairs, so they need no terminator.
        font.SetAttribute({"color", 5}, {c.text, std::strlen(c.text)});
        Color expected;
        // Refused cases expect 0xFFFFFFFF, the opaque white a fresh FontDeclaration holds, showing
        // that a refused text leaves the colour untouched.
        expected.InitFromARGB(c.packed);
        EXPECT_EQ(font.color, expected);
        EXPECT_EQ(font.refusedColor.has_value(), c.refused);
        // A later colour that is one replaces the refused one whole.
        font.SetAttribute({"color", 5}, {"0", 1});
        EXPECT_EQ(font.color, Color(0, 0, 0, 0));
        EXPECT_FALSE(font.refusedColor.has_value());
    }
}

TEST(ResourceDeclarationsTest, DuplicateIdsWithinOneLoadKeepTheFirst)
{
    CResourceDeclarations root;
    ko::test::LogCapture log;
    LoadText(root, std::string(kHead) +
                       "<fonts>\n"
                       "  <font id=\"a\" image=\"first\"/>\n"
                       "  <font id=\"b\"/>\n"
                       "  <font id=\"a\" image=\"second\"/>\n"
                       "  <group id=\"g\"><font id=\"b\" image=\"in group\"/><font id=\"c\"/></group>\n"
                       "</fonts>\n");
    // The second "a" is dropped and logged, leaving "first" and "b".
    ASSERT_EQ(root.GetDeclarations().size(), 2u);
    EXPECT_STREQ(root.GetDeclarations()[0].image.c_str(), "first");
    EXPECT_STREQ(root.GetDeclarations()[1].id.c_str(), "b");
    // Ids are unique across the whole load, groups included.
    ASSERT_EQ(root.GetGroups().front().GetDeclarations().size(), 1u);
    EXPECT_STREQ(root.GetGroups().front().GetDeclarations()[0].id.c_str(), "c");
    EXPECT_EQ(log.Count("[resdecl][2]: Resource declaration \"a\" already loaded."), 1u);
    EXPECT_EQ(log.Count("[resdecl][2]: Resource declaration \"b\" already loaded."), 1u);

    // A later load does not know the earlier ids.
    log.Clear();
    // The fresh load accepts "a" again and appends a third declaration to root.
    LoadText(root, std::string(kHead) + "<fonts><font id=\"a\" image=\"third\"/></fonts>");
    EXPECT_EQ(root.GetDeclarations().size(), 3u);
    EXPECT_EQ(log.Count("already loaded"), 0u);
}

TEST(ResourceDeclarationsTest, NamedLoadsShareTheirGroup)
{
    CResourceDeclarations root;
    // With a name, the document's own id does not reach root: root keeps an empty id and the fonts
    // go into group "x".
    LoadText(root, std::string(kHead) + "<fonts id=\"overridden\"><font id=\"one\"/></fonts>", "x");
    // A second load under the same name appends to the same group instead of making another.
    LoadText(root, std::string(kHead) + "<fonts><font id=\"two\"/></fonts>", "x");
    EXPECT_TRUE(root.GetId().empty());
    ASSERT_EQ(root.GetGroups().size(), 1u);
    CResourceDeclarations* x = root.FindGroup("x", false);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetDeclarations().size(), 2u);

    // Without a declaration nothing is read, but the named group is still made.
    LoadText(root, "<fonts><font id=\"three\"/></fonts>", "y");
    CResourceDeclarations* y = root.FindGroup("y", false);
    ASSERT_NE(y, nullptr);
    EXPECT_TRUE(y->GetDeclarations().empty());
}

TEST(ResourceDeclarationsTest, LongAttributeValuesAndOddNestingAreSafe)
{
    CResourceDeclarations root;
    std::string longName(500, 'n');
    LoadText(root, std::string(kHead) + "<fonts><font id=\"" + longName + "\" file=\"" + longName +
                       "\"><font id=\"nested\"/><group id=\"g\"/></font></fonts>");
    ASSERT_EQ(root.GetDeclarations().size(), 1u);
    // Both the id and the file are cut to 87 characters, and the declaration still loads.
    EXPECT_EQ(root.GetDeclarations()[0].id.length(), 87u);
    EXPECT_EQ(root.GetDeclarations()[0].file.size(), 87u);
    // Elements inside a font are ignored, so neither the nested font nor group "g" is kept.
    EXPECT_TRUE(root.GetGroups().empty());

    std::string deep = std::string(kHead) + "<fonts>";
    // A hundred nested groups load, and the recursive search reaches "g10".
    for (int i = 0; i < 100; ++i) deep += "<group id=\"g" + std::to_string(i) + "\">";
    for (int i = 0; i < 100; ++i) deep += "</group>";
    deep += "</fonts>";
    CResourceDeclarations other;
    LoadText(other, deep);
    EXPECT_NE(other.FindGroup("g10", true), nullptr);
}

TEST(ResourceDeclarationsTest, LoadsThroughThePackAndSkipsMissingFiles)
{
    ko::test::TempFolder folder;
    ko::test::ScopedEnv env("LANGUAGE", "C");
    ko::test::ScopedCurrentDir dir(folder.Path());
    // Reset here and again at the end, so no pack state carries from or into other tests.
    CGamePack::ResetForTests();
    folder.Write("properties/fonts.xml",
                 std::string(kHead) + "<fonts><font id=\"f\" file=\"a.xml\"/></fonts>");
    CResourceDeclarations root;
    ko::test::LogCapture log;
    // A missing file is skipped silently: no declarations and no [resdecl] line.
    root.Load("properties/missing.xml", nullptr);
    EXPECT_TRUE(root.GetDeclarations().empty());
    EXPECT_EQ(log.Count("[resdecl]"), 0u);
    root.Load("properties/fonts.xml", nullptr);
    ASSERT_EQ(root.GetRoot()->GetDeclarations().size(), 1u);
    EXPECT_EQ(root.GetDeclarations()[0].file, "a.xml");
    CGamePack::ResetForTests();
}

// A colour that is no colour is said once, with its file and its font; good colours say nothing.
TEST(ResourceDeclarationsTest, AColourThatIsNoColourIsSaidWithItsFileAndFont)
{
    ko::test::TempFolder folder;
    ko::test::ScopedEnv env("LANGUAGE", "C");
    ko::test::ScopedCurrentDir dir(folder.Path());
    CGamePack::ResetForTests();
    folder.Write("properties/fonts.xml",
                 std::string(kHead) +
                     "<fonts><font id=\"f\" color=\"abc\"/><font id=\"g\" color=\"-1\"/>"
                     "<group id=\"x\"><font id=\"h\" color=\"4294967296\"/></group></fonts>");
    CResourceDeclarations root;
    ko::test::LogCapture log;
    root.Load("properties/fonts.xml", nullptr);
    // One line per refused colour names the file path, the font id and the text. The good "-1" on
    // "g" logs nothing, so exactly two [resdecl] lines appear.
    EXPECT_EQ(log.Count("[resdecl][2]: properties/fonts.xml: font \"f\" color=\"abc\" is no colour; the "
                        "font's own, opaque white, is used"),
              1u);
    EXPECT_EQ(log.Count("properties/fonts.xml: font \"h\" color=\"4294967296\" is no colour"), 1u);
    EXPECT_EQ(log.Count("[resdecl]"), 2u);
    // Both refused fonts keep the default Color(), which is opaque white.
    EXPECT_EQ(root.GetDeclarations()[0].color, Color());
    EXPECT_EQ(root.FindGroup("x", false)->GetDeclarations()[0].color, Color());
    CGamePack::ResetForTests();
}
