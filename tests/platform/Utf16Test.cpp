#include "platform/win32/Utf16.h"

#include <gtest/gtest.h>

using namespace ko::platform;

TEST(Utf16, ConvertsBothWaysAndReplacesBrokenInput)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Demo", u"Demo"},
        {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", u"\u0418\u0433\u0440\u0430"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
    // Stray continuation, truncated sequence, overlong form, encoded surrogate.
    EXPECT_EQ(Utf8ToUtf16("a\x80"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("a\xE2\x82"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");
    // A lone surrogate cannot be written as UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

// A cut never splits a character: the text ends before the first one that does not fit.
TEST(Utf16, CutKeepsWholeCharacters)
{
    struct Case
    {
        std::u16string text;
        std::size_t max;
        std::string cut;
    } cases[] = {
        {u"Demo", 10, "Demo"},
        {u"Demo", 4, "Demo"},
        {u"Demo", 2, "De"},
        {u"a\u0418b", 2, "a"}, // the two-byte letter would end at byte 3
        {u"a\u0418b", 3, "a\xD0\x98"},
        {u"\U0001F600x", 3, ""}, // a four-byte character, then nothing
        {u"\U0001F600x", 5, "\xF0\x9F\x98\x80x"},
        {u"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8Cut(c.text, c.max), c.cut) << c.max;
    const std::u16string huge(1 << 20, u'\u0418');
    const std::string cut = Utf16ToUtf8Cut(huge, 4095);
    EXPECT_EQ(cut.size(), 4094u);
    EXPECT_EQ(Utf8ToUtf16(cut), huge.substr(0, 2047));
}
