/*
 * Checks the colour type and its text forms with table-driven cases. The cases cover the packed
 * 32-bit ARGB layout and clamping, the lenient ParseColor reading of settings text, and the strict
 * whole-text ReadColorText reading. They also cover formatting colours and float vectors as
 * attribute text. Color is built as red, green, blue, alpha, and its default is opaque white,
 * every channel 255.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "core/math/Color.h"
#include "core/xml/XmlValueFormat.h"

using ko::graphics::Color;
using ko::graphics::ParseColor;
using ko::misc::FormatColor;

TEST(ColorTest, PackedForm)
{
    Color c;
    EXPECT_EQ(c, Color(255, 255, 255, 255));
    // The packed form holds alpha in the top byte: 0x80FF0000 is alpha 128, red 255, green and
    // blue 0.
    c.InitFromARGB(0x80FF0000u);
    EXPECT_EQ(c, Color(255, 0, 0, 128));
    EXPECT_EQ(c.ToARGB(), 0x80FF0000u);
    c.InitARGB(1, 2, 3, 4);
    EXPECT_EQ(c, Color(2, 3, 4, 1));
    EXPECT_EQ(c.ToARGB(), 0x01020304u);

    // Out-of-range channels stay within their own byte.
    Color wild(-1, 300, 0, 0);
    // A red of -1 must not spill into the alpha byte, which stays 0 here.
    EXPECT_EQ(wild.ToARGB() & 0xFF000000u, 0u);
    wild.Clamp();
    EXPECT_EQ(wild, Color(0, 255, 0, 0));
}

TEST(ColorTest, SettingsTextForms)
{
    struct Case
    {
        const char* text;
        Color expected;
    } cases[] = {
        {"", Color(0, 0, 0, 0)},
        {"-1", Color(255, 255, 255, 255)},
        {"0", Color(0, 0, 0, 0)},
        {"-2147483648", Color(0, 0, 0, 128)},
        {"4294967295", Color(255, 255, 255, 255)},
        {"16711680", Color(255, 0, 0, 0)},
        {"#128", Color(255, 255, 255, 128)},
        {"#128 10", Color(10, 255, 255, 128)},
        {"#255 1 2 3", Color(1, 2, 3, 255)},
        {"# 0  0 0 0", Color(0, 0, 0, 0)},
        {"#0x10 010 9", Color(8, 9, 255, 16)},
        {"#", Color(255, 255, 255, 255)},
        {"#x 1", Color(255, 255, 255, 255)},
        {"garbage", Color(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Plain decimals, signed or unsigned, read as packed ARGB, so -1 and 4294967295 are both
        // white. After '#', numbers list alpha, red, green, blue, and absent channels stay at 255.
        // Numbers take 0x and leading-zero octal prefixes (010 is 8), and an unreadable first
        // number leaves all four channels at 255.
        Color got = ParseColor(c.text);
        EXPECT_EQ(got.red, c.expected.red);
        EXPECT_EQ(got.green, c.expected.green);
        EXPECT_EQ(got.blue, c.expected.blue);
        EXPECT_EQ(got.alpha, c.expected.alpha);
    }
    // A null text reads like the empty one, as transparent black.
    EXPECT_EQ(ParseColor(nullptr), Color(0, 0, 0, 0));
}

// The whole-text reading agrees with ParseColor on every colour, and refuses what ParseColor would read
// as some colour from the front of a text that is none.
TEST(ColorTest, WholeTextReadingRefusesWhatIsNoColour)
{
    struct Case
    {
        const char* text;
        bool hashForm;
        bool colour;
        long long argb[4];
    } cases[] = {
        {"-1", true, true, {255, 255, 255, 255}},
        {"4294967295", false, true, {255, 255, 255, 255}},
        {"-2130771968", false, true, {128, 255, 0, 0}},
        {" 16711680 ", false, true, {0, 255, 0, 0}},
        {"#128 10", true, true, {128, 10, 255, 255}},
        {"#0x10 010 9", true, true, {16, 8, 9, 255}},
        {"# 300 -5 0 0 ", true, true, {300, -5, 0, 0}},
        {"#", true, true, {255, 255, 255, 255}},
        {"#0 255 255 255", false, false, {}},
        {"#x 1", true, false, {}},
        {"#t-alpha", true, false, {}},
        {"#0 0 0 0 0", true, false, {}},
        {"#99999999999 0 0 0", true, false, {}},
        {"4294967296", true, false, {}},
        {"-2147483649", false, false, {}},
        {"12abc", false, false, {}},
        {"NaN", false, false, {}},
        {"garbage", true, false, {}},
        {"", true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Filled with 7 so a refusal can be seen to leave the output untouched.
        long long argb[4] = {7, 7, 7, 7};
        // hashForm gates only the '#' list; a plain number is read either way. Channels come back
        // raw and unclamped (300, -5), and surrounding blanks are allowed. Trailing junk, a fifth
        // number, or a value beyond 32 bits refuses.
        EXPECT_EQ(ko::graphics::ReadColorText(c.text, c.hashForm, argb), c.colour);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(argb[i], c.colour ? c.argb[i] : 7) << i;
    }
}

TEST(ColorTest, AttributeTextRoundTrips)
{
    struct Case
    {
        Color color;
        const char* text;
    } cases[] = {
        {Color(), "-1"},
        {Color(0, 0, 0, 0), "0"},
        {Color(255, 0, 0, 128), "-2130771968"},
        {Color(1, 2, 3, 127), "2130772483"},
    };
    for (const Case& c : cases)
    {
        // The packed value is printed as a signed 32-bit decimal: 0x80FF0000 gives -2130771968.
        EXPECT_STREQ(FormatColor(c.color), c.text);
        EXPECT_EQ(ParseColor(FormatColor(c.color)), c.color);
    }
}

TEST(ColorTest, VectorAttributeTextUsesPrecisionPerComponent)
{
    struct Case
    {
        ko::misc::FloatVector v;
        const char* text;
    } cases[] = {
        {{2.0f, 2.5f}, "2 2.500"},
        {{-0.25f, 0.0f}, "-0.250 0"},
        {{3.0001f, -7.0f}, "3.000 -7"},
    };
    // Whole components print bare and others with three decimals, so 3.0001 gives 3.000 rather
    // than 3.
    for (const Case& c : cases) EXPECT_STREQ(ko::misc::FormatVector(c.v), c.text);
}
