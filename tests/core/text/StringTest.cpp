#include "core/text/String.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

using namespace ko;

TEST(FixedString, LayoutIsTheStoredOne)
{
    static_assert(sizeof(StringA88) == 8 + 88);
    static_assert(sizeof(StringA112) == 8 + 112);
    static_assert(sizeof(StringW124) == 8 + 124 * 2);
    StringA24 s("abc");
    const auto* raw = reinterpret_cast<const unsigned char*>(&s);
    EXPECT_EQ(raw[0] | (raw[1] << 8), 3);  // length
    EXPECT_EQ(raw[2] | (raw[3] << 8), 24); // capacity
    EXPECT_EQ(raw[4] | (raw[5] << 8), 0);  // hash not yet computed
    EXPECT_EQ(0, std::memcmp(raw + 8, "abc", 4));
    s.hash();
    EXPECT_EQ(static_cast<uint16_t>(raw[4] | (raw[5] << 8)), 0xB193);
}

TEST(FixedString, HashValues)
{
    EXPECT_EQ(static_cast<uint16_t>(StringA24("abc").hash()), 0xB193);
    EXPECT_EQ(static_cast<uint16_t>(StringW28(u"abc").hash()), 0x40AC);
    EXPECT_EQ(StringA24("").hash(), 1);
    // A text whose words sum to 0 mod 65536 after rotation: one word 0x0000 is impossible in a text,
    // but the bytes "\x01" then rotation can wrap; search a small space for a computed zero.
    bool foundZero = false;
    for (unsigned a = 1; a < 256 && !foundZero; ++a)
        for (unsigned b = 1; b < 256 && !foundZero; ++b)
            for (unsigned c = 1; c < 256 && !foundZero; ++c)
            {
                // h = rot(rot(w0)) ... reproduce the algorithm to find an input that wraps to 0.
                const uint16_t w0 = static_cast<uint16_t>(a | (b << 8));
                uint16_t h = w0;
                h = static_cast<uint16_t>(((h >> 1) | (h << 15)) + c);
                if (h == 0)
                {
                    const char text[4] = {char(a), char(b), char(c), 0};
                    EXPECT_EQ(StringA24(text).hash(), 1);
                    foundZero = true;
                }
            }
    EXPECT_TRUE(foundZero);
}

// The hash of these names passes INT_MAX when computed in int (found by fuzzing); run under UBSan.
TEST(FixedString, HashOfNamesThatOverflowAnIntMatchesTheReference)
{
    auto reference = [](const std::string& bytes)
    {
        std::string b = bytes;
        if (b.size() % 2) b.push_back(0);
        unsigned long long h = 0;
        for (std::size_t i = 0; i < b.size(); i += 2)
        {
            const unsigned long long w =
                static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8;
            h = (((h >> 1) | ((h & 1) << 15)) + w) % 65536;
        }
        return static_cast<uint16_t>(h ? h : 1);
    };
    for (const char* name : {"DDDDDDDD8", "DDDDDDDD", "\xff\xff\xff\xff\xff\xff", "zzzzzzzzzzzzzzzzzzzzzzzz"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(static_cast<uint16_t>(StringA88(name).hash()), reference(name));
    }
    const StringW28 wide(u"\uFFFF\uFFFF\uFFFF\uFFFF");
    EXPECT_EQ(static_cast<uint16_t>(StringW28(wide).hash()),
              reference(std::string(reinterpret_cast<const char*>(wide.c_str()), 8)));
}

// A whole 96-byte image is copied as it stands, a stored hash included (even one never computed here).
TEST(FixedString, CopyRaw88KeepsTheWholeImage)
{
    StringA88 image("scene_object");
    image.hash();
    StringA88 copy("something else");
    copy.CopyRaw88(image);
    EXPECT_EQ(std::memcmp(&copy, &image, sizeof(StringA88)), 0);
    EXPECT_EQ(copy.StoredHash(), image.StoredHash());
    EXPECT_TRUE(copy == image);

    // An image read from a cache: its stored hash field is kept, not recomputed.
    unsigned char bytes[96] = {};
    bytes[0] = 3;
    bytes[2] = 88;
    bytes[4] = 0x34;
    bytes[5] = 0x12;
    std::memcpy(bytes + 8, "abc", 4);
    StringA88 stored;
    stored.CopyRaw88(*reinterpret_cast<const StringA88*>(bytes));
    EXPECT_EQ(stored.StoredHash(), 0x1234);
    EXPECT_STREQ(stored.c_str(), "abc");
    EXPECT_EQ(stored.length(), 3u);
}

TEST(FixedString, EqualityAndOrder)
{
    EXPECT_TRUE(StringA24("abc") == StringA88("abc")); // capacities do not matter
    EXPECT_FALSE(StringA24("abc") == StringA24("abd"));
    EXPECT_FALSE(StringA24("ab") == StringA24("abc"));
    EXPECT_TRUE(StringA24("abc") == "abc");
    EXPECT_TRUE(StringA24("abc") != "ab");
    // Same length and hash, different characters: rot(0x0304) + 0x0101 == rot(0x0204) + 0x0181.
    const char x[] = {'\x04', '\x03', '\x01', '\x01', 0};
    const char y[] = {'\x04', '\x02', '\x81', '\x01', 0};
    StringA24 sx(x), sy(y);
    ASSERT_EQ(sx.hash(), sy.hash());
    EXPECT_FALSE(sx == sy);

    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"ab", "abc", -1}, {"b", "abc", 1}, {"abc", "abc", 0}, {"", "a", -1}, {"\xff", "a", 1}};
    for (const Case& c : cases) EXPECT_EQ(StringA24(c.a).compare(c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(FixedString, EditingOperations)
{
    StringA24 s("abcabc");
    EXPECT_EQ(s.find("c", 3), 5);
    EXPECT_EQ(s.find("x", 0), -1);
    EXPECT_EQ(s.find("c", 7), -1);
    // No text is the empty text, and is never handed on to memcmp or read.
    EXPECT_EQ(s.find(nullptr, 2), 2);
    EXPECT_EQ(s.find(nullptr, 7), -1);
    EXPECT_EQ(StringW28(u"attic_room").find(nullptr, 10), 10);
    EXPECT_EQ(s.compare(nullptr), 1);
    EXPECT_TRUE(StringA24() == static_cast<const char*>(nullptr));

    s.hash();
    s.resize(8, 'z');
    EXPECT_STREQ(s.c_str(), "abcabczz");
    EXPECT_EQ(s.StoredHash(), 0);
    s.resize(10);
    EXPECT_EQ(s.length(), 10u);
    EXPECT_EQ(s.c_str()[8], 0);
    s.resize(3);
    EXPECT_STREQ(s.c_str(), "abc");

    s.erase(1, 2);
    EXPECT_STREQ(s.c_str(), "ac");
    s.erase(1, 1);
    EXPECT_STREQ(s.c_str(), "ac");
    s.append("de");
    s.append(StringA88("f"));
    EXPECT_STREQ(s.c_str(), "acdef");
    s.assign("xyz123", 2, 3);
    EXPECT_STREQ(s.c_str(), "z12");
    s.clear();
    EXPECT_TRUE(s.empty());
}

TEST(FixedString, OverflowIsCutAndLogged)
{
    test::LogCapture log;
    const std::string longText(100, 'q');
    StringA24 s(longText.c_str());
    EXPECT_EQ(s.length(), 23u);
    EXPECT_EQ(s.c_str()[23], 0);
    EXPECT_EQ(s.capacity(), 24u);
    s.append("more");
    EXPECT_EQ(s.length(), 23u);
    StringA24 t("abc");
    t.resize(500, 'x');
    EXPECT_EQ(t.length(), 23u);
    EXPECT_GE(log.Count("cut to the capacity 23"), 3u);
}

// A new interned copy takes the source's hash field as it stands.
TEST(InternedString, CopiesTheSourceHashFieldAsItStands)
{
    StringA88 computed("interned_with_hash");
    const int16_t hash = computed.hash();
    const InternedText* a = InternString(computed);
    EXPECT_EQ(a->m_Hash, hash);
    EXPECT_EQ(a->m_Capacity, 19);
    EXPECT_STREQ(a->c_str(), "interned_with_hash");

    const InternedText* b = InternString(StringA88("interned_without_hash"));
    EXPECT_EQ(b->m_Hash, 0);
    // The first copy stands: a later source with its hash computed finds it unchanged.
    StringA88 again("interned_without_hash");
    again.hash();
    EXPECT_EQ(InternString(again), b);
    EXPECT_EQ(b->m_Hash, 0);
}

TEST(InternedString, OneCopyPerText)
{
    const InternedText* a = InternString(StringA88("interned_name"));
    const InternedText* b = InternString(StringA24("interned_name"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_Capacity, a->m_Length + 1);
    const InternedText* empty = InternString(StringA24(""));
    EXPECT_EQ(empty->m_Capacity, 2);
    EXPECT_EQ(CInternedString(), CInternedString(""));
    EXPECT_EQ(CInternedString("x"), CInternedString(std::string("x")));
    EXPECT_NE(CInternedString("x"), CInternedString("y"));
    EXPECT_TRUE(CInternedString("a") < CInternedString("b"));
}

TEST(SettingsStringPool, SharedEntriesAndCollection)
{
    test::LogCapture log;
    {
        CSettingsRefCountedConstString a("pool-value"), b(std::string("pool-value"));
        EXPECT_EQ(a, b);
        CSettingsRefCountedConstString c = a;
        c = "other-value";
        EXPECT_EQ(c.str(), "other-value");
        c = c;
        EXPECT_EQ(c.str(), "other-value");
        EXPECT_TRUE(c < a);
    }
    // Below 4096 pooled bytes nothing is collected.
    const std::size_t before = CSettingsRefCountedConstString::TotalBytes();
    ASSERT_LT(before, 4096u);
    EXPECT_EQ(log.Count("strings gc start"), 0u);

    // Grow the pool past 4096 bytes with dead entries, then release one more: a collection runs.
    {
        std::vector<CSettingsRefCountedConstString> held;
        for (int i = 0; i < 200; ++i)
            held.emplace_back(std::string(30, char('A' + i % 26)) + std::to_string(i));
    }
    EXPECT_GE(log.Count("CSettingsRefCountedConstString strings gc start. bytes: "), 1u);
    EXPECT_GE(log.Count("CSettingsRefCountedConstString strings gc end. bytes: "), 1u);
    EXPECT_LE(CSettingsRefCountedConstString::TotalBytes(), 4096u + 64u);
}

// Every release is checked against the rule: above 4096 pooled bytes with more than 10 percent of them
// dead, a collection runs and leaves only live entries; otherwise nothing is collected.
TEST(SettingsStringPool, CollectsExactlyWhenTheRuleSaysSo)
{
    test::LogCapture log;
    std::vector<std::unique_ptr<CSettingsRefCountedConstString>> held;
    for (int i = 0; i < 400; ++i)
        held.push_back(std::make_unique<CSettingsRefCountedConstString>("pool-rule-" + std::string(20, 'x') +
                                                                        std::to_string(i)));
    std::size_t collections = 0;
    while (!held.empty())
    {
        const std::size_t total = CSettingsRefCountedConstString::TotalBytes();
        const std::size_t live = CSettingsRefCountedConstString::LiveBytes();
        const std::size_t bytes = held.back()->str().size() + 1;
        const bool expected = total > 4096 && (total - (live - bytes)) * 100 / total > 10;
        held.pop_back();
        if (expected)
        {
            ++collections;
            EXPECT_EQ(CSettingsRefCountedConstString::TotalBytes(),
                      CSettingsRefCountedConstString::LiveBytes());
        }
        ASSERT_EQ(log.Count("strings gc start"), collections);
    }
    EXPECT_GT(collections, 0u);
    // A text collected away is pooled afresh when it is needed again.
    CSettingsRefCountedConstString again("pool-rule-" + std::string(20, 'x') + "0");
    EXPECT_EQ(again.str(), "pool-rule-" + std::string(20, 'x') + "0");
}

// Dead texts left while the pool was small are collected as soon as the pool grows past 4096 bytes: the
// next release of any reference runs the collection, not only one that leaves a text unreferenced.
TEST(SettingsStringPool, GrowingPastTheLimitWithDeadTextsCollectsOnTheNextRelease)
{
    CSettingsRefCountedConstString::CollectForTests();
    ASSERT_EQ(CSettingsRefCountedConstString::TotalBytes(), CSettingsRefCountedConstString::LiveBytes());
    ASSERT_LT(CSettingsRefCountedConstString::TotalBytes(), 2000u);
    auto text = [](const char* kind, int i)
    { return std::string(kind) + std::string(24, '-') + std::to_string(i); };
    for (int i = 0; i < 30; ++i) CSettingsRefCountedConstString dead(text("dead", i)); // about 960 dead bytes

    test::LogCapture log;
    CSettingsRefCountedConstString first(text("held", 0));
    auto second = std::make_unique<CSettingsRefCountedConstString>(first);
    std::vector<CSettingsRefCountedConstString> held;
    for (int i = 1; CSettingsRefCountedConstString::TotalBytes() <= 4096; ++i)
        held.emplace_back(text("held", i));
    ASSERT_GT((CSettingsRefCountedConstString::TotalBytes() - CSettingsRefCountedConstString::LiveBytes()) *
                  100 / CSettingsRefCountedConstString::TotalBytes(),
              10u);
    EXPECT_EQ(log.Count("strings gc start"), 0u);

    second.reset(); // "held0" keeps one reference
    EXPECT_EQ(log.Count("strings gc start"), 1u);
    EXPECT_EQ(CSettingsRefCountedConstString::TotalBytes(), CSettingsRefCountedConstString::LiveBytes());
    EXPECT_EQ(first.str(), text("held", 0));
}

// The pool holds nothing for itself: in a fresh process with no handles every counter reads 0, and a
// default handle (the empty text) counts like any other text.
TEST(SettingsStringPool, CountersReadZeroWithNoHandles)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the check runs in a fresh copy of this program
    EXPECT_EXIT(
        {
            int wrong = 0;
            auto expect = [&](std::size_t total, std::size_t live, std::size_t entries)
            {
                wrong += CSettingsRefCountedConstString::TotalBytes() != total;
                wrong += CSettingsRefCountedConstString::LiveBytes() != live;
                wrong += CSettingsRefCountedConstString::EntryCount() != entries;
            };
            expect(0, 0, 0);
            {
                CSettingsRefCountedConstString empty;
                expect(1, 1, 1);
                CSettingsRefCountedConstString text("abc");
                CSettingsRefCountedConstString moved(std::move(text)); // the source now holds the empty text
                expect(5, 5, 2);
            }
            expect(5, 0, 2);
            CSettingsRefCountedConstString::CollectForTests();
            expect(0, 0, 0);
            std::exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

// An empty text that came from data before the pool's own empty text was asked for is found again by a
// move, which leaves the source holding it (a search with a null text must not compare bytes).
TEST(SettingsStringPool, TheEmptyTextFromDataIsTheOneAMoveLeavesBehind)
{
    EXPECT_EXIT(
        {
            CSettingsRefCountedConstString::CollectForTests();
            CSettingsRefCountedConstString fromData(std::string_view("x", 0));
            CSettingsRefCountedConstString text("abc");
            CSettingsRefCountedConstString moved(std::move(text));
            std::exit(text.str().empty() && text == fromData ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Moving a handle keeps the text and its single reference; the source is left with the empty text.
TEST(SettingsStringPool, MovesKeepCounts)
{
    const std::size_t live = CSettingsRefCountedConstString::LiveBytes();
    {
        CSettingsRefCountedConstString a(std::string_view("moved-pool-text"));
        CSettingsRefCountedConstString b(std::move(a));
        EXPECT_EQ(a.str(), "");
        EXPECT_EQ(b.str(), "moved-pool-text");
        CSettingsRefCountedConstString c("other-moved-text");
        c = std::move(b);
        EXPECT_EQ(c.str(), "moved-pool-text");
        std::vector<CSettingsRefCountedConstString> list;
        for (int i = 0; i < 50; ++i)
            list.insert(list.begin(), CSettingsRefCountedConstString(std::to_string(i)));
        EXPECT_EQ(list.front().str(), "49");
        EXPECT_EQ(list.back().str(), "0");
    }
    EXPECT_LE(CSettingsRefCountedConstString::LiveBytes(), live);
}

// Collection work (entries and table slots visited) grows with the number of releases, not with the
// pool's size times the number of collections: releasing one by one with the rule checked every time, or
// inside one batch that collects once at its end.
TEST(SettingsStringPool, CollectionWorkIsLinearInTheReleases)
{
    struct Case
    {
        const char* what;
        bool batch;
        std::size_t collections; // 0: as many as the rule asks, at least one
    } cases[] = {{"one by one", false, 0}, {"in one batch", true, 1}};
    for (const Case& c : cases)
        for (int n : {2000, 32000})
        {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(n) + " texts");
            CSettingsRefCountedConstString::CollectForTests();
            std::vector<CSettingsRefCountedConstString> held;
            held.reserve(n);
            for (int i = 0; i < n; ++i)
                held.emplace_back("linear-" + std::to_string(c.batch) + "-" + std::to_string(i));
            test::LogCapture log;
            const std::size_t before = CSettingsRefCountedConstString::CollectionWork();
            {
                std::unique_ptr<CSettingsRefCountedConstString::ReleaseBatch> batch;
                if (c.batch) batch = std::make_unique<CSettingsRefCountedConstString::ReleaseBatch>();
                while (!held.empty()) held.pop_back();
                if (c.batch)
                {
                    EXPECT_EQ(log.Count("strings gc start"), 0u);
                }
            }
            const std::size_t work = CSettingsRefCountedConstString::CollectionWork() - before;
            if (c.collections)
            {
                EXPECT_EQ(log.Count("strings gc start"), c.collections);
            }
            else
            {
                EXPECT_GT(log.Count("strings gc start"), 10u);
            }
            EXPECT_EQ(log.Count("strings gc start"), log.Count("strings gc end"));
            // Each released text is visited once, plus table shrinks that together stay below 4 slots per
            // release; a pool rebuilt on every collection visits tens of entries per release here.
            EXPECT_LE(work, std::size_t(n) * 5) << "work " << work;
            EXPECT_GE(work, std::size_t(n) / 2);
            if (c.batch)
            {
                EXPECT_EQ(CSettingsRefCountedConstString::TotalBytes(),
                          CSettingsRefCountedConstString::LiveBytes());
            }
            else // the last releases leave the pool under 4096 bytes, where nothing is collected
            {
                EXPECT_LE(CSettingsRefCountedConstString::TotalBytes(), 4096u + 64u);
            }
        }
}

// The table grown at once by a reserve and step by step by inserts, then shrunk by a collection that frees
// every other text (so freed places and moved slots sit among the kept ones): every kept text is still
// found as the entry it was, and freed ones come back as new entries in reused nodes.
TEST(SettingsStringPool, LookUpsSurviveGrowthShrinkAndReuse)
{
    for (bool reserve : {false, true})
    {
        SCOPED_TRACE(reserve ? "reserved" : "grown");
        CSettingsRefCountedConstString::CollectForTests();
        if (reserve) CSettingsRefCountedConstString::Reserve(100000);
        const CSettingsRefCountedConstString blank; // the empty text pooled before counting
        const std::size_t entries = CSettingsRefCountedConstString::EntryCount();
        const int n = 6000;
        auto text = [&](int i)
        { return "table-" + std::to_string(reserve) + "-" + std::to_string(i * 7919); };
        std::vector<CSettingsRefCountedConstString> held;
        for (int i = 0; i < n; ++i) held.emplace_back(text(i));
        EXPECT_EQ(CSettingsRefCountedConstString::EntryCount(), entries + n);
        for (int i = 0; i < n; i += 2) held[i] = CSettingsRefCountedConstString();
        CSettingsRefCountedConstString::CollectForTests();
        EXPECT_EQ(CSettingsRefCountedConstString::EntryCount(), entries + n / 2);
        const std::size_t total = CSettingsRefCountedConstString::TotalBytes();
        for (int i = 1; i < n; i += 2)
        {
            const CSettingsRefCountedConstString again(text(i));
            ASSERT_EQ(again, held[i]) << text(i);
            ASSERT_EQ(again.str(), text(i));
        }
        EXPECT_EQ(CSettingsRefCountedConstString::TotalBytes(), total);
        for (int i = 0; i < n; i += 2) held[i] = CSettingsRefCountedConstString(text(i));
        EXPECT_EQ(CSettingsRefCountedConstString::EntryCount(), entries + n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(held[i].str(), text(i));
    }
}

// A text that dies and is found again before the collection stays pooled and keeps its references.
TEST(SettingsStringPool, ATextFoundAgainBeforeTheCollectionSurvivesIt)
{
    CSettingsRefCountedConstString::CollectForTests();
    std::vector<CSettingsRefCountedConstString> filler;
    for (int i = 0; i < 400; ++i) filler.emplace_back("revive-filler-" + std::to_string(i));
    {
        CSettingsRefCountedConstString::ReleaseBatch batch;
        {
            CSettingsRefCountedConstString gone("revive-me");
        }
        CSettingsRefCountedConstString again("revive-me");
        filler.clear(); // enough dead bytes for the batch's end to collect
        test::LogCapture log;
        {
            CSettingsRefCountedConstString::ReleaseBatch inner;
        }
        EXPECT_EQ(log.Count("strings gc start"), 0u); // only the outermost batch checks the rule
        CSettingsRefCountedConstString kept(again);
        CSettingsRefCountedConstString::CollectForTests();
        EXPECT_EQ(kept.str(), "revive-me");
        EXPECT_EQ(CSettingsRefCountedConstString(std::string("revive-me")), kept);
    }
}

TEST(TextConversion, RoundTripsAndInvalidInput)
{
    const std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
    const std::u16string wide = Utf8ToWide(utf8);
    EXPECT_EQ(wide, u"caf\u00e9 \u20ac \U0001F600");
    EXPECT_EQ(WideToUtf8(wide), utf8);
    EXPECT_EQ(AnsiToWide(utf8), wide);
    EXPECT_EQ(Utf8ToAnsi(utf8), utf8);

    struct Case
    {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"a\xff"
         "b",
         u"a\uFFFDb"},
        {"\xc3", u"\uFFFD"},         // truncated sequence at the end
        {"\xe2\x82", u"\uFFFD"},     // truncated three-byte sequence
        {"\xed\xa0\x80", u"\uFFFD"}, // encoded surrogate
        {"\xc0\xaf", u"\uFFFD"},     // overlong
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out);
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(TextConversion, XmlEscape)
{
    struct Case
    {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
                 {"\t", "&#x09;"},
                 {"\n", "&#x0A;"},
                 {"\xc3\xa9", "\xc3\xa9"}};
    for (const Case& c : cases) EXPECT_EQ(EscapeXmlText(c.in), c.out);
    EXPECT_EQ(WideToXmlText(u"<\u00e9>"), "&lt;\xc3\xa9&gt;");
}

// Each part of the GUID is printed with "%x": no leading zeros, no separators, 11 to 32 characters.
TEST(UniqueId, PartsInHexWithoutLeadingZeros)
{
    std::set<std::string> seen;
    std::size_t shortest = 32, longest = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const std::string id = CreateUniqueId();
        ASSERT_GE(id.size(), 11u) << id;
        ASSERT_LE(id.size(), 32u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        shortest = std::min(shortest, id.size());
        longest = std::max(longest, id.size());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
    // A byte below 0x10 is one digit: over 2000 ids (12 bytes each after the first parts), some are short.
    EXPECT_LT(shortest, 32u);
    EXPECT_GE(longest, 29u);
}

TEST(FormatW, BoundedConversions)
{
    char16_t out[64];
    struct Case
    {
        std::size_t size;
        const char16_t* format;
        int value;
        std::u16string expected;
    } cases[] = {
        {1, u"abc", 0, u""},
        {64, u"%05d", 42, u"00042"},
        {64, u"%%", 0, u"%"},
        {64, u"50%", 0, u"50"},
        {64, u"%5x!", 0, u"x!"},
        {4, u"abcdef", 0, u"abc"},
        {64, u"%3d|%", 7, u"  7|"},
        {64, u"%d%-", 7, u"7-"},
        // Widths beyond any buffer (from script formats) fill up to the bound and stop.
        {8, u"%99999999999d", 5, u"       "},
        {8, u"%099999999999999d", 5, u"0000000"},
    };
    for (const Case& c : cases)
    {
        const std::size_t n = FormatW(out, c.size, c.format, c.value);
        EXPECT_EQ(std::u16string(out), c.expected);
        EXPECT_EQ(n, c.expected.size());
    }
    FormatW(out, 64, u"%5s", u"ab");
    EXPECT_EQ(std::u16string(out), u"   ab");
    FormatW(out, 64, u"%.2f", 1.5);
    EXPECT_EQ(std::u16string(out), u"1.50");
    EXPECT_EQ(FormatW(out, 0, u"abc"), 0u);
    FormatW(out, 64, u"<%.99999999999f>", 1.5); // a precision the runtime refuses gives no digits
    EXPECT_EQ(std::u16string(out), u"<>");
}

namespace
{
std::u16string Wide(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string s = VFormatWide(format, args);
    va_end(args);
    return s;
}
} // namespace

TEST(FormatWide, PrintfForms)
{
    EXPECT_EQ(Wide(u"%s=%d", u"n\u00e9", -5), u"n\u00e9=-5");
    EXPECT_EQ(Wide(u"%ls|%hs|%c", u"w", "n", 'x'), u"w|n|x");
    EXPECT_EQ(Wide(u"%-4s|%4s", u"a", u"b"), u"a   |   b");
    EXPECT_EQ(Wide(u"%08.3f %x %lld %zu", 3.14159, 255, 1LL << 40, std::size_t(7)),
              u"0003.142 ff 1099511627776 7");
    EXPECT_EQ(Wide(u"100%%"), u"100%");
    // Counts that overflow an int are held at a bound instead.
    EXPECT_EQ(Wide(u"%.99999999999s|", u"ab"), u"ab|");
    EXPECT_EQ(Wide(u"%99999999999s", u"ab").size(), 65535u);
}

#include "core/app/ConversionRing.h"

TEST(ConversionRing, EightBuffersInRotationAndCut)
{
    const char16_t* first = core::AnsiToWideRing("first");
    for (int i = 0; i < 7; ++i) core::AnsiToWideRing("other");
    EXPECT_EQ(std::u16string(first), u"first"); // still valid after seven further calls
    core::AnsiToWideRing("eighth");
    EXPECT_EQ(std::u16string(first), u"eighth"); // the ring came round
    const std::string longText(600, 'a');
    EXPECT_EQ(std::u16string(core::AnsiToWideRing(longText.c_str())).size(), 511u);
    EXPECT_EQ(core::WideToAnsiRing(nullptr), nullptr);
    // A cut never splits a multi-byte character.
    std::u16string wide(600, u'\u00e9');
    const std::string narrow = core::WideToAnsiRing(wide.c_str());
    EXPECT_EQ(narrow.size() % 2, 0u);
    EXPECT_EQ(Utf8ToWide(narrow).find(u'\uFFFD'), std::u16string::npos);
}
