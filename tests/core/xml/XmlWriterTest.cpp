/*
 * Tests the XML writer and its value formatters. Scoped CXmlElement objects nest inside a
 * CXmlWriter and produce exact output bytes. Opening a child or flushing an element closes its
 * start tag, and any attribute set after that is dropped and logged. The tests also check that
 * output longer than the writer's chunk size is kept whole, that the output parses back through
 * ParseXml with every character intact, and that SaveToFile replaces a file or reports failure.
 */
#include "core/text/String.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlParser.h"
#include "core/xml/XmlValueFormat.h"
#include "core/xml/XmlWriter.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace ko::misc;

namespace
{

TEST(XmlWriter, ElementsProduceExactBytes)
{
    // Passing true writes the declaration line first; the writers below built with false start
    // straight with the first element.
    CXmlWriter writer(true);
    {
        CXmlElement root(writer, "Profile");
        // The quote, less-than, greater-than, ampersand, apostrophe, tab and line feed all become
        // entities, so the value reads back unchanged.
        root.Attr("name", "a\"b<c>d&e'f\tg\nh");
        // AttrW converts UTF-16 to UTF-8, so the accented letter becomes two bytes, and it escapes
        // the same characters as Attr.
        root.AttrW("wide", u"\u00e9<");
        {
            CXmlElement item(root, "item");
            item.SetAttributeInt("n", -5);
            // A fraction gets three decimals ("2.500"), while a whole value such as 2.0 is written
            // with none ("2").
            item.SetAttributeFloat("f", 2.5f);
            item.SetAttributeFloat("w", 2.0f);
            item.SetAttributeFloat("neg", -0.25f);
            item.SetAttributeBool("t", true);
            item.SetAttributeBool("b", false);
            CXmlElement empty(item, "e");
            // The first Flush writes "<e />"; the second adds nothing, since the expected text
            // holds that element only once.
            empty.Flush();
            empty.Flush();
        }
        // Declared after root in the same scope, so it is destroyed first and its "<last />" comes
        // before "</Profile>".
        CXmlElement last(root, "last");
    }
    EXPECT_EQ(writer.GetText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Profile name=\"a&quot;b&lt;c&gt;d&amp;e&apos;f&#x09;g&#x0A;h\" "
                                "wide=\"\xC3\xA9&lt;\" >\n"
                                "<item n=\"-5\" f=\"2.500\" w=\"2\" neg=\"-0.250\" t=\"true\" b=\"false\" >\n"
                                "<e />\n"
                                "</item>\n"
                                "<last />\n"
                                "</Profile>\n");
}

TEST(XmlWriter, AttributesAfterTheStartTagClosedAreDropped)
{
    ko::test::LogCapture log;
    CXmlWriter writer(false);
    {
        CXmlElement root(writer, "r");
        {
            // Opening the child writes root's start tag as "<r >", so nothing can be added to it
            // afterwards.
            CXmlElement child(root, "c");
        }
        // The start tag is already written: the attribute is left out of the output and one log
        // line names it.
        root.Attr("late", "x");
    }
    EXPECT_EQ(writer.GetText(), "<r >\n<c />\n</r>\n");
    EXPECT_EQ(log.Count("late"), 1u);
}

TEST(XmlWriter, RawWritesAndWideText)
{
    CXmlWriter writer(false);
    // A length of -1 writes up to the terminating zero; the next call's length of 2 takes only
    // "de".
    writer.Write("abc", -1);
    writer.Write("defgh", 2);
    writer.Write(u"<\u65e5>");
    EXPECT_EQ(writer.GetText(), "abcde&lt;\xE6\x97\xA5&gt;");
}

// 70000 small writes cross many chunk boundaries, and a final write one chunk plus 17 bytes long
// cannot fit in a chunk; both must come back whole and in order.
TEST(XmlWriter, TextLongerThanAChunkIsKeptWhole)
{
    CXmlWriter writer(false);
    std::string expected;
    for (int i = 0; i < 70000; ++i)
    {
        const std::string piece = std::to_string(i) + ",";
        writer.Write(piece.c_str(), static_cast<int>(piece.size()));
        expected += piece;
    }
    const std::string big(CXmlWriter::kChunkSize + 17, 'x');
    writer.Write(big.c_str(), static_cast<int>(big.size()));
    expected += big;
    // This guard ensures the output really spans more than two chunks.
    ASSERT_GT(expected.size(), 2 * CXmlWriter::kChunkSize);
    EXPECT_EQ(writer.GetSize(), expected.size());
    EXPECT_EQ(writer.GetText(), expected);
}

struct AttrCollector
{
    std::map<std::string, std::string> values;
};

TEST(XmlWriter, RoundTripThroughTheParserKeepsEveryCharacter)
{
    // Every ASCII value from 1 to 127, control characters included, must survive escaping and
    // parsing.
    std::string ascii;
    for (int c = 1; c < 128; ++c) ascii += static_cast<char>(c);
    const std::map<std::string, std::string> narrow = {
        {"ascii", ascii},
        {"quotes", "say \"hi\" it's <b> & </b>"},
        {"utf8", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {"entities", "&amp; &lt; &#x41;"},
        {"empty", ""},
    };
    CXmlWriter writer(true);
    {
        CXmlElement root(writer, "root");
        for (const auto& [name, value] : narrow) root.Attr(name, value);
        root.AttrW("wide", u"\u00e9\"\u65e5'\n");
    }
    const std::string doc = writer.GetText();

    AttrCollector collected;
    auto onAttr = [](void* ctx, XmlRecord*, int, XmlSlice name, XmlSlice value, int utf8)
    {
        // The writer declares UTF-8, so the parser reports every attribute with the utf8 flag set.
        EXPECT_EQ(utf8, 1);
        static_cast<AttrCollector*>(ctx)->values[std::string(name.View())] = std::string(value.View());
    };
    ASSERT_EQ(ParseXml(doc.data(), doc.size(), &collected, nullptr, onAttr, nullptr, nullptr, nullptr), 1);
    for (const auto& [name, value] : narrow) EXPECT_EQ(collected.values[name], value) << name;
    EXPECT_EQ(collected.values["wide"], "\xC3\xA9\"\xE6\x97\xA5'\n");
}

TEST(XmlWriter, SaveReplacesTheFileAndReportsFailure)
{
    ko::test::TempFolder dir;
    // The old file is longer than the new text, so an exact match after saving shows the file was
    // truncated, not overwritten in place.
    const std::string path = dir.Write("save.xml", "an older and longer file that must be replaced entirely");
    CXmlWriter writer(true);
    {
        CXmlElement root(writer, "s");
        root.Attr("v", "1\n2");
    }
    EXPECT_TRUE(writer.SaveToFile(ko::Utf8ToWide(path)));
    // The file matches GetText byte for byte, so no line-ending conversion takes place on save.
    EXPECT_EQ(ko::test::ReadWholeFile(path), writer.GetText()); // line feeds stay line feeds
    EXPECT_TRUE(writer.SaveToFile(ko::Utf8ToWide(path)));
    EXPECT_EQ(ko::test::ReadWholeFile(path), writer.GetText());

    ko::test::LogCapture log;
    // The parent folder does not exist: the call returns false and logs exactly one line naming
    // the path.
    EXPECT_FALSE(writer.SaveToFile(ko::Utf8ToWide(dir / "missing/save.xml")));
    EXPECT_EQ(log.Count("Cannot open file to save (\"" + (dir / "missing/save.xml") + "\")"), 1u);

    // A target that cannot be replaced (a folder with content) stays as it was; no temporary file is left.
    const std::string inside = dir.Write("folder/inside", "x");
    EXPECT_FALSE(writer.SaveToFile(ko::Utf8ToWide(dir / "folder")));
    EXPECT_EQ(ko::test::ReadWholeFile(inside), "x");
    // Only the two names created by the test may remain, which shows the failed save left nothing
    // behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "save.xml"}));
}

TEST(XmlValueFormat, FloatsIntsAndBools)
{
    struct Case
    {
        float value;
        int precision;
        const char* text;
    };
    // Whole values get precision 0 and the others 3: 3.0001 prints "3.000" rather than "3",
    // 123.4567 rounds to "123.457", and 1e7 prints without an exponent.
    const Case cases[] = {
        {2.0f, 0, "2"},   {2.5f, 3, "2.500"},    {-0.25f, 3, "-0.250"},
        {3.0f, 0, "3"},   {3.0001f, 3, "3.000"}, {0.0f, 0, "0"},
        {-7.0f, 0, "-7"}, {1e7f, 0, "10000000"}, {123.4567f, 3, "123.457"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatPrecision(c.value), c.precision);
        EXPECT_STREQ(FormatFloat(c.value), c.text);
    }
    EXPECT_STREQ(FormatInt(-42), "-42");
    EXPECT_STREQ(FormatBool(true), "true");
    EXPECT_STREQ(FormatBool(false), "false");
    // One shared buffer: the next call overwrites the text of the previous one.
    const char* first = FormatInt(1);
    // This call reuses the same buffer, so the text seen through first now reads "2".
    FormatInt(2);
    EXPECT_STREQ(first, "2");
}

} // namespace
