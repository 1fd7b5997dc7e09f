#include "core/files/FileMapping.h"
#include "core/files/GamePack.h"
#include "core/settings/Settings.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ko::core;
using ko::StringA88;
using ko::graphics::Color;
using ko::misc::Vector;

namespace
{

// Loads a document from a heap block of exactly its size, as a file would arrive.
bool Load(CSettingsGroup& target, const std::string& doc)
{
    std::unique_ptr<char[]> block(new char[doc.size() + 1]);
    std::copy(doc.begin(), doc.end(), block.get());
    return ParseSettingsXml(target, block.get(), doc.size());
}

std::vector<std::string> ChildIds(const CSettingsGroup& group)
{
    std::vector<std::string> ids;
    for (const auto& child : group.GetChildren()) ids.push_back(child->GetId().c_str());
    return ids;
}

TEST(Settings, TopLevelElementsOfEveryFileAppendToTheRoot)
{
    CSettings root;
    ASSERT_TRUE(Load(root, "<?xml version=\"1.0\"?><game title=\"first\" width='800'><window/></game>"));
    ASSERT_TRUE(Load(root, "<?xml version=\"1.0\"?><game title=\"second\"/><other/>"));
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"game", "game", "other"}));
    EXPECT_EQ(root.GetChild("game").GetValue("title"), "first");
    EXPECT_EQ(root.GetChild("game").GetInt("width"), 800);
    EXPECT_EQ(root.EnumChildren("game"), 2u);
    EXPECT_EQ(root.EnumChildren(""), 3u);
    EXPECT_EQ(root.GetChild("window").GetId(), StringA88());
    EXPECT_EQ(root.GetChild("window", true).GetId(), StringA88("window"));
    EXPECT_EQ(root.GetChild("game").GetFirstChild().GetParent(), root.GetChildRef("game"));
}

TEST(Settings, NamedObjectsNameTheirInnerElements)
{
    CSettings root;
    ASSERT_TRUE(Load(root, "<?xml?><w>"
                           "<plain/>"
                           "<NAMED_OBJECT other='1' NAME=\"x\"><c k=\"v\"><d/></c></NAMED_OBJECT>"
                           "<named_object name=\"insets\"><insets l=\"2\"/></named_object>"
                           "<named_object><anonymous/></named_object>"
                           "<named_object name=\"a&amp;b\"><e v=\"x&lt;y\"/></named_object>"
                           "</w>"));
    const CSettingsGroup& w = root.GetChild("w");
    EXPECT_EQ(ChildIds(w), (std::vector<std::string>{"plain", "c", "insets", "anonymous", "e"}));
    // The name survives the decoding of the values that follow it.
    EXPECT_EQ(w.GetNamedChild("a&b").GetValue("v"), "x<y");
    EXPECT_EQ(w.GetNamedChild("x").GetValue("k"), "v");
    EXPECT_EQ(w.GetNamedChildRef("x"), w.GetChildRef("c"));
    EXPECT_EQ(w.GetNamedChild("insets").GetInt("l"), 2);
    EXPECT_EQ(w.GetNamedChildRef(""), nullptr);
    EXPECT_EQ(w.GetNamedChildRef("anonymous"), nullptr);
    EXPECT_EQ(root.GetChildRef("named_object", true), nullptr);
    EXPECT_EQ(root.GetChildRef("NAMED_OBJECT", true), nullptr);
    EXPECT_NE(w.GetChild("c").GetChildRef("d"), nullptr);
    EXPECT_EQ(root.GetNamedChildRef("x"), nullptr);
    EXPECT_TRUE(w.IsNamedChild(w.GetChildRef("c")));
    EXPECT_FALSE(w.IsNamedChild(w.GetChildRef("plain")));
    EXPECT_FALSE(w.IsNamedChild(w.GetChildRef("anonymous")));
}

TEST(Settings, RecursiveNamedLookupSearchesTheNamedChildrenDepthFirst)
{
    CSettings root;
    ASSERT_TRUE(Load(root, "<?xml?><w>"
                           "<named_object name=\"a\"><a_el>"
                           "  <named_object name=\"deep\"><deep_el/></named_object>"
                           "</a_el></named_object>"
                           "<named_object name=\"deep\"><later/></named_object>"
                           "</w>"));
    const CSettingsGroup& w = root.GetChild("w");
    EXPECT_EQ(w.GetNamedChild("deep").GetId(), StringA88("later"));
    EXPECT_EQ(w.GetNamedChild("deep", true).GetId(), StringA88("deep_el"));
}

TEST(Settings, NamedObjectsWithoutAParentGroupAreSkipped)
{
    ko::test::LogCapture log;
    CSettings root;
    EXPECT_TRUE(Load(root,
                     "<?xml?><named_object name=\"top\"><lost a=\"1\"><deeper/></lost></named_object>"
                     "<w><named_object name=\"outer\"><named_object name=\"inner\"><gone/></named_object>"
                     "<kept/></named_object></w>"
                     "<after/>"));
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"w", "after"}));
    EXPECT_EQ(root.GetChildRef("lost", true), nullptr);
    EXPECT_EQ(root.GetChildRef("gone", true), nullptr);
    EXPECT_EQ(ChildIds(root.GetChild("w")), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(root.GetChild("w").GetNamedChild("outer").GetId(), StringA88("kept"));
    EXPECT_EQ(log.Count("named_object"), 2u);
}

TEST(Settings, AbsentGroupsAndValuesGiveTheEmptyGroupAndDefaults)
{
    CSettings root;
    ASSERT_TRUE(Load(root, "<?xml?><a v=\"1\"/>"));
    const CSettingsGroup& missing = root.GetChild("nope");
    EXPECT_EQ(&missing, &CSettingsGroup::Empty());
    EXPECT_EQ(root.GetChildRef("nope"), nullptr);
    EXPECT_EQ(missing.GetValue("v"), "");
    EXPECT_EQ(&missing.GetNextSibling(), &CSettingsGroup::Empty());
    EXPECT_EQ(&missing.GetFirstChild(), &CSettingsGroup::Empty());
    EXPECT_EQ(missing.GetChild("x").GetChild("y").GetInt("z"), 0);
    EXPECT_FALSE(root.GetChild("a").IsValue("w"));
    EXPECT_TRUE(root.GetChild("a").IsValue("v"));

    int i = 7;
    float f = 7;
    unsigned u = 7;
    bool b = true;
    std::string s = "keep";
    std::u16string ws = u"keep";
    Vector<float> p(7, 7);
    StringA88 fixed("old");
    const CSettingsGroup& a = root.GetChild("a");
    a.ReadInt("w", i);
    a.ReadFloat("w", f);
    a.ReadUInt("w", u);
    a.ReadBool("w", b);
    a.ReadOptionalValue("w", s);
    a.ReadWString("w", ws);
    a.ReadPoint("w", p);
    a.ReadFixedString("w", fixed);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(u, 7u);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(ws, u"keep");
    EXPECT_EQ(p, Vector<float>(7, 7));
    EXPECT_TRUE(fixed.empty()); // the fixed string is cleared when absent
    EXPECT_EQ(a.GetColor("w"), Color(0, 0, 0, 0));
    EXPECT_EQ(a.GetPoint("w"), Vector<float>(0, 0));
}

TEST(Settings, TypedReadsOfATableOfTexts)
{
    struct Case
    {
        const char* text;
        bool asBool;
        int asInt;
        bool intParses;
        float asFloat;
        bool floatParses;
    };
    const Case cases[] = {
        {"true", true, 0, false, 0, false},
        {"True", false, 0, false, 0, false},
        {"1", false, 1, true, 1, true},
        {"", false, 0, true, 0, true},
        {"12", false, 12, true, 12, true},
        {"-7", false, -7, true, -7, true},
        {"+5", false, 5, true, 5, true},
        {"12x", false, 0, false, 0, false},
        {"3.5", false, 0, false, 3.5f, true},
        {"-0.25", false, 0, false, -0.25f, true},
        {"1e3", false, 0, false, 1000, true},
        {" 4", false, 0, false, 0, false},
        {"4 ", false, 0, false, 0, false},
        {"99999999999", false, 0, false, 99999999999.0f, true},
        {"1e99", false, 0, false, 0, false},
        {"0x10", false, 0, false, 0, false},
        {"abc", false, 0, false, 0, false},
        {"-", false, 0, false, 0, false},
        // Stream syntax: a sign and an exponent are numbers; non-finite spellings and a bare "e" are not.
        {"+4", false, 4, true, 4, true},
        {"2.5e1", false, 0, false, 25, true},
        {"nan", false, 0, false, 0, false},
        {"NaN", false, 0, false, 0, false},
        {"-inf", false, 0, false, 0, false},
        {"+inf", false, 0, false, 0, false},
        {"INF", false, 0, false, 0, false},
        {"Infinity", false, 0, false, 0, false},
        {"-nan", false, 0, false, 0, false},
        {"1e", false, 0, false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        CSettingsGroup g;
        g.AddValue("v", c.text);
        ko::test::LogCapture log;
        EXPECT_EQ(g.GetBool("v"), c.asBool);
        EXPECT_EQ(g.GetInt("v"), c.asInt);
        EXPECT_EQ(g.GetFloat("v"), c.asFloat);
        EXPECT_EQ(g.GetString("v"), c.text);
        const size_t expectedLogs = (c.intParses ? 0 : 1) + (c.floatParses ? 0 : 1);
        EXPECT_EQ(log.Count("is not a number"), expectedLogs);

        int i = 42;
        float f = 42;
        bool b = false;
        g.ReadInt("v", i);
        g.ReadFloat("v", f);
        g.ReadBool("v", b);
        EXPECT_EQ(i, c.intParses ? c.asInt : 42);
        EXPECT_EQ(f, c.floatParses ? c.asFloat : 42.0f);
        EXPECT_EQ(b, c.asBool);
    }
}

TEST(Settings, PointsColoursStringsAndUnsigned)
{
    CSettingsGroup g;
    g.AddValue("p1", "3.5");
    g.AddValue("p2", "1 -2.25");
    g.AddValue("text", "\xC3\xA9t\xC3\xA9");
    g.AddValue("u", "4000000000");
    g.AddValue("neg", "-1");
    EXPECT_EQ(g.GetPoint("p1"), Vector<float>(3.5f, 0));
    EXPECT_EQ(g.GetPoint("p2"), Vector<float>(1, -2.25f));
    // A coordinate that is no finite number reads 0, never NaN or infinity.
    g.AddValue("p3", "nan 2");
    g.AddValue("p4", "inf 2");
    g.AddValue("p5", "1e39 2");
    for (const char* name : {"p3", "p4", "p5"}) EXPECT_EQ(g.GetPoint(name), Vector<float>(0, 2)) << name;
    EXPECT_EQ(g.GetWString("text"), u"\u00e9t\u00e9");
    unsigned u = 0;
    g.ReadUInt("u", u);
    EXPECT_EQ(u, 4000000000u);
    unsigned keep = 3;
    g.ReadUInt("neg", keep);
    EXPECT_EQ(keep, 3u);
    StringA88 fixed;
    g.ReadFixedString("text", fixed);
    EXPECT_EQ(fixed, StringA88("\xC3\xA9t\xC3\xA9"));

    struct ColorCase
    {
        const char* text;
        Color color; // red, green, blue, alpha
    };
    const ColorCase colors[] = {
        {"#128", Color(255, 255, 255, 128)},  {"#255 10 20 30", Color(10, 20, 30, 255)},
        {"#0x80 1 2", Color(1, 2, 255, 128)}, {"#", Color(255, 255, 255, 255)},
        {"-1", Color(255, 255, 255, 255)},    {"", Color(0, 0, 0, 0)},
        {"16711680", Color(255, 0, 0, 0)},    {"-16776961", Color(0, 0, 255, 255)},
        {"bad", Color(0, 0, 0, 0)},
    };
    for (const ColorCase& c : colors)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColor(c.text), c.color);
        CSettingsGroup cg;
        cg.AddValue("c", c.text);
        EXPECT_EQ(cg.GetColor("c"), c.color);
    }
}

TEST(Settings, ValuesAreKeptInNameOrderAndTheFirstOfEqualNamesWins)
{
    CSettings root;
    ASSERT_TRUE(Load(root, "<?xml?><a zeta=\"1\" Alpha=\"2\" beta=\"3\" beta=\"4\" e=\"&lt;&amp;&quot;\"/>"));
    const CSettingsGroup& a = root.GetChild("a");
    ASSERT_EQ(a.EnumAttributes(), 5u);
    std::vector<std::string> names;
    for (unsigned i = 0; i < a.EnumAttributes(); ++i) names.push_back(a.GetAttribute(i).c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "beta", "e", "zeta"}));
    EXPECT_TRUE(a.GetAttribute(5).empty());
    EXPECT_EQ(a.GetValue("beta"), "3");
    EXPECT_EQ(a.GetValue("e"), "<&\"");
    EXPECT_EQ(a.GetValue("alpha"), "");
}

// Values are sorted once their element's start tag is read, decoded ones included; a document cut off
// inside a start tag keeps the values read before the cut, in name order like every other.
TEST(Settings, ValuesOfEveryElementEndInNameOrder)
{
    struct Case
    {
        const char* doc;
        bool ok;
        const char* path; // the group checked: "a", or "a/n" for a's child named n
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::string>> values;
    } cases[] = {
        {"<?xml?><a z=\"&amp;1\" m=\"2\" b=\"x&lt;y\" m=\"3\"/>",
         true,
         "a",
         {"b", "m", "m", "z"},
         {{"b", "x<y"}, {"m", "2"}, {"z", "&1"}}},
        {"<?xml?><a z=\"1\" b=\"&quot;2\" ", false, "a", {"b", "z"}, {{"b", "\"2"}, {"z", "1"}}},
        {"<?xml?><a><named_object name=\"n\"><c y=\"&gt;\" x=\"&lt;\"/></named_object></a>",
         true,
         "a/n",
         {"x", "y"},
         {{"x", "<"}, {"y", ">"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.doc);
        CSettings root;
        EXPECT_EQ(Load(root, c.doc), c.ok);
        const CSettingsGroup& a = root.GetChild("a");
        const CSettingsGroup& group = std::string(c.path) == "a" ? a : a.GetNamedChild("n");
        std::vector<std::string> names;
        for (unsigned i = 0; i < group.EnumAttributes(); ++i) names.push_back(group.GetAttribute(i).c_str());
        EXPECT_EQ(names, c.names);
        for (const auto& [name, text] : c.values) EXPECT_EQ(group.GetValue(name.c_str()), text) << name;
    }
}

// Releasing a loaded tree releases all its texts as one batch: one collection at the end, not one each
// time the dead share passes the limit on the way; afterwards only live texts are pooled.
TEST(Settings, ReleasingALoadedTreeCollectsOnce)
{
    std::string doc = "<?xml?><root>";
    for (int i = 0; i < 3000; ++i)
        doc += "<item id=\"tree-release-" + std::to_string(i) + "\" file=\"images/tree-release/" +
               std::to_string(i) + ".png\" on=\"true\"/>";
    doc += "</root>";
    CSettings keep;
    ASSERT_TRUE(Load(keep, "<?xml?><kept text=\"still here\"/>"));
    auto root = std::make_unique<CSettings>();
    ASSERT_TRUE(Load(*root, doc));
    ASSERT_EQ(root->GetChild("root").EnumChildren(StringA88()), 3000u);
    ko::test::LogCapture log;
    const std::size_t before = ko::CSettingsRefCountedConstString::CollectionWork();
    root.reset();
    EXPECT_EQ(log.Count("CSettingsRefCountedConstString strings gc start. bytes: "), 1u);
    EXPECT_EQ(log.Count("CSettingsRefCountedConstString strings gc end. bytes: "), 1u);
    EXPECT_LE(ko::CSettingsRefCountedConstString::CollectionWork() - before, 6000u * 5);
    EXPECT_EQ(ko::CSettingsRefCountedConstString::TotalBytes(),
              ko::CSettingsRefCountedConstString::LiveBytes());
    EXPECT_EQ(keep.GetChild("kept").GetValue("text"), "still here");
}

TEST(Settings, ChildByAttributeAndSiblingWalks)
{
    CSettings root;
    ASSERT_TRUE(Load(root, "<?xml?><list>"
                           "<item id=\"1\"><item id=\"3\" where=\"deep\"/></item>"
                           "<item id=\"2\"/><other id=\"3\"/><item id=\"3\" where=\"top\"/>"
                           "</list>"));
    const CSettingsGroup& list = root.GetChild("list");
    EXPECT_EQ(list.GetChildByAttribute("item", "id", "3").GetValue("where"), "top");
    EXPECT_EQ(list.GetChildByAttribute("item", "id", "3", true).GetValue("where"), "deep");
    EXPECT_EQ(list.GetChildByAttributeRef("item", "id", "4", true), nullptr);
    EXPECT_EQ(&list.GetChildByAttribute("item", "nope", "1"), &CSettingsGroup::Empty());

    std::vector<std::string> walked;
    for (const CSettingsGroup* g = list.GetFirstChildRef(); g; g = g->GetNextSiblingRef())
        walked.push_back(std::string(g->GetId().c_str()) + g->GetValue("id"));
    EXPECT_EQ(walked, (std::vector<std::string>{"item1", "item2", "other3", "item3"}));
    EXPECT_EQ(root.GetNextSiblingRef(), nullptr); // no parent
}

TEST(Settings, AddRemoveAndCycles)
{
    CSettings root;
    auto a = std::make_shared<CSettingsGroup>(StringA88("a"));
    auto b = std::make_shared<CSettingsGroup>(StringA88("b"));
    root.AddChild(a, "first");
    root.AddChild(b);
    a->AddChild(a);                                             // itself: refused
    b->AddChild(std::make_shared<CSettingsGroup>(StringA88())); // unnamed group: no sibling walk from it
    EXPECT_EQ(a->GetChildren().size(), 0u);
    EXPECT_EQ(root.GetNamedChildRef("first"), a.get());
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(b->GetFirstChild().GetNextSiblingRef(), nullptr);

    root.RemoveChild(*a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(root.GetNamedChildRef("first"), nullptr);
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"b"}));
    root.RemoveChild(*a); // not there: nothing happens

    a->AddChild(b); // b now lists under a too; its parent is a
    b->AddChild(a); // a is b's ancestor: refused
    EXPECT_TRUE(b->GetChildRef("a") == nullptr);

    // Removing the last holder destroys the group; the list is finished with first.
    auto lone = std::make_shared<CSettingsGroup>(StringA88("lone"));
    root.AddChild(lone);
    CSettingsGroup* raw = lone.get();
    lone.reset();
    root.RemoveChild(*raw);
    EXPECT_EQ(root.GetChildRef("lone"), nullptr);
}

// Levels that go under node, one below the other, before AddChild refuses the next.
int LevelsThatFitBelow(CSettingsGroup& node)
{
    ko::test::LogCapture quiet;
    int added = 0;
    for (CSettingsGroup* bottom = &node;; ++added)
    {
        auto next = std::make_shared<CSettingsGroup>(StringA88("n"));
        bottom->AddChild(next);
        if (bottom->GetChildren().empty()) return added;
        bottom = next.get();
    }
}

// The bottom of a chain of levels groups that top heads.
CSettingsGroup& ChainBelow(CSettingsGroup& top, int levels)
{
    CSettingsGroup* bottom = &top;
    for (int level = 2; level <= levels; ++level)
    {
        auto next = std::make_shared<CSettingsGroup>(StringA88("n"));
        bottom->AddChild(next);
        bottom = next.get();
    }
    return *bottom;
}

// A group is held by every list it stands in, whatever its parent link says: under a group it was given
// back to by a second parent, loaded from a file, or under a copy of its holder or a group its holder
// was assigned to. The depth counts the deepest of them.
TEST(Settings, EveryListHoldingAGroupCountsForTheDepth)
{
    CSettingsGroup other(StringA88("other"));
    auto takenBack = [&](const SettingsGroupPtrT& group)
    {
        other.AddChild(group);
        other.RemoveChild(*group);
        EXPECT_EQ(group->GetParent(), nullptr);
        return group;
    };
    // The group goes under a holder at the top; deep takes a copy of the holder, or one assigned from it.
    SettingsGroupPtrT original;
    auto underHolder = [&](CSettingsGroup& deep, bool assign)
    {
        auto group = std::make_shared<CSettingsGroup>(StringA88("g"));
        original = std::make_shared<CSettingsGroup>(StringA88("h"));
        original->AddChild(group);
        auto copy = std::make_shared<CSettingsGroup>(StringA88("c"));
        if (assign)
            *copy = *original;
        else
            copy = std::make_shared<CSettingsGroup>(*original);
        deep.AddChild(copy);
        return group;
    };
    struct Case
    {
        const char* what;
        std::function<SettingsGroupPtrT(CSettingsGroup& deep)> hold;
        int fit; // deep stands on level 200
    };
    const Case cases[] = {
        {"second parent",
         [&](CSettingsGroup& deep)
         {
             auto group = std::make_shared<CSettingsGroup>(StringA88("g"));
             deep.AddChild(group);
             return takenBack(group);
         },
         55},
        {"loaded",
         [&](CSettingsGroup& deep)
         {
             EXPECT_TRUE(Load(deep, "<?xml?><g/>"));
             return takenBack(deep.GetChildren().back());
         },
         55},
        {"copied holder", [&](CSettingsGroup& deep) { return underHolder(deep, false); }, 54},
        {"assigned holder", [&](CSettingsGroup& deep) { return underHolder(deep, true); }, 54},
    };
    for (const Case& c : cases)
    {
        CSettingsGroup top(StringA88("top"));
        const SettingsGroupPtrT group = c.hold(ChainBelow(top, 200));
        EXPECT_EQ(LevelsThatFitBelow(*group), c.fit) << c.what;
    }

    // A group assigned over gives up its old children: they no longer count it.
    CSettingsGroup top(StringA88("top"));
    CSettingsGroup& deep = ChainBelow(top, 250);
    const SettingsGroupPtrT group = underHolder(deep, true);
    CSettingsGroup& copy = *deep.GetChildren().back();
    copy = CSettingsGroup(StringA88("empty"));
    EXPECT_EQ(LevelsThatFitBelow(*group), 254);
}

TEST(Settings, CopyToIsDeepAndKeepsTheNamedIndex)
{
    CSettings source;
    ASSERT_TRUE(Load(source, "<?xml?><w v=\"1\"><plain p=\"x\"/>"
                             "<named_object name=\"n\"><inner q=\"y\"><leaf/></inner></named_object></w>"));
    const CSettingsGroup& w = source.GetChild("w");

    CSettingsGroup target(StringA88("target"));
    target.AddChild(std::make_shared<CSettingsGroup>(StringA88("existing")));
    target.AddValue("old", "gone");
    w.CopyTo(target);
    EXPECT_EQ(target.GetId(), StringA88("w"));
    EXPECT_EQ(ChildIds(target), (std::vector<std::string>{"existing", "plain", "inner"}));
    EXPECT_FALSE(target.IsValue("old"));
    EXPECT_EQ(target.GetValue("v"), "1");
    const CSettingsGroup* named = target.GetNamedChildRef("n");
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named, w.GetNamedChildRef("n"));
    EXPECT_EQ(named->GetValue("q"), "y");
    EXPECT_NE(named->GetChildRef("leaf"), nullptr);
    EXPECT_EQ(named->GetParent(), &target);

    // Copying a group into itself copies what it had and ends.
    CSettingsGroup self(StringA88("self"));
    self.AddChild(std::make_shared<CSettingsGroup>(StringA88("kid")));
    self.CopyTo(self);
    EXPECT_EQ(ChildIds(self), (std::vector<std::string>{"kid", "kid"}));
}

TEST(Settings, LoadingFilesFromTheDisk)
{
    ko::test::TempFolder dir;
    const std::string path = dir.Write(
        "game.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<game company=\"Ko\" product=\"Demo\"/>\n");
    const std::string broken = dir.Write("broken.xml", "<?xml?><first a=\"1\"/><second b=\"unterminated");

    ko::test::LogCapture log;
    // Other tests may leave mappings that live for the whole process (a string table in use).
    const size_t mappedBefore = ko::core::GetMappedFileCount();
    CSettings root;
    EXPECT_TRUE(root.LoadXmlDirect(ko::Utf8ToWide(path)));
    EXPECT_EQ(root.GetChild("game").GetValue("product"), "Demo");
    EXPECT_EQ(log.Count("CSettings::LoadXml loading " + path), 1u);

    EXPECT_FALSE(root.LoadXmlDirect(ko::Utf8ToWide(dir / "missing.xml")));
    EXPECT_EQ(log.Count("CSettings::LoadXml failed on file " + (dir / "missing.xml")), 1u);

    EXPECT_FALSE(root.LoadXmlDirect(ko::Utf8ToWide(broken)));
    EXPECT_EQ(root.GetChild("first").GetValue("a"), "1"); // what came before the failure stays
    EXPECT_EQ(log.Count("CSettings::LoadXml failed on file " + broken), 1u);
    EXPECT_EQ(ko::core::GetMappedFileCount(), mappedBefore);

    // Relative to the working folder.
    ko::test::ScopedCurrentDir cwd(dir.Path());
    CSettings relative;
    EXPECT_TRUE(relative.LoadXmlDirect(u"game.xml"));
    EXPECT_EQ(relative.GetChild("game").GetValue("company"), "Ko");
    EXPECT_EQ(log.Count("CSettings::LoadXml loading " + path), 2u); // logged with the working folder
    EXPECT_FALSE(relative.LoadXmlDirect(u"absent.xml"));
    EXPECT_EQ(log.Count("CSettings::LoadXml failed on file " + (dir / "absent.xml")), 1u);
}

// A value that is no number names the file its group was read from, once however often it is read; two
// files in one root are told apart, and a group made otherwise is said as before.
TEST(Settings, AValueThatIsNoNumberNamesItsFileOnce)
{
    ko::test::TempFolder dir;
    const std::string save = dir.Write(
        "save.xml", "<?xml version=\"1.0\"?>\n<save><level><object object_flags=\"abc\"/></level></save>\n");
    const std::string other =
        dir.Write("other.xml", "<?xml version=\"1.0\"?>\n<other><object object_flags=\"" +
                                   std::string(100, 'x') + "\"/></other>\n");
    ko::test::LogCapture log;
    CSettings root;
    ASSERT_TRUE(root.LoadXmlDirect(ko::Utf8ToWide(save)));
    ASSERT_TRUE(root.LoadXmlDirect(ko::Utf8ToWide(other)));
    const CSettingsGroup& object = root.GetChild("save").GetChild("level").GetChild("object");
    for (int read = 0; read < 3; ++read) EXPECT_EQ(object.GetInt("object_flags"), 0);
    EXPECT_EQ(
        log.Count("[core][2]: " + save + ": settings value object_flags=\"abc\" of object is not a number"),
        1u);
    EXPECT_EQ(root.GetChild("other").GetChild("object").GetInt("object_flags"), 0);
    EXPECT_EQ(log.Count("[core][2]: " + other + ": settings value object_flags=\"" + std::string(40, 'x') +
                        "...\" of object is not a number"),
              1u);
    EXPECT_EQ(CSettings::FileOf(root), "");
    EXPECT_EQ(CSettings::FileOf(root.GetChild("save")), save);

    CSettingsGroup made;
    made.AddValue("n", "abc");
    made.GetInt("n");
    made.GetInt("n");
    EXPECT_EQ(log.Count("[core][2]: settings value n=\"abc\" of  is not a number"), 2u);
}

TEST(Settings, LoadingThroughTheGamePack)
{
    ko::test::TempFolder dir;
    dir.Write("properties/a.xml", "<?xml version=\"1.0\"?><a v=\"1\"/>");
    dir.Write("properties/b.xml", "<?xml version=\"1.0\"?><b v=\"2\"/><a v=\"3\"/>");
    dir.Write("properties/nodecl.xml", "<a v=\"4\"/>");
    ko::test::ScopedCurrentDir cwd(dir.Path());
    ko::core::CGamePack::ResetForTests();

    ko::test::LogCapture log;
    CSettings root;
    EXPECT_TRUE(root.LoadXml("properties/a.xml"));
    EXPECT_TRUE(root.LoadXml("properties/b.xml"));
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(root.GetChild("a").GetValue("v"), "1");
    EXPECT_EQ(log.Count("CSettings::LoadXml loading properties/a.xml"), 1u);

    EXPECT_FALSE(root.LoadXml("properties/nodecl.xml"));
    EXPECT_FALSE(root.LoadXml("properties/missing.xml"));
    EXPECT_FALSE(root.LoadXml("../outside.xml"));
    EXPECT_EQ(log.Count("CSettings::LoadXml failed on file properties/nodecl.xml"), 1u);
    EXPECT_EQ(log.Count("CSettings::LoadXml failed on file properties/missing.xml"), 1u);
    EXPECT_EQ(ChildIds(root).size(), 3u);
    ko::core::CGamePack::ResetForTests();
}

// A file read whole or not at all: one the reader walks without a fault but not to its end, or with an
// element left open, is refused as one it cannot walk is; either keeps what it read.
TEST(Settings, AFileReadWholeFailsWhenCutShort)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool walked; // LoadXml's answer
        bool whole;  // LoadWholeXml's
        size_t children;
    } cases[] = {
        {"whole", "<?xml version=\"1.0\"?><q><a v=\"1\"/></q>", true, true, 1},
        {"cut between elements", "<?xml version=\"1.0\"?><q><a v=\"1\"/>", true, false, 1},
        {"an element left open", "<?xml version=\"1.0\"?><q><a v=\"1\"/><b></q>", true, false, 1},
        {"a byte of a tag changed", "<?xml version=\"1.0\"?><q><a v=\"1\"/6<b/></q>", true, false, 1},
        {"cut inside a tag", "<?xml version=\"1.0\"?><q><a v=\"1\" w=\"2", false, false, 1},
    };
    ko::test::TempFolder dir;
    ko::test::ScopedCurrentDir cwd(dir.Path());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dir.Write("q.xml", c.text);
        ko::core::CGamePack::ResetForTests();
        ko::test::LogCapture log;
        CSettings some, whole;
        EXPECT_EQ(some.LoadXml("q.xml"), c.walked);
        EXPECT_EQ(whole.LoadWholeXml("q.xml"), c.whole);
        EXPECT_EQ(ChildIds(whole).size(), c.children);
        EXPECT_EQ(whole.GetChild("q").GetChild("a").GetValue("v"), "1");
        EXPECT_EQ(log.Count("CSettings::LoadXml failed on file q.xml"),
                  (c.walked ? 0u : 1u) + (c.whole ? 0u : 1u));
    }
    ko::core::CGamePack::ResetForTests();
}

} // namespace

namespace
{
// Groups a walk over the tree reaches from group, itself counted, each path again.
long long Walked(const CSettingsGroup& group)
{
    long long n = 1;
    for (const SettingsGroupPtrT& child : group.GetChildren()) n += Walked(*child);
    return n;
}
} // namespace

// Groups shared level by level (each holding the next twice, 30 deep) would give a walk 2^30 paths:
// the addition that would take a walk past 100,000 groups is refused and said, whichever way the levels
// are built, and a copy and a search over what stands end.
TEST(Settings, SharedGroupsStopBeforeAWalkGoesPastTheBound)
{
    for (const bool down : {true, false})
    {
        ko::test::LogCapture log;
        auto top = std::make_shared<CSettingsGroup>(StringA88("vbox"));
        SettingsGroupPtrT bottom = top;
        int levels = 1;
        for (; levels < 30; ++levels)
        {
            auto next = std::make_shared<CSettingsGroup>(StringA88("vbox"));
            CSettingsGroup& holder = down ? *bottom : *next;
            const SettingsGroupPtrT held = down ? next : top;
            holder.AddChild(held);
            holder.AddChild(held);
            if (holder.GetChildren().size() != 2) break;
            (down ? bottom : top) = next;
        }
        // 2^16 - 1 groups walked over 16 levels; a 17th level's second entry would make 131,071.
        EXPECT_EQ(levels, 16) << down;
        EXPECT_EQ(Walked(*top), down ? 98303 : 65535) << down;
        EXPECT_EQ(log.Count("would take a walk over its tree past 100000 groups; refused"), 1u) << down;
        EXPECT_EQ(log.Lines().size(), 1u) << down;

        CSettingsGroup copy;
        top->CopyTo(copy);
        EXPECT_EQ(Walked(copy), Walked(*top)) << down;
        EXPECT_EQ(top->GetChildByAttributeRef(StringA88("vbox"), StringA88("id"), "none", true), nullptr);
        // A tree without sharing grows as large as its file, and a copy of a shared tree shares nothing.
        for (int i = 0; i < 3; ++i) copy.AddChild(std::make_shared<CSettingsGroup>(StringA88("more")));
        EXPECT_EQ(Walked(copy), Walked(*top) + 3) << down;
        EXPECT_EQ(log.Lines().size(), 1u) << down;
    }
}
