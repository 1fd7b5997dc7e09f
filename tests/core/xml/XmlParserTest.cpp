#include "core/xml/XmlParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ko::misc;

namespace
{

// Records every callback as one line, so a document's whole walk compares as a list.
struct Trace
{
    std::vector<std::string> events;
};

void OnStart(void* ctx, XmlRecord* records, int level)
{
    static_cast<Trace*>(ctx)->events.push_back("S" + std::to_string(level) + ":" +
                                               std::string(records[level].name.View()));
}
void OnAttribute(void* ctx, XmlRecord*, int level, XmlSlice name, XmlSlice value, int utf8)
{
    static_cast<Trace*>(ctx)->events.push_back("A" + std::to_string(level) + ":" + std::string(name.View()) +
                                               "=" + std::string(value.View()) + (utf8 ? " u" : ""));
}
void OnDone(void* ctx, XmlRecord*, int level)
{
    static_cast<Trace*>(ctx)->events.push_back("D" + std::to_string(level));
}
void OnEnd(void* ctx, XmlRecord* records, int level)
{
    static_cast<Trace*>(ctx)->events.push_back("E" + std::to_string(level) + ":" +
                                               std::string(records[level].name.View()));
}
void OnText(void* ctx, XmlRecord* records, int level, int utf8)
{
    static_cast<Trace*>(ctx)->events.push_back("T" + std::to_string(level) + ":" +
                                               std::string(records[level].text.View()) + (utf8 ? " u" : ""));
}

// The document in a heap block of exactly its size, so any read past its end is caught by the sanitizer.
int Parse(const std::string& doc, Trace& trace, XmlWalk* walk = nullptr)
{
    std::unique_ptr<char[]> block(new char[doc.size() ? doc.size() : 1]);
    if (!doc.empty()) std::memcpy(block.get(), doc.data(), doc.size());
    return ParseXml(block.get(), doc.size(), &trace, OnStart, OnAttribute, OnDone, OnEnd, OnText, walk);
}
int Parse(const std::string& doc, Trace& trace, bool* whole)
{
    XmlWalk walk;
    const int result = Parse(doc, trace, &walk);
    *whole = walk.whole;
    return result;
}

std::string Nested(int depth)
{
    std::string doc = "<?xml?>";
    for (int i = 0; i < depth; ++i) doc += "<e>";
    for (int i = 0; i < depth; ++i) doc += "</e>";
    return doc;
}

struct WellFormed
{
    const char* what;
    std::string doc;
    std::vector<std::string> events;
    bool whole = true; // read to the buffer's end with every element closed
};

TEST(XmlParser, WalksWellFormedDocuments)
{
    const WellFormed cases[] = {
        {"no encoding gives flag 0", "<?xml version=\"1.0\"?><a x=\"1\"/>", {"S0:a", "A0:x=1", "D0", "E0:a"}},
        {"UTF-8 flag",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"1\"/>",
         {"S0:a", "A0:x=1 u", "D0", "E0:a"}},
        {"utf-8 flag", "<?xml encoding='utf-8'?><a x='1'/>", {"S0:a", "A0:x=1 u", "D0", "E0:a"}},
        {"blanks around = and single quotes",
         "<?xml?><a x = 'v 1' y=\"w\"/>",
         {"S0:a", "A0:x=v 1", "A0:y=w", "D0", "E0:a"}},
        {"entities in values",
         "<?xml?><a v=\"&lt;&gt;&amp;&quot;&apos;\" n=\"&#x0A;&#x1F;&#xA;&#x0a;\"/>",
         {"S0:a", "A0:v=<>&\"'", "A0:n=\n\x1f\n\n", "D0", "E0:a"}},
        {"text before end, blanks kept",
         "<?xml?><r><a> x\n y </a></r>",
         {"S0:r", "D0", "S1:a", "D1", "T1: x\n y ", "E1:a", "E0:r"}},
        {"text entities", "<?xml?><a>1 &lt; 2 &amp;&#x41;</a>", {"S0:a", "D0", "T0:1 < 2 &A", "E0:a"}},
        {"a child or a comment takes the text away",
         "<?xml?><a>x<b/>y</a><c>p<!-- q -->r</c>",
         {"S0:a", "D0", "S1:b", "D1", "E1:b", "E0:a", "S0:c", "D0", "E0:c"}},
        {"empty element keeps its level",
         "<?xml?><r><a/><b /></r>",
         {"S0:r", "D0", "S1:a", "D1", "E1:a", "S1:b", "D1", "E1:b", "E0:r"}},
        {"empty text", "<?xml?><a></a>", {"S0:a", "D0", "T0:", "E0:a"}},
        {"mismatched end tags close what is open",
         "<?xml?><a><b></a></b>",
         {"S0:a", "D0", "S1:b", "D1", "T1:", "E1:b", "E0:a"}},
        {"unclosed elements are dropped", "<?xml?><a><b>text", {"S0:a", "D0", "S1:b", "D1"}, false},
        {"a document cut between two tags", "<?xml?><a><b/>", {"S0:a", "D0", "S1:b", "D1", "E1:b"}, false},
        {"a lone slash ends the walk", "<?xml?><a / x><b/>", {"S0:a", "D0"}, false},
        {"a lone slash at the root's end",
         "<?xml?><a><b/></a><c /6",
         {"S0:a", "D0", "S1:b", "D1", "E1:b", "E0:a", "S0:c", "D0"},
         false},
        {"UTF-8 value",
         "<?xml encoding=\"UTF-8\"?><a n=\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\"/>",
         {"S0:a", "A0:n=\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80 u", "D0", "E0:a"}},
        {"no elements at all", "<?xml?>", {}},
    };
    for (const WellFormed& c : cases)
    {
        SCOPED_TRACE(c.what);
        Trace trace;
        bool whole = !c.whole;
        EXPECT_EQ(Parse(c.doc, trace, &whole), 1);
        EXPECT_EQ(trace.events, c.events);
        EXPECT_EQ(whole, c.whole);
    }
}

// Markup the engine reads nothing from: outside the root element it is skipped and the document is read
// whole; inside an element it would be read as elements (losing what follows), so the walk stops there
// and says what and where. Nothing is lost without the walk saying so.
TEST(XmlParser, MarkupItDoesNotReadIsSkippedOutsideTheRootAndNamedInsideIt)
{
    const char* const bom = "\xEF\xBB\xBF";
    struct Case
    {
        const char* what;
        std::string doc;
        std::vector<std::string> events;
        bool whole;
        const char* stop; // what the walk says it stopped at ("" when whole)
        int line;
    } cases[] = {
        {"a document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE font SYSTEM \"font.dtd\">\n<a x=\"1\"/>\n",
         {"S0:a", "A0:x=1", "D0", "E0:a"},
         true,
         "",
         0},
        {"a document type with an internal subset holding \">\"",
         "<?xml?>\n<!DOCTYPE r [\n<!ENTITY gt \">\">\n<!ELEMENT r ANY>\n]>\n<r/>",
         {"S0:r", "D0", "E0:r"},
         true,
         "",
         0},
        {"a processing instruction before the root",
         "<?xml?>\n<?xml-stylesheet href=\"a.xsl\"?>\n<a x=\"1\"/>",
         {"S0:a", "A0:x=1", "D0", "E0:a"},
         true,
         "",
         0},
        {"a processing instruction after the root",
         "<?xml?><a/><?done?>\n",
         {"S0:a", "D0", "E0:a"},
         true,
         "",
         0},
        {"comments around and inside the root",
         "<?xml?><!-- a --><r><!-- <b/> --></r><!-- z -->",
         {"S0:r", "D0", "E0:r"},
         true,
         "",
         0},
        {"a byte order mark before the declaration",
         std::string(bom) + "<?xml encoding=\"UTF-8\"?><a x=\"1\"/>",
         {"S0:a", "A0:x=1 u", "D0", "E0:a"},
         true,
         "",
         0},
        {"blanks and lines after the root", "<?xml?><a/>\n  \n\t", {"S0:a", "D0", "E0:a"}, true, "", 0},
        {"a processing instruction inside the root",
         "<?xml?>\n<root>\n<?pi data?><a x=\"1\"/></root>",
         {"S0:root", "D0"},
         false,
         "a processing instruction",
         3},
        {"a CDATA section inside an element",
         "<?xml?>\n<r>\n<a/>\n<t><![CDATA[<b/>]]></t></r>",
         {"S0:r", "D0", "S1:a", "D1", "E1:a", "S1:t", "D1"},
         false,
         "a CDATA section",
         4},
        {"a CDATA section before the root", "<?xml?><![CDATA[x]]><a/>", {}, false, "a CDATA section", 1},
        {"a declaration inside the root",
         "<?xml?><r><!ELEMENT r ANY><a/></r>",
         {"S0:r", "D0"},
         false,
         "a markup declaration",
         1},
        {"an element left open",
         "<?xml?>\n<r>\n<a>\n",
         {"S0:r", "D0", "S1:a", "D1"},
         false,
         "an element left open",
         3},
        {"a lone slash", "<?xml?>\n\n<a / x>", {"S0:a", "D0"}, false, "a \"/\" not followed by \">\"", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Trace trace;
        XmlWalk walk;
        EXPECT_EQ(Parse(c.doc, trace, &walk), 1);
        EXPECT_EQ(trace.events, c.events);
        EXPECT_EQ(walk.whole, c.whole);
        EXPECT_EQ(std::string(walk.stop), c.stop);
        EXPECT_EQ(walk.line, c.line);
        EXPECT_EQ(walk.Describe(), c.whole ? "" : std::string(c.stop) + " at line " + std::to_string(c.line));
    }
    // Cut short outside the root: no document.
    for (const char* doc : {"<?xml?><!DOCTYPE r [ <!ENTITY a \">", "<?xml?>\n<?pi never closed"})
    {
        SCOPED_TRACE(doc);
        Trace trace;
        XmlWalk walk;
        EXPECT_EQ(Parse(doc, trace, &walk), 0);
        EXPECT_FALSE(walk.whole);
        EXPECT_NE(std::string(walk.stop).find("cut short"), std::string::npos) << walk.stop;
    }
}

// Hand-written data often holds a bare "&": it is read as a reference (one byte for its characters) and
// the rest of the document is read as usual.
TEST(XmlParser, AnAmpersandThatStartsNoEntityIsReadOn)
{
    for (const char* doc : {"<?xml?><a t=\"Tom & Jerry\" n=\"1\">me & you too</a><b/>",
                            "<?xml?><a t=\"Tom &#xZZ;Jerry\" n=\"1\">me &nbsp;you</a><b/>"})
    {
        SCOPED_TRACE(doc);
        Trace trace;
        ASSERT_EQ(Parse(doc, trace), 1);
        ASSERT_EQ(trace.events.size(), 9u);
        EXPECT_EQ(trace.events[1].substr(0, 9), "A0:t=Tom ");
        EXPECT_EQ(trace.events[2], "A0:n=1");
        EXPECT_EQ(trace.events[4].substr(0, 6), "T0:me ");
        EXPECT_EQ(trace.events[5], "E0:a");
        EXPECT_EQ(trace.events[6], "S0:b");
    }
}

// A character reference cut short by the end of its value or text ends there: it takes the digits that
// are there (by position, as any reference), or is dropped when there are none, and the rest of the
// document is read as usual.
TEST(XmlParser, ReferencesCutByTheirValueOrTextEndThereAndTheDocumentReadsOn)
{
    const WellFormed cases[] = {
        {"two digits at a value's end",
         "<?xml?><r><a v=\"x&#x4A\" w=\"1\"/><b/></r>",
         {"S0:r", "D0", "S1:a", "A1:v=xJ", "A1:w=1", "D1", "E1:a", "S1:b", "D1", "E1:b", "E0:r"}},
        {"one digit at a value's end",
         "<?xml?><r><a v='&#x4' w='1'/><b/></r>",
         {"S0:r", "D0", "S1:a", "A1:v=\x04", "A1:w=1", "D1", "E1:a", "S1:b", "D1", "E1:b", "E0:r"}},
        {"no digit at a value's end",
         "<?xml?><r><a v=\"x&#x\" w=\"1\"/><b/></r>",
         {"S0:r", "D0", "S1:a", "A1:v=x", "A1:w=1", "D1", "E1:a", "S1:b", "D1", "E1:b", "E0:r"}},
        {"a lone ampersand at a value's end",
         "<?xml?><r><a v=\"x&\"/><b/></r>",
         {"S0:r", "D0", "S1:a", "A1:v=x", "D1", "E1:a", "S1:b", "D1", "E1:b", "E0:r"}},
        // Read by position, "&#9;y" has ';' and 'y' for digits: 0x42, with the ';' it lacks cut off.
        {"a decimal reference in a value",
         "<?xml?><r><a v=\"x&#9;y\" w=\"1\"/><b/></r>",
         {"S0:r", "D0", "S1:a", "A1:v=xB", "A1:w=1", "D1", "E1:a", "S1:b", "D1", "E1:b", "E0:r"}},
        {"digits at a text's end",
         "<?xml?><r><t>c&#x4</t><t>x&#x</t><t>&lt</t><b/></r>",
         {"S0:r", "D0", "S1:t", "D1", "T1:c\x04", "E1:t", "S1:t", "D1", "T1:x", "E1:t", "S1:t", "D1",
          "T1:", "E1:t", "S1:b", "D1", "E1:b", "E0:r"}},
        // Names are never decoded: the "&#" is skipped as markup and what follows is read as an attribute.
        {"inside an element name",
         "<?xml?><r><it&#x4em a=\"1\"/><next v=\"ok\"/></r>",
         {"S0:r", "D0", "S1:it", "A1:x4em=1", "D1", "E1:it", "S1:next", "A1:v=ok", "D1", "E1:next", "E0:r"}},
    };
    for (const WellFormed& c : cases)
    {
        SCOPED_TRACE(c.what);
        Trace trace;
        bool whole = !c.whole;
        EXPECT_EQ(Parse(c.doc, trace, &whole), 1);
        EXPECT_EQ(trace.events, c.events);
        EXPECT_EQ(whole, c.whole);
    }
}

// An element's end sees only its own text: a self-closing element after a sibling with text sees none,
// even when a decoded value has moved the work buffer the sibling's text was decoded into.
TEST(XmlParser, ASelfClosingElementAfterASiblingWithTextSeesNoText)
{
    auto onEnd = [](void* ctx, XmlRecord* records, int level)
    {
        const XmlSlice& text = records[level].text;
        static_cast<Trace*>(ctx)->events.push_back(std::string(records[level].name.View()) + ":" +
                                                   (text.IsNull() ? "null" : std::string(text.View())));
    };
    struct Case
    {
        const char* what;
        std::string doc;
        std::vector<std::string> ends;
    };
    const std::string longValue = "&amp;" + std::string(400, 'v');
    const Case cases[] = {
        {"plain text", "<?xml?><r><a>text</a><b/></r>", {"a:text", "b:null", "r:null"}},
        {"decoded text, then a long decoded value",
         "<?xml?><r><a>&amp;text</a><b v=\"" + longValue + "\"/></r>",
         {"a:&text", "b:null", "r:null"}},
        {"a sibling with attributes between",
         "<?xml?><r><a>t</a><b x='1' /><c/></r>",
         {"a:t", "b:null", "c:null", "r:null"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Trace trace;
        std::unique_ptr<char[]> block(new char[c.doc.size()]);
        std::memcpy(block.get(), c.doc.data(), c.doc.size());
        // A text callback makes the parser decode texts into its work buffer.
        auto onText = [](void*, XmlRecord*, int, int) {};
        EXPECT_EQ(ParseXml(block.get(), c.doc.size(), &trace, nullptr, nullptr, nullptr, onEnd, onText), 1);
        EXPECT_EQ(trace.events, c.ends);
    }
}

TEST(XmlParser, SixtyFourLevelsAreAcceptedAndDeeperNestingFails)
{
    Trace ok;
    EXPECT_EQ(Parse(Nested(64), ok), 1);
    ASSERT_EQ(ok.events.size(), 64u * 3 + 1);
    EXPECT_EQ(ok.events[127], "D63");
    EXPECT_EQ(ok.events[128], "T63:");
    EXPECT_EQ(ok.events.back(), "E0:e");

    Trace deep;
    EXPECT_EQ(Parse(Nested(65), deep), 0);
    Trace veryDeep;
    EXPECT_EQ(Parse(Nested(1000), veryDeep), 0);
}

TEST(XmlParser, MalformedDocumentsFailWithoutLeavingTheBuffer)
{
    const char* const cases[] = {
        "",
        "no markup at all",
        "<root a=\"1\"/>",                            // no "xml" up to the first '>'
        "<?xml?><a",                                  // start tag cut
        "<?xml?><a b",                                // attribute without a value
        "<?xml?><a b=\"x",                            // value not closed
        "<?xml?><a b='x\"/>",                         // closing quote of the other kind only
        "<?xml?><a b=\"x&#x4",                        // value with a reference cut by the buffer's end
        "<?xml?><r><it&#x4",                          // start tag cut inside a reference-like name
        "<?xml?><a>&am",                              // text never closed: no callback, but no read past
        "<?xml encoding=\"UTF-8\"?><a b=\"\xE0",      // three-byte sequence cut by the buffer's end
        "<?xml encoding=\"UTF-8\"?><a b=\"x\xF0\x9F", //
        "<?xml encoding=\"UTF-8\"?><a b=\"\xC3",      //
        "<?xml?><a><!-- never closed",                //
        "<?xml?><a></a",                              // end tag without '>'
        "<?xml?></a>",                                // end tag with nothing open
        "<?xml?><a/",                                 //
        "<?xml?><",                                   //
    };
    for (const char* doc : cases)
    {
        SCOPED_TRACE(doc);
        Trace trace;
        bool whole = true;
        const int result = Parse(doc, trace, &whole);
        EXPECT_FALSE(whole);
        // Text cut short before its end tag is simply never reported; everything else fails.
        if (std::string(doc) == "<?xml?><a>&am")
        {
            EXPECT_EQ(result, 1);
        }
        else
        {
            EXPECT_EQ(result, 0);
        }
    }
}

TEST(XmlParser, MissingDeclarationCallsNothing)
{
    Trace trace;
    EXPECT_EQ(Parse("<a x=\"1\"/><?xml?>", trace), 0);
    EXPECT_TRUE(trace.events.empty());
    EXPECT_EQ(ParseXml(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(XmlParser, NullCallbacksAndUserFieldsPerElement)
{
    const std::string doc = "<?xml?><a><b x=\"1\">t</b><c/></a>";
    EXPECT_EQ(ParseXml(doc.data(), doc.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);

    // The user fields of a level start cleared for every element, whatever the previous one left there.
    struct Ctx
    {
        int stale = 0;
    } ctx;
    auto start = [](void* c, XmlRecord* records, int level)
    {
        if (records[level].user || !records[level].userSlice.IsNull()) ++static_cast<Ctx*>(c)->stale;
        records[level].user = c;
        records[level].userSlice = records[level].name;
    };
    EXPECT_EQ(ParseXml(doc.data(), doc.size(), &ctx, start, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ctx.stale, 0);
}

} // namespace
