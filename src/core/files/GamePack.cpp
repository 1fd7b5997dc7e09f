/*
 * Serves data files from a validated, memory-mapped "game.pack" and falls back to loose files
 * mapped one by one. The constructor maps and checks the pack once, then finds the run of entries
 * under the language folder. Lookups search that run first, then the whole pack, then the loose
 * override and last the plain file. Entries are fixed 128-byte records sorted by name, so searches
 * are binary. Pack bytes are handed out in place, and FreeFile and GetFileSize tell them apart
 * from separately mapped files by address.
 */
#include "core/files/GamePack.h"

#include "core/files/ByteOrder.h"
#include "core/files/DataFolder.h"
#include "core/files/FileMapping.h"
#include "core/files/GamePackFormat.h"
#include "core/log/Log.h"
#include "core/text/String.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace ko
{
namespace core
{

namespace
{

CGamePack* s_Instance = nullptr;

// Byte-wise order; a name that is a prefix of another sorts first.
int CompareNames(const char* a, size_t aLength, const char* b, size_t bLength)
{
    int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0) return c < 0 ? -1 : 1;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

bool IsEmptyFile(const char* name)
{
    struct stat info;
    return ::stat(name, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

bool Inside(const void* p, const uint8_t* begin, uint32_t size)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    auto start = reinterpret_cast<uintptr_t>(begin);
    // A null begin claims no pointer, so an instance without a pack treats every pointer as a
    // separate mapping.
    return begin && at >= start && at < start + size;
}

} // namespace

uint16_t GamePackNameHash(const char* name, size_t length)
{
    return static_cast<uint16_t>(detail::HashText(name, length));
}

struct CGamePack::Entry
{
    const char* name;
    uint16_t length;
    uint16_t hash;
    uint32_t size;
    uint32_t offset;
};

CGamePack& CGamePack::Instance()
{
    // Created on the first call and kept until ResetForTests, so the constructor's file and
    // language lookups run once per instance.
    if (!s_Instance) s_Instance = new CGamePack();
    return *s_Instance;
}

void CGamePack::ResetForTests()
{
    delete s_Instance;
    s_Instance = nullptr;
}

CGamePack::CGamePack()
    : m_LanguageActive(false), m_LanguageFirst(0), m_LanguageEnd(0), m_Pack(nullptr), m_PackSize(0)
{
    m_Language[0] = 0;

    uint32_t size = 0;
    const void* view = MapFileA("game.pack", &size);
    if (view)
    {
        std::string why;
        // Only a pack that passes Validate is kept. EntryAt and the lookups rely on its checks and
        // read fields without further bounds tests.
        if (Validate(static_cast<const uint8_t*>(view), size, why))
        {
            m_Pack = static_cast<const uint8_t*>(view);
            m_PackSize = size;
        }
        else
        {
            CLog::Instance().Print("gamepack", LogWarning, "game.pack: %s", why.c_str());
            CLog::Instance().Print("gamepack", LogError, "game.pack is invalid");
            UnmapFile(view);
        }
    }
    else if (FileAccessA("game.pack", 0) == 0 && !IsEmptyFile("game.pack"))
    {
        // Present with data but unreadable: as broken as a bad header, and the user needs to know. An
        // empty pack is simply no pack.
        CLog::Instance().Print("gamepack", LogWarning, "game.pack: cannot be mapped");
        CLog::Instance().Print("gamepack", LogError, "game.pack is invalid");
    }

    if (GetCurrentUserPreferredLanguage(m_Language) && m_Language[0])
    {
        CLog::Instance().Print("gamepack", LogInfo, "User preferred language: %s", m_Language);
        m_LanguageActive = true;
        if (m_Pack)
            FindRun(std::string(kLanguageFolder) + "/" + m_Language + "/", m_LanguageFirst, m_LanguageEnd);
    }
    else
    {
        CLog::Instance().Print("gamepack", LogInfo, "GetCurrentUserPreferredLanguage() returned false");
        m_LanguageActive = false;
    }
}

CGamePack::~CGamePack()
{
    if (m_Pack) UnmapFile(m_Pack);
}

uint32_t CGamePack::EntryCount() const
{
    return m_Pack ? ReadU32(m_Pack + 4) : 0;
}

CGamePack::Entry CGamePack::EntryAt(uint32_t index) const
{
    // Record layout as read here: name length at 0, hash at 4, name bytes from 8, data size at 120
    // and data offset at 124. The records follow the 12-byte header back to back.
    const uint8_t* p = m_Pack + kHeaderSize + static_cast<size_t>(index) * kEntrySize;
    Entry e;
    e.length = ReadU16(p);
    e.hash = ReadU16(p + 4);
    e.name = reinterpret_cast<const char*>(p + 8);
    e.size = ReadU32(p + 120);
    e.offset = ReadU32(p + 124);
    return e;
}

bool CGamePack::Validate(const uint8_t* data, uint32_t size, std::string& why) const
{
    if (size < kHeaderSize)
    {
        why = "shorter than its header";
        return false;
    }
    if (std::memcmp(data, kGamePackMagic, 4) != 0)
    {
        why = "wrong magic";
        return false;
    }
    // Header as read here: magic at 0, entry count at 4 and total size at 8, which must equal the
    // mapped size.
    if (ReadU32(data + 8) != size)
    {
        why = "size field differs from the file size";
        return false;
    }
    uint32_t count = ReadU32(data + 4);
    // Computed in 64 bits so that a huge count cannot wrap. For example, a count of 2 puts the
    // data area at 12 + 2*128 = 268.
    uint64_t dataStart = kHeaderSize + static_cast<uint64_t>(count) * kEntrySize;
    if (dataStart > size)
    {
        why = "entry count exceeds the file";
        return false;
    }

    std::vector<std::pair<uint64_t, uint64_t>> regions;
    regions.reserve(count);
    const uint8_t* previous = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* p = data + kHeaderSize + static_cast<size_t>(i) * kEntrySize;
        uint16_t length = ReadU16(p);
        const char* name = reinterpret_cast<const char*>(p + 8);
        std::string where = "entry " + std::to_string(i) + ": ";
        // The capacity word must match, and the name must be shorter than it, end with a NUL right
        // after length bytes and hold no NUL inside, so e.name can later be used as a C string.
        if (ReadU16(p + 2) != kNameCapacity || length >= kNameCapacity || name[length] != 0 ||
            std::memchr(name, 0, length) != nullptr)
        {
            why = where + "bad name";
            return false;
        }
        // A strictly ascending order makes binary search possible and also rules out duplicate
        // names.
        if (previous &&
            CompareNames(reinterpret_cast<const char*>(previous + 8), ReadU16(previous), name, length) >= 0)
        {
            why = where + "names not in ascending order";
            return false;
        }
        previous = p;
        uint64_t fileSize = ReadU32(p + 120);
        uint64_t offset = ReadU32(p + 124);
        // Each file's data is preceded by a 4-byte size word, so the offset must leave room for it
        // after the directory; with two entries that means at least 272. The 64-bit sums keep
        // offset + fileSize from wrapping.
        if (offset < dataStart + 4 || offset + fileSize > size)
        {
            why = where + "data outside the file";
            return false;
        }
        if (ReadU32(data + offset - 4) != fileSize)
        {
            why = where + "stored size word differs";
            return false;
        }
        // Each region covers the size word plus the data, so after sorting, every region must end
        // before the next one begins.
        regions.emplace_back(offset - 4, offset + fileSize);
    }
    std::sort(regions.begin(), regions.end());
    for (size_t i = 1; i < regions.size(); ++i)
    {
        if (regions[i].first < regions[i - 1].second)
        {
            why = "file data overlaps";
            return false;
        }
    }
    return true;
}

uint32_t CGamePack::LowerBound(const std::string& name, uint32_t first, uint32_t end) const
{
    uint32_t lo = first, hi = end;
    while (lo < hi)
    {
        // A standard lower bound: lo + (hi - lo) / 2 cannot overflow, and an entry that sorts
        // before name moves lo past it.
        const uint32_t mid = lo + (hi - lo) / 2;
        const Entry e = EntryAt(mid);
        if (CompareNames(e.name, e.length, name.data(), name.size()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t CGamePack::FindExact(const std::string& name, uint32_t first, uint32_t end) const
{
    // A name of kNameCapacity bytes or more cannot match, because Validate keeps every stored
    // length below that.
    if (first >= end || name.size() >= kNameCapacity) return end;
    const uint32_t lo = LowerBound(name, first, end);
    if (lo == end) return end;
    Entry e = EntryAt(lo);
    if (e.length != name.size()) return end;
    // Stored hashes reject most candidates early; an entry without one is compared byte by byte.
    if (e.hash != 0 && e.hash != GamePackNameHash(name.data(), name.size())) return end;
    return std::memcmp(e.name, name.data(), name.size()) == 0 ? lo : end;
}

void CGamePack::FindRun(const std::string& prefix, uint32_t& first, uint32_t& end) const
{
    const uint32_t count = EntryCount();
    first = LowerBound(prefix, 0, count);
    end = first;
    // Entries that share a prefix are contiguous in sorted order, and the prefix sorts no later
    // than any of them. So the run starts at the lower bound and ends at the first entry that
    // lacks the prefix.
    while (end < count)
    {
        Entry e = EntryAt(end);
        if (e.length < prefix.size() || std::memcmp(e.name, prefix.data(), prefix.size()) != 0) break;
        ++end;
    }
}

bool CGamePack::FindOverride(const std::string& name, uint32_t& index) const
{
    if (!m_Pack || !m_LanguageActive || m_LanguageFirst == m_LanguageEnd) return false;
    std::string full = LooseOverrideName(name);
    if (full.size() > 110) return false;
    // Only the language run found by the constructor is searched; the index returned counts from
    // the start of the whole pack.
    index = FindExact(full, m_LanguageFirst, m_LanguageEnd);
    return index != m_LanguageEnd;
}

std::string CGamePack::LooseOverrideName(const std::string& name) const
{
    return std::string(kLanguageFolder) + "/" + m_Language + "/" + name;
}

namespace
{

bool AcceptName(const std::string& name, std::string& path)
{
    path = ToNativePath(name);
    if (IsSafeRelativePath(path)) return true;
    CLog::Instance().Print("gamepack", LogWarning, "refused file name \"%s\"", path.c_str());
    return false;
}

} // namespace

const void* CGamePack::LoadFile(const std::string& name, uint32_t* size) const
{
    std::string path;
    // Names are normalised to '/' before any lookup, so "a\\b" and "a/b" find the same entry.
    if (!AcceptName(name, path)) return nullptr;

    uint32_t index = 0;
    bool found = FindOverride(path, index);
    if (!found && m_Pack)
    {
        index = FindExact(path, 0, EntryCount());
        found = index != EntryCount();
    }
    if (found)
    {
        Entry e = EntryAt(index);
        if (size) *size = e.size;
        return m_Pack + e.offset;
    }
    // Loose files are mapped on each call and are released through FreeFile, while pack data needs
    // no release.
    if (m_LanguageActive)
    {
        if (const void* view = MapFileA(LooseOverrideName(path), size)) return view;
    }
    return MapFileA(path, size);
}

void CGamePack::FreeFile(const void* data) const
{
    // Pointers inside the pack are never unmapped, because the whole pack stays mapped until the
    // instance is destroyed.
    if (!data || Inside(data, m_Pack, m_PackSize)) return;
    UnmapFile(data);
}

uint32_t CGamePack::GetFileSize(const void* data) const
{
    // For pack data, the size word stored just before it is read: data at offset 300 takes its
    // size from bytes 296 to 299, and both checks keep that read inside the pack. Any other
    // pointer is looked up in the mapping table.
    if (Inside(data, m_Pack, m_PackSize) && Inside(static_cast<const uint8_t*>(data) - 4, m_Pack, m_PackSize))
        return ReadU32(static_cast<const uint8_t*>(data) - 4);
    return GetMappedSize(data);
}

bool CGamePack::IsFileExist(const std::string& name) const
{
    std::string path;
    if (!AcceptName(name, path)) return false;
    uint32_t index = 0;
    if (FindOverride(path, index)) return true;
    if (m_Pack && FindExact(path, 0, EntryCount()) != EntryCount()) return true;
    if (m_LanguageActive && FileAccessA(LooseOverrideName(path), 0) == 0) return true;
    return FileAccessA(path, 0) == 0;
}

bool CGamePack::IsLocalized(const std::string& name) const
{
    std::string path;
    if (!m_LanguageActive || !AcceptName(name, path)) return false;
    if (m_Pack)
    {
        uint32_t index = 0;
        if (FindOverride(path, index)) return true;
        // A file found in the pack without an override there counts as not localized, even if a
        // loose override exists on disk.
        if (FindExact(path, 0, EntryCount()) != EntryCount()) return false;
    }
    return FileAccessA(LooseOverrideName(path), 0) == 0;
}

void CGamePack::EnumFiles(const std::string& prefix, EnumFilesCallback callback, void* user) const
{
    if (!callback) return;
    std::string path = ToNativePath(prefix);
    // An empty prefix passes unchecked. With a pack it lists every entry; without one it reaches
    // EnumLooseFiles, which returns at once for an empty folder.
    if (!path.empty() && !AcceptName(path, path)) return;
    if (!m_Pack)
    {
        EnumLooseFiles(path, callback, user);
        return;
    }
    uint32_t first = 0, end = EntryCount();
    if (!path.empty()) FindRun(path, first, end);
    // The names point straight into the mapped pack and stay valid only while it stays mapped.
    for (uint32_t i = first; i < end; ++i) callback(user, EntryAt(i).name);
}

} // namespace core
} // namespace ko
