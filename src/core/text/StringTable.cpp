/*
 * Keeps one localized text table as a flat block: an 8-byte header of magic and count, an index of
 * 8-byte entries (id, byte offset) sorted by id, then zero-terminated texts. Load tries the dump
 * file, then the UTF-16 binary, and falls back to parsing the XML, which LoadXmlText turns into an
 * owned block through BuildBlock. UseBinary either points at the pack's data in place or copies
 * it, and SetOwned marks the owned case; m_Owned then tells Load whether the pack's file may be
 * freed. GetString binary-searches the index, and FormatByStringsID expands "$<id>" references
 * through it.
 */
#include "core/text/StringTable.h"

#include "core/files/ByteOrder.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/text/NumberText.h"
#include "core/text/String.h"
#include "core/xml/XmlParser.h"

namespace ko
{
namespace misc
{

using core::ReadU16;
using core::ReadU32;
using core::WriteU32;

namespace
{
const char* const kChannel = "StringTable";
const char* const kDumpName = "properties/strings.bindump";
const char* const kUtf16Name = "properties/strings.xml.bin_utf16le";
const char* const kXmlName = "properties/strings.xml";
// Bytes of the header: the magic at 0, the entry count at 4.
const size_t kHeaderSize = 8;
// Bytes per index entry: the id, then the text's byte offset from the start of the block.
const size_t kIndexEntrySize = 8;

struct XmlEntry
{
    int id;
    std::u16string text;
};

struct XmlContext
{
    // -1 means no id seen since the last text; an id attribute that reads as -1 also counts as
    // none.
    int currentId = -1;
    std::vector<XmlEntry> entries;
};

void OnXmlAttribute(void* context, XmlRecord*, int, XmlSlice name, XmlSlice value, int)
{
    // Compared over the attribute name's own length, so "i" and "ID" count as well.
    if (name.size == 0 || name.size > 2 || strncasecmp(name.data, "id", name.size) != 0) return;
    // The last id attribute before a text wins; the next text event uses it up.
    static_cast<XmlContext*>(context)->currentId =
        core::ReadLeadingInt32(std::string_view(value.data, value.size));
}

void OnXmlText(void* context, XmlRecord* records, int level, int)
{
    XmlContext* ctx = static_cast<XmlContext*>(context);
    // Text with no id before it is dropped, and the reset below makes each id take only the first
    // text after it.
    if (ctx->currentId == -1) return;
    const XmlSlice& text = records[level].text;
    ctx->entries.push_back({ctx->currentId, Utf8ToWide(std::string(text.data ? text.data : "", text.size))});
    ctx->currentId = -1;
}

template <class Unit> size_t TextsSize(const std::vector<const char16_t*>& texts)
{
    size_t total = 0;
    // Each text counts its units plus the terminator, times the unit's width: "ab" takes 6 bytes
    // as char16_t and 12 as uint32_t.
    for (const char16_t* t : texts) total += (std::char_traits<char16_t>::length(t) + 1) * sizeof(Unit);
    return total;
}

// One block: magic, count, index, then the texts widened unit by unit to Unit.
template <class Unit>
std::unique_ptr<uint32_t[]> BuildBlock(uint32_t magic, const std::vector<int32_t>& ids,
                                       const std::vector<const char16_t*>& texts, uint32_t& size)
{
    size_t n = ids.size();
    size_t total = kHeaderSize + kIndexEntrySize * n + TextsSize<Unit>(texts);
    // Rounded up to whole words and zero-filled, so the storage is word-aligned and any padding
    // after the last text is zero; with "ab" and "" as char16_t, 8 + 16 + 6 + 2 = 32 bytes, 8
    // words.
    std::unique_ptr<uint32_t[]> storage(new uint32_t[(total + 3) / 4]());
    uint8_t* block = reinterpret_cast<uint8_t*>(storage.get());
    WriteU32(block, magic);
    WriteU32(block + 4, static_cast<uint32_t>(n));
    size_t offset = kHeaderSize + kIndexEntrySize * n;
    for (size_t i = 0; i < n; ++i)
    {
        WriteU32(block + kHeaderSize + kIndexEntrySize * i, static_cast<uint32_t>(ids[i]));
        // Offsets count from the block's start; in that example the texts sit at 24 and 30.
        WriteU32(block + kHeaderSize + kIndexEntrySize * i + 4, static_cast<uint32_t>(offset));
        for (const char16_t* t = texts[i];; ++t)
        {
            // Each UTF-16 unit is widened on its own, so a surrogate pair becomes two 32-bit
            // units.
            Unit u = static_cast<Unit>(*t);
            std::memcpy(block + offset, &u, sizeof u);
            offset += sizeof u;
            // The terminator is written before the loop stops, so every text ends in a zero unit.
            if (!*t) break;
        }
    }
    size = static_cast<uint32_t>(total);
    return storage;
}

// Never destroyed: texts handed out stay valid until the process ends.
CStringTable* g_Instance = nullptr;
} // namespace

CStringTable& CStringTable::Instance()
{
    if (!g_Instance) g_Instance = new CStringTable();
    return *g_Instance;
}

void CStringTable::ResetForTests()
{
    // Empties the existing table but keeps the object, so references taken from Instance stay
    // usable.
    if (g_Instance) g_Instance->Clear();
}

void CStringTable::Clear()
{
    // Resetting m_Storage frees any owned block m_Block pointed into; an in-place block is only
    // forgotten.
    m_Source.clear();
    m_LoadProblems.clear();
    m_Block = nullptr;
    m_Size = 0;
    m_Owned = false;
    m_Storage.reset();
}

void CStringTable::SetOwned(std::unique_ptr<uint32_t[]> storage, uint32_t size)
{
    m_Storage = std::move(storage);
    // The block now points into storage this table owns, which lives until the next SetOwned,
    // in-place UseBinary or Clear.
    m_Block = reinterpret_cast<const uint8_t*>(m_Storage.get());
    m_Size = size;
    m_Owned = true;
}

int32_t CStringTable::Count() const
{
    // Zero when nothing is loaded, so lookups on an empty table go straight to the missing-id
    // path.
    return m_Block ? static_cast<int32_t>(ReadU32(m_Block + 4)) : 0;
}

void CStringTable::IndexEntry(int32_t i, int32_t& id, uint32_t& offset) const
{
    // Callers keep i within 0 to Count() - 1; UseBinary checked at load that the whole index lies
    // inside the block.
    const uint8_t* entry = m_Block + kHeaderSize + kIndexEntrySize * static_cast<size_t>(i);
    id = static_cast<int32_t>(ReadU32(entry));
    offset = ReadU32(entry + 4);
}

void CStringTable::SayLoadProblem(const std::string& text)
{
    CLog::Instance().Write(kChannel, LogError, text);
    // Problems are joined with "; " in the order found.
    m_LoadProblems += (m_LoadProblems.empty() ? "" : "; ") + text;
}

void CStringTable::Load()
{
    // Only problems from this Load remain; the table itself is replaced only by a source that is
    // accepted.
    m_LoadProblems.clear();
    core::CGamePack& pack = core::CGamePack::Instance();
    const struct
    {
        const char* name;
        uint32_t magic;
    } binaries[] = {{kDumpName, kDumpMagic}, {kUtf16Name, kUtf16Magic}};
    for (const auto& source : binaries)
    {
        uint32_t size = 0;
        const void* data = pack.LoadFile(source.name, &size);
        // A file the pack cannot give is skipped and the next form tried.
        if (!data) continue;
        if (UseBinary(data, size, source.magic, source.name))
        {
            // Used in place: the mapping stays for the life of the process. A copied block lets it go.
            if (m_Owned) pack.FreeFile(data);
            return;
        }
        message::ShowA("Error", "strings.bindump is corrupted or contains wrong encoding.");
        pack.FreeFile(data);
        // Only the first binary form found is tried, as a missing dump is what sends us to the other.
        break;
    }

    // Reached when neither binary form was found or the first one found was rejected.
    uint32_t size = 0;
    const void* xml = pack.LoadFile(kXmlName, &size);
    if (!xml)
    {
        SayLoadProblem(std::string("Failed to load StringTable data: ") + kXmlName + " is missing");
        // m_Source is appended to each missing-id warning, which then names the absent XML.
        m_Source = std::string(": ") + kXmlName + " is missing";
        return;
    }
    // Its result is not checked: a partly read XML still installs the entries it got, and one with
    // none leaves the table as it was.
    LoadXmlText(static_cast<const char*>(xml), size);
    pack.FreeFile(xml);
}

bool CStringTable::UseBinary(const void* data, uint32_t size, uint32_t expectedMagic, const char* name)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Each rejection logs, adds to m_LoadProblems and returns before any member changes, since
    // members are set only after every check passes.
    auto reject = [&](const char* why)
    {
        SayLoadProblem(std::string(name) + " rejected: " + why);
        return false;
    };
    if (!bytes || size < kHeaderSize) return reject("shorter than its header");
    if (ReadU32(bytes) != expectedMagic) return reject("wrong magic");
    int32_t count = static_cast<int32_t>(ReadU32(bytes + 4));
    if (count < 0) return reject("negative count");
    // Computed in 64 bits so a huge count cannot wrap: count 2 gives 8 + 16 = 24.
    uint64_t textsStart = kHeaderSize + kIndexEntrySize * static_cast<uint64_t>(count);
    if (textsStart > size) return reject("index runs past the end of the file");
    // Every text must start on a code unit inside the text area and be terminated before the end; with
    // the last whole code unit a terminator, any start inside the area is.
    uint32_t end = size & ~1u;
    // With size 31, end is 30; for count 2 the last unit, bytes 28 and 29, must be zero, and every
    // offset must be even and within 24 to 28.
    if (count > 0)
    {
        if (end < textsStart + 2) return reject("no room for the texts");
        if (bytes[end - 2] != 0 || bytes[end - 1] != 0) return reject("last text is not terminated");
    }
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t offset = ReadU32(bytes + kHeaderSize + kIndexEntrySize * i + 4);
        // end - 2 cannot fall below textsStart here, as the room check above ran whenever the loop
        // runs; even offsets keep each text on a code unit.
        if (offset < textsStart || offset > end - 2 || (offset & 1u))
        {
            SayLoadProblem(FormatA("%s rejected: entry %d has offset %u outside the texts", name,
                                   static_cast<int>(i), offset));
            return false;
        }
    }

    // Set only after every check passed, so a rejected file leaves the earlier source name.
    m_Source = std::string(" in ") + name;
    // A misaligned address is copied into word storage of its own; the pack's data can then be
    // freed, which Load does when m_Owned is set.
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) != 0)
    {
        std::unique_ptr<uint32_t[]> copy(new uint32_t[(size + 3) / 4]());
        std::memcpy(copy.get(), bytes, size);
        SetOwned(std::move(copy), size);
        return true;
    }
    // In place: any owned block from before is dropped, and the caller's data must outlive its use
    // here.
    m_Storage.reset();
    m_Block = bytes;
    m_Size = size;
    m_Owned = false;
    return true;
}

bool CStringTable::LoadXmlText(const char* text, size_t length)
{
    XmlContext ctx;
    // A document cut between two entries walks without a fault, its later texts missing.
    XmlWalk walk;
    // Both a parser failure and a walk that did not reach the end count as unreadable.
    const bool parsed =
        ParseXml(text, length, &ctx, nullptr, OnXmlAttribute, nullptr, nullptr, OnXmlText, &walk) != 0 &&
        walk.whole;
    if (!parsed)
    {
        SayLoadProblem(std::string(kXmlName) + " could not be read to its end: " + walk.Describe());
        m_Source = std::string(" in ") + kXmlName + ", which could not be read to its end";
        // Entries read before the damage are still worth more than ids without text.
        if (ctx.entries.empty()) return false;
    }
    else
        m_Source = std::string(" in ") + kXmlName;
    // Stable, so entries sharing an id keep document order; the lookup may still land on any of
    // them.
    std::stable_sort(ctx.entries.begin(), ctx.entries.end(),
                     [](const XmlEntry& a, const XmlEntry& b) { return a.id < b.id; });
    std::vector<int32_t> ids;
    std::vector<const char16_t*> texts;
    for (const XmlEntry& e : ctx.entries)
    {
        ids.push_back(e.id);
        // These pointers point into ctx.entries, so the block must be built before ctx goes away
        // at the end of this call.
        texts.push_back(e.text.c_str());
    }
    uint32_t size = 0;
    std::unique_ptr<uint32_t[]> block = BuildBlock<char16_t>(kUtf16Magic, ids, texts, size);
    SetOwned(std::move(block), size);
    // True only for a whole document; a partial one is installed but still reported false.
    return parsed;
}

const char16_t* CStringTable::GetString(int id) const
{
    int32_t count = Count();
    // Binary search over an index taken as sorted by ascending id, which LoadXmlText ensures with
    // its sort.
    int32_t lo = 0, hi = count - 1;
    while (hi >= lo)
    {
        int32_t middle = lo + (hi - lo) / 2;
        int32_t entryId;
        uint32_t offset;
        IndexEntry(middle, entryId, offset);
        if (entryId == id) return reinterpret_cast<const char16_t*>(m_Block + offset);
        if (id < entryId)
            hi = middle - 1;
        else
            lo = middle + 1;
    }
    // Each missing id is warned about only on its first report.
    if (CLog::Instance().IsFirstReport("string", std::to_string(id)))
        CLog::Instance().Print(kChannel, LogWarning, "there is no string $%d%s", id, m_Source.c_str());
    // One shared buffer of 255 units: the notice is cut to 254 units plus a zero and is
    // overwritten by the next miss.
    static char16_t missing[255];
    std::u16string text = u"String \"$" + AnsiToWide(std::to_string(id)) + u"\" has not found!";
    size_t n = std::min(text.size(), sizeof missing / sizeof missing[0] - 1);
    std::char_traits<char16_t>::copy(missing, text.data(), n);
    missing[n] = 0;
    return missing;
}

std::u16string CStringTable::FormatByStringsID(const char16_t* text) const
{
    std::u16string result;
    if (!text) return result;
    const char16_t* p = text;
    while (*p)
    {
        // The text up to the next reference goes in one piece: a long text costs one pass.
        const char16_t* run = p;
        while (*p && *p != u'$') ++p;
        result.append(run, static_cast<size_t>(p - run));
        if (!*p) break;
        // Skips the '$'; a second '$' emits one, so "a$$b" gives "a$b".
        ++p;
        if (*p == u'$')
        {
            result += u'$';
            ++p;
            continue;
        }
        // Anything else reads as an id: "x$12y" gives "x", the text of 12, then "y"; a '$' with no
        // digits, even at the very end, looks up id 0.
        long long id = 0;
        // Clamped at INT_MAX each step, so a long digit run cannot overflow and looks up INT_MAX.
        for (; *p >= u'0' && *p <= u'9'; ++p) id = std::min<long long>(id * 10 + (*p - u'0'), INT_MAX);
        result += GetString(static_cast<int>(id));
    }
    return result;
}

std::u16string CStringTable::FormatByStringsID(const std::u16string& text) const
{
    return FormatByStringsID(text.c_str());
}

std::u16string CStringTable::FormatNarrowByStringsID(const std::string& text) const
{
    return FormatByStringsID(AnsiToWide(text));
}

std::u16string CStringTable::FormatNarrowByStringsID(const char* text) const
{
    // Null gives an empty result instead of reaching std::string's constructor.
    if (!text) return std::u16string();
    return FormatNarrowByStringsID(std::string(text));
}

bool CStringTable::SaveDumps() const
{
    if (!m_Block) return false;
    // The block is written exactly as held, with whatever magic it was loaded with.
    bool ok = core::WriteFileAtomic(u"strings.xml.bin_utf16le", m_Block, m_Size);

    int32_t count = Count();
    std::vector<int32_t> ids;
    std::vector<const char16_t*> texts;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t id;
        uint32_t offset;
        IndexEntry(i, id, offset);
        ids.push_back(id);
        texts.push_back(reinterpret_cast<const char16_t*>(m_Block + offset));
    }
    uint32_t size = 0;
    // The UTF-32 form is rebuilt from the index and texts, keeping ids and their order.
    std::unique_ptr<uint32_t[]> wide = BuildBlock<uint32_t>(kUtf32Magic, ids, texts, size);
    // The write comes before && ok, so the second file is written even when the first failed; ok
    // ends true only if both were.
    ok = core::WriteFileAtomic(u"strings.xml.bin_utf32le", wide.get(), size) && ok;
    if (!ok) CLog::Instance().Print(kChannel, LogError, "Failed to write the string table dumps");
    return ok;
}

} // namespace misc
} // namespace ko
