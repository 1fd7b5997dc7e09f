#include "core/text/String.h"

#include "core/memory/BlockArena.h"
#include "core/log/Log.h"
#include "platform/win32/Utf16.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <set>
#include <string_view>
#include <vector>

namespace ko
{

namespace detail
{
void ReportStringOverflow(std::size_t requested, std::size_t capacity)
{
    CLog::Instance().Print("core", LogWarning, "string of %zu characters cut to the capacity %zu", requested,
                           capacity - 1);
}

int16_t HashText(const void* text, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(text);
    uint16_t h = 0;
    // An odd narrow length takes the terminator as the high byte of the last word.
    for (std::size_t i = 0; i < bytes; i += 2)
    {
        // Unsigned throughout: promoted to int, the rotation plus a word can pass INT_MAX.
        const uint32_t w = p[i] | (i + 1 < bytes ? uint32_t(p[i + 1]) << 8 : 0u);
        const uint32_t rotated = (uint32_t(h) >> 1) | (uint32_t(h) << 15);
        h = static_cast<uint16_t>(rotated + w);
    }
    if (h == 0) h = 1;
    return static_cast<int16_t>(h);
}
} // namespace detail

// ---- interned names ----

namespace
{
struct InternLess
{
    bool operator()(const InternedText* a, const InternedText* b) const
    {
        return std::strcmp(a->c_str(), b->c_str()) < 0;
    }
};
using InternSet = std::set<const InternedText*, InternLess>;

InternSet& Interned()
{
    // Never freed: handles may be compared during static destruction.
    static InternSet* set = new InternSet;
    return *set;
}
} // namespace

const InternedText* InternString(const char* text, std::size_t length, int16_t hash)
{
    if (length > 65000) length = 65000; // keeps every copy within one arena block
    // Look up through a temporary of the interned shape.
    alignas(8) unsigned char probeStorage[sizeof(InternedText)];
    InternedText* probe = reinterpret_cast<InternedText*>(probeStorage);
    std::vector<unsigned char> big;
    if (length + 1 > sizeof(probe->m_Text))
    {
        big.resize(8 + length + 1);
        probe = reinterpret_cast<InternedText*>(big.data());
    }
    if (length) std::memcpy(probe->m_Text, text, length);
    probe->m_Text[length] = 0;
    probe->m_Length = static_cast<uint16_t>(length);
    auto& set = Interned();
    auto it = set.find(probe);
    if (it != set.end()) return *it;

    const std::size_t capacity = (length > 1 ? length : 1) + 1;
    auto* copy = static_cast<InternedText*>(PermanentArenaAlloc(8 + capacity));
    copy->m_Length = static_cast<uint16_t>(length);
    copy->m_Capacity = static_cast<uint16_t>(capacity);
    copy->m_Hash = hash;
    copy->m_Pad = 0;
    std::memcpy(copy->m_Text, probe->m_Text, length + 1);
    set.insert(copy);
    return copy;
}

CInternedString::CInternedString() : m_Text(InternString("", 0)) {}
CInternedString::CInternedString(const char* text) : m_Text(InternString(text, std::strlen(text))) {}
CInternedString::CInternedString(const std::string& text) : m_Text(InternString(text.c_str(), text.size())) {}
bool CInternedString::operator<(const CInternedString& o) const
{
    return std::strcmp(c_str(), o.c_str()) < 0;
}

// ---- the settings string pool ----

namespace detail
{
const std::string& EmptyStdString()
{
    static const std::string* empty = new std::string;
    return *empty;
}
} // namespace detail

namespace
{
using Entry = CSettingsRefCountedConstString::Entry;

// A multiply-and-fold hash over 8-byte words: far cheaper than the library's string hash, and the slot
// index takes its low bits, which the final fold mixes with the high ones.
uint32_t PoolHash(const char* p, std::size_t n)
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = (n + 1) * kMul;
    for (; n >= 8; p += 8, n -= 8)
    {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    }
    if (n)
    {
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * kMul;
    }
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

// Entries live in fixed nodes (handles point at them, so they never move), numbered and kept in chunks, and
// are found through an open-addressing table of 8-byte (hash, node number) slots: a probe reads no node until
// a full 32-bit hash matches, and growing the table rehashes from the slots alone. Entries whose count
// reaches 0 go on a list, and a collection visits only that list: its work follows the releases, never the
// size of the pool.
struct Pool
{
    struct Slot
    {
        uint32_t hash;
        uint32_t node; // node number + 1; 0 marks a free slot
    };
    static constexpr std::size_t kMinSlots = 1024;
    static constexpr std::size_t kChunkBits = 10;
    static constexpr std::size_t kChunk = std::size_t(1) << kChunkBits;

    // The slot array, zeroed on allocation (a free slot is all zero).
    struct Table
    {
        Slot* slots = nullptr;
        std::size_t size = 0;

        void Allocate(std::size_t n)
        {
            void* memory = std::calloc(n, sizeof(Slot));
            if (!memory) throw std::bad_alloc();
            slots = static_cast<Slot*>(memory);
            size = n;
        }
        void Free()
        {
            std::free(slots);
            slots = nullptr;
            size = 0;
        }
    };

    Table table;
    std::size_t count = 0;
    std::size_t total = 0;
    std::size_t live = 0;
    // The entry of the empty text while it is pooled, so default handles reach it without a look-up.
    // The pool holds no reference of its own: with no handles the counters read 0.
    Entry* empty = nullptr;
    std::vector<Entry*> dead; // count reached 0 since the last collection (some may have been found again)
    unsigned batchDepth = 0;
    std::size_t work = 0;

    // Node storage: freed nodes are reused (most recently freed first) before a new one is numbered.
    std::vector<Entry*> chunks;
    uint32_t nodesMade = 0;
    std::vector<uint32_t> freeNodes;

    Pool() { table.Allocate(kMinSlots); }

    Entry* Node(uint32_t number) const { return chunks[number >> kChunkBits] + (number & (kChunk - 1)); }

    Entry* NewEntry(std::string_view text, uint32_t hash)
    {
        uint32_t number;
        if (!freeNodes.empty())
        {
            number = freeNodes.back();
            freeNodes.pop_back();
        }
        else
        {
            if ((nodesMade & (kChunk - 1)) == 0)
            {
                void* chunk = std::malloc(kChunk * sizeof(Entry));
                if (!chunk) throw std::bad_alloc();
                chunks.push_back(static_cast<Entry*>(chunk));
            }
            number = nodesMade++;
        }
        Entry* e = new (Node(number)) Entry;
        e->text.assign(text.data(), text.size());
        e->hash = hash;
        e->node = number;
        return e;
    }
    void FreeEntry(Entry* e)
    {
        const uint32_t number = e->node;
        e->~Entry();
        freeNodes.push_back(number);
    }

    void Place(Slot slot)
    {
        const std::size_t mask = table.size - 1;
        std::size_t i = slot.hash & mask;
        while (table.slots[i].node) i = (i + 1) & mask;
        table.slots[i] = slot;
    }

    void Resize(std::size_t size)
    {
        Table old = table;
        table.Allocate(size);
        work += old.size;
        for (std::size_t i = 0; i < old.size; ++i)
            if (old.slots[i].node) Place(old.slots[i]);
        old.Free();
    }

    // Makes room for more entries so a large load grows the table once.
    void Reserve(std::size_t more)
    {
        std::size_t size = table.size;
        while ((count + more) * 2 > size) size *= 2;
        if (size != table.size) Resize(size);
    }

    // Removes the entry's slot, moving later slots of the run back so every search still finds them.
    void Unlink(const Entry* e)
    {
        const std::size_t mask = table.size - 1;
        Slot* const slots = table.slots;
        const uint32_t node = e->node + 1;
        std::size_t hole = e->hash & mask;
        while (slots[hole].node != node) hole = (hole + 1) & mask;
        for (std::size_t j = (hole + 1) & mask; slots[j].node; j = (j + 1) & mask)
        {
            const std::size_t home = slots[j].hash & mask;
            // The slot may move into the hole only when its home is not cyclically within (hole, j].
            const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (between) continue;
            slots[hole] = slots[j];
            hole = j;
        }
        slots[hole] = Slot{0, 0};
    }

    void Prefetch(uint32_t hash) const { __builtin_prefetch(&table.slots[hash & (table.size - 1)]); }
    // Starts fetching the node of the first slot whose hash matches: the one a look-up will compare.
    void PrefetchNode(uint32_t hash) const
    {
        const std::size_t mask = table.size - 1;
        for (std::size_t i = hash & mask; table.slots[i].node; i = (i + 1) & mask)
            if (table.slots[i].hash == hash)
            {
                __builtin_prefetch(Node(table.slots[i].node - 1));
                return;
            }
    }

    Entry* FindOrInsert(std::string_view text)
    {
        return FindOrInsert(text, PoolHash(text.data(), text.size()));
    }
    Entry* FindOrInsert(std::string_view text, uint32_t hash)
    {
        const std::size_t mask = table.size - 1;
        std::size_t i = hash & mask;
        for (; table.slots[i].node; i = (i + 1) & mask)
        {
            const Slot slot = table.slots[i];
            if (slot.hash != hash) continue;
            Entry* e = Node(slot.node - 1);
            if (e->text.size() == text.size() && std::memcmp(e->text.data(), text.data(), text.size()) == 0)
                return e;
        }
        Entry* entry = NewEntry(text, hash);
        table.slots[i] = Slot{hash, entry->node + 1};
        total += text.size() + 1;
        if (++count * 2 > table.size) Resize(table.size * 2);
        return entry;
    }

    Entry* Empty()
    {
        if (!empty) empty = FindOrInsert(std::string_view());
        return empty;
    }

    // Frees the listed entries that are still unreferenced; a table left mostly empty is made smaller.
    void Collect()
    {
        CLog::Instance().Print("core", LogTrace, "CSettingsRefCountedConstString strings gc start. bytes: %u",
                               static_cast<unsigned>(total));
        for (Entry* e : dead)
        {
            ++work;
            e->listed = false;
            if (e->count != 0) continue;
            total -= e->text.size() + 1;
            if (e == empty) empty = nullptr;
            Unlink(e);
            FreeEntry(e);
            --count;
        }
        dead.clear();
        // Shrinks only far below the load that grows it, so the table never swings back and forth.
        if (table.size > kMinSlots && count * 16 < table.size)
        {
            std::size_t size = kMinSlots;
            while (size < count * 4) size *= 2;
            Resize(size);
        }
        CLog::Instance().Print("core", LogTrace, "CSettingsRefCountedConstString strings gc end. bytes: %u",
                               static_cast<unsigned>(total));
    }

    // Above 4096 bytes with more than 10 percent of them dead ((total - live) x 100 / total > 10 in
    // integer division, which is dead x 100 >= 11 x total).
    void CollectIfDue()
    {
        if (total <= 4096) return;
        if ((total - live) * 100 < total * 11) return;
        Collect();
    }
};

Pool& ThePool()
{
    // Never destroyed: settings handles in static objects may release after other statics are gone.
    static Pool* pool = new Pool;
    return *pool;
}

void AddRef(Entry* e)
{
    if (e->count == 0) ThePool().live += e->text.size() + 1;
    ++e->count;
}

void ReleaseRef(Entry* e)
{
    // Checked on every release, not only when a text dies: inserts can carry a pool with dead texts past
    // the size limit, and the next release of any kind collects them.
    Pool& pool = ThePool();
    if (--e->count == 0)
    {
        pool.live -= e->text.size() + 1;
        if (!e->listed)
        {
            e->listed = true;
            pool.dead.push_back(e);
        }
    }
    if (pool.batchDepth == 0) pool.CollectIfDue();
}

Entry* FindOrInsert(std::string_view text)
{
    return ThePool().FindOrInsert(text);
}
} // namespace

CSettingsRefCountedConstString::CSettingsRefCountedConstString() : m_Entry(ThePool().Empty())
{
    AddRef(m_Entry);
}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const std::string& text)
    : m_Entry(FindOrInsert(text))
{
    AddRef(m_Entry);
}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(std::string_view text)
    : m_Entry(FindOrInsert(text))
{
    AddRef(m_Entry);
}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const char* text)
    : m_Entry(FindOrInsert(text ? std::string_view(text) : std::string_view()))
{
    AddRef(m_Entry);
}
CSettingsRefCountedConstString::HashedText CSettingsRefCountedConstString::Prefetch(std::string_view text)
{
    const HashedText hashed{text, PoolHash(text.data(), text.size())};
    ThePool().Prefetch(hashed.hash);
    return hashed;
}
void CSettingsRefCountedConstString::PrefetchEntry(const HashedText& text)
{
    ThePool().PrefetchNode(text.hash);
}
void CSettingsRefCountedConstString::Reserve(std::size_t more)
{
    ThePool().Reserve(more);
}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const HashedText& text)
    : m_Entry(ThePool().FindOrInsert(text.text, text.hash))
{
    AddRef(m_Entry);
}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other)
    : m_Entry(other.m_Entry)
{
    if (m_Entry) AddRef(m_Entry);
}

CSettingsRefCountedConstString::~CSettingsRefCountedConstString()
{
    if (m_Entry) ReleaseRef(m_Entry);
}

CSettingsRefCountedConstString&
CSettingsRefCountedConstString::operator=(const CSettingsRefCountedConstString& other)
{
    if (other.m_Entry == m_Entry) return *this;
    // Take the new reference first so releasing the old one can never collect the new entry.
    Entry* next = other.m_Entry;
    if (next) AddRef(next);
    Entry* old = m_Entry;
    m_Entry = next;
    if (old) ReleaseRef(old);
    return *this;
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const std::string& text)
{
    return *this = text.c_str();
}
CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const char* text)
{
    const std::string_view view = text ? std::string_view(text) : std::string_view();
    if (m_Entry && m_Entry->text == view) return *this;
    Entry* next = FindOrInsert(view);
    AddRef(next);
    Entry* old = m_Entry;
    m_Entry = next;
    if (old) ReleaseRef(old);
    return *this;
}

CSettingsRefCountedConstString::ReleaseBatch::ReleaseBatch()
{
    ++ThePool().batchDepth;
}
CSettingsRefCountedConstString::ReleaseBatch::~ReleaseBatch()
{
    Pool& pool = ThePool();
    if (--pool.batchDepth == 0) pool.CollectIfDue();
}

std::size_t CSettingsRefCountedConstString::TotalBytes()
{
    return ThePool().total;
}
std::size_t CSettingsRefCountedConstString::LiveBytes()
{
    return ThePool().live;
}
std::size_t CSettingsRefCountedConstString::EntryCount()
{
    return ThePool().count;
}
void CSettingsRefCountedConstString::CollectForTests()
{
    ThePool().Collect();
}
std::size_t CSettingsRefCountedConstString::CollectionWork()
{
    return ThePool().work;
}

// ---- conversions ----

std::u16string Utf8ToWide(const char* text)
{
    return text ? platform::Utf8ToUtf16(text) : std::u16string();
}

std::u16string Utf8ToWide(const std::string& text)
{
    return Utf8ToWide(text.c_str());
}

std::string WideToUtf8(const std::u16string& text)
{
    const std::size_t end = text.find(char16_t(0));
    return platform::Utf16ToUtf8(end == std::u16string::npos ? text : text.substr(0, end));
}

std::u16string AnsiToWide(const std::string& text)
{
    return Utf8ToWide(text);
}
std::string WideToAnsi(const std::u16string& text)
{
    return WideToUtf8(text);
}
std::string Utf8ToAnsi(const std::string& text)
{
    return WideToAnsi(Utf8ToWide(text));
}

namespace
{
// The length of the whole UTF-8 sequence at text[at], 0 when none starts there.
size_t Utf8SequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}
} // namespace

std::string ShortForLog(const std::string& text, std::size_t limit)
{
    return text.size() <= limit ? text : text.substr(0, limit) + "...";
}

std::string EscapeXmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at)
    {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80)
        {
            // A reader steps over a UTF-8 sequence by its lead byte: a byte that starts no whole
            // sequence would take the quote after it along. It goes as a reference, read back as the byte.
            const size_t length = Utf8SequenceAt(text, at);
            if (length == 0)
            {
                char buf[8];
                std::snprintf(buf, sizeof buf, "&#x%02X;", c);
                out += buf;
                continue;
            }
            out.append(text, at, length);
            at += length - 1;
            continue;
        }
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (c < 32)
            {
                char buf[8];
                std::snprintf(buf, sizeof buf, "&#x%02X;", c);
                out += buf;
            }
            else
                out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string WideToXmlText(const std::u16string& text)
{
    return EscapeXmlText(WideToUtf8(text));
}
std::string AnsiToXmlText(const std::string& text)
{
    return WideToXmlText(AnsiToWide(text));
}

const char* CreateUniqueId()
{
    static char buffer[33];
    static std::random_device device;
    const uint32_t first = device();
    const uint32_t middle = device();
    const uint32_t last[2] = {device(), device()};
    unsigned char bytes[8];
    std::memcpy(bytes, last, sizeof bytes);
    int at = std::snprintf(buffer, sizeof buffer, "%x%x%x", unsigned(first), unsigned(middle & 0xFFFF),
                           unsigned(middle >> 16));
    for (unsigned char b : bytes) at += std::snprintf(buffer + at, sizeof buffer - at, "%x", unsigned(b));
    return buffer;
}

// ---- formatting ----

namespace
{
// Reads the decimal digits of a width or precision; a count past any sensible text stops growing there.
int ReadFormatCount(const char16_t*& f)
{
    constexpr int kLimit = 65535;
    int n = 0;
    for (; *f >= u'0' && *f <= u'9'; ++f) n = n >= kLimit ? kLimit : n * 10 + (*f - u'0');
    return n > kLimit ? kLimit : n;
}
} // namespace

std::size_t FormatW(char16_t* out, std::size_t size, const char16_t* format, ...)
{
    if (size == 0 || !out) return 0;
    va_list args;
    va_start(args, format);
    char16_t* pos = out;
    char16_t* const bound = out + size - 1;
    bool full = false;
    auto put = [&](char16_t c)
    {
        if (pos >= bound)
        {
            full = true;
            return;
        }
        *pos++ = c;
    };
    auto putNarrow = [&](const char* s)
    {
        for (; *s && !full; ++s) put(static_cast<unsigned char>(*s));
    };
    const char16_t* f = format;
    while (*f && !full)
    {
        if (*f != u'%')
        {
            put(*f++);
            continue;
        }
        ++f;
        if (*f == u'%')
        {
            put(u'%');
            ++f;
            continue;
        }
        const char16_t* convStart = f - 1;
        bool zero = false;
        int width = 0;
        if (*f == u'0')
        {
            zero = true;
            ++f;
        }
        width = ReadFormatCount(f);
        if (*f == u'.')
        {
            ++f;
            ReadFormatCount(f);
        }
        if (*f == u'l') ++f;
        if (!*f) break;
        const char16_t letter = *f;
        if (letter == u's')
        {
            const char16_t* s = va_arg(args, const char16_t*);
            if (!s) s = u"(null)";
            const int len = static_cast<int>(detail::TextLength(s));
            for (int i = len; i < width && !full; ++i) put(u' ');
            for (; *s && !full; ++s) put(*s);
            ++f;
        }
        else if (letter == u'd' || letter == u'i')
        {
            const int v = va_arg(args, int);
            char digits[16];
            std::snprintf(digits, sizeof digits, "%u", v < 0 ? 0u - static_cast<unsigned>(v) : unsigned(v));
            int count = static_cast<int>(std::strlen(digits)) + (v < 0 ? 1 : 0);
            if (v < 0 && zero) put(u'-');
            for (int i = count; i < width && !full; ++i) put(zero ? u'0' : u' ');
            if (v < 0 && !zero) put(u'-');
            putNarrow(digits);
            ++f;
        }
        else if (letter == u'f')
        {
            const double v = va_arg(args, double);
            std::string spec;
            for (const char16_t* c = convStart; c <= f; ++c) spec.push_back(static_cast<char>(*c));
            char buf[31];
            if (std::snprintf(buf, sizeof buf, spec.c_str(), v) < 0) buf[0] = 0;
            putNarrow(buf);
            ++f;
        }
        // Any other letter is read again as plain text, the conversion dropped.
    }
    *pos = 0;
    va_end(args);
    return static_cast<std::size_t>(pos - out);
}

std::string VFormatNarrow(const char* format, va_list args)
{
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string FormatA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = VFormatNarrow(format, args);
    va_end(args);
    return out;
}

std::u16string VFormatWide(const char16_t* format, va_list args)
{
    std::u16string out;
    va_list ap;
    va_copy(ap, args);
    const char16_t* f = format;
    while (*f)
    {
        if (*f != u'%')
        {
            out.push_back(*f++);
            continue;
        }
        const char16_t* start = f++;
        std::string spec = "%";
        std::string flags;
        while (*f == u'-' || *f == u'+' || *f == u' ' || *f == u'#' || *f == u'0')
            flags.push_back(char(*f++));
        int width = -1, precision = -1;
        if (*f == u'*')
        {
            width = va_arg(ap, int);
            ++f;
        }
        else if (*f >= u'0' && *f <= u'9')
        {
            width = ReadFormatCount(f);
        }
        if (*f == u'.')
        {
            ++f;
            precision = 0;
            if (*f == u'*')
            {
                precision = va_arg(ap, int);
                ++f;
            }
            else
                precision = ReadFormatCount(f);
        }
        std::string length;
        while (*f == u'h' || *f == u'l' || *f == u'L' || *f == u'z' || *f == u'j' || *f == u't')
            length.push_back(char(*f++));
        const char16_t conv = *f;
        if (!conv)
        {
            out.append(start, f);
            break;
        }
        ++f;
        spec += flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        const bool left = flags.find('-') != std::string::npos;
        auto padded = [&](std::u16string text)
        {
            if (precision >= 0 && (conv == u's' || conv == u'S') && text.size() > std::size_t(precision))
                text.resize(precision);
            if (width > 0 && text.size() < std::size_t(width))
            {
                const std::u16string pad(std::size_t(width) - text.size(), u' ');
                text = left ? text + pad : pad + text;
            }
            out += text;
        };
        auto number = [&](auto value, const std::string& lengthMod)
        {
            char buf[128];
            std::snprintf(buf, sizeof buf, (spec + lengthMod + char(conv)).c_str(), value);
            out += Utf8ToWide(buf);
        };
        switch (conv)
        {
        case u'%':
            out.push_back(u'%');
            break;
        case u's':
        case u'S':
            if (length == "h")
            {
                const char* s = va_arg(ap, const char*);
                padded(Utf8ToWide(s ? s : "(null)"));
            }
            else
            {
                const char16_t* s = va_arg(ap, const char16_t*);
                padded(s ? std::u16string(s) : std::u16string(u"(null)"));
            }
            break;
        case u'c':
        case u'C':
            padded(std::u16string(1, static_cast<char16_t>(va_arg(ap, int))));
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            if (length == "ll")
                number(va_arg(ap, long long), "ll");
            else if (length == "l")
                number(va_arg(ap, long), "l");
            else if (length == "z")
                number(va_arg(ap, std::size_t), "z");
            else if (length == "j")
                number(va_arg(ap, intmax_t), "j");
            else
                number(va_arg(ap, int), "");
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            number(va_arg(ap, double), "");
            break;
        case u'p':
            number(va_arg(ap, void*), "");
            break;
        case u'n':
            (void)va_arg(ap, void*);
            break; // never written through
        default:
            out.append(start, f);
            break;
        }
    }
    va_end(ap);
    return out;
}

} // namespace ko
