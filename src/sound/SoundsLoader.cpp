/*
 * Reads the sound declarations from a binary cache of fixed-size records or from XML, and writes
 * the cache back from records built from XML. Load tries the cache through ReadBindump, which
 * accepts it only when the tag, an exact byte count for the stored count and every stored string
 * check out. Any failure leaves the records empty and the XML is parsed instead. ParseXml drives
 * three callbacks that share one XmlContext: a sound element opens a record, its attributes fill
 * it, and its end either drops it or stamps it with the innermost enclosing group's flag.
 */
#include "sound/SoundsLoader.h"

#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/resources/CacheString.h"
#include "core/text/NumberText.h"
#include "core/xml/XmlParser.h"

#include <cstring>
#include <string>
#include <string_view>

namespace ko
{
namespace core
{

namespace
{

// The cache's first four bytes; a four-byte record count follows in host byte order, and the
// records start at offset 8.
constexpr char kTag[4] = {'S', 'N', 'D', 'S'};

using misc::XmlRecord;
using misc::XmlSlice;

// State for one parse; records points at the caller's vector, so records read before the parser
// stops are still there afterwards.
struct XmlContext
{
    std::vector<SoundTypeRecord>* records;
    std::vector<int32_t> groupFlags; // one per open "sound_group"
    bool current = false;            // a "sound" element is open
    bool skip = false;               // the open one has a value that does not fit
};

bool Is(XmlSlice slice, const char* text)
{
    return slice.View() == std::string_view(text);
}

template <unsigned N> bool Fits(const String<char, N>&, XmlSlice value)
{
    // Holds only while the size stays below N: with N = 88, 87 characters pass and 88 do not, the
    // limit LogTooLong prints as capacity - 1.
    return value.size < N;
}

void LogTooLong(const char* what, XmlSlice value, unsigned capacity)
{
    // At most 200 characters of the value are printed, so one long attribute gives one bounded
    // line.
    CLog::Instance().Print("sound", LogWarning,
                           "Sound declaration skipped: its %s \"%.*s\" is longer than %u characters", what,
                           int(std::min<size_t>(value.size, 200)), value.data, capacity - 1);
}

void ReadFloat(XmlSlice value, float& field)
{
    // A value that is no finite number leaves the default.
    ReadLeadingFloat(value.View(), field);
}

void OnElementStart(void* context, XmlRecord* records, int level)
{
    XmlContext& c = *static_cast<XmlContext*>(context);
    const XmlSlice name = records[level].name;
    // Appended at the element's start so the attributes that follow have a record to fill; a sound
    // opened inside another sound starts a second record and leaves the first as it stood.
    if (Is(name, "sound"))
    {
        c.records->emplace_back();
        c.current = true;
        c.skip = false;
    }
    else if (Is(name, "sound_group"))
    {
        c.groupFlags.push_back(0);
    }
}

void OnAttribute(void* context, XmlRecord*, int, XmlSlice name, XmlSlice value, int)
{
    XmlContext& c = *static_cast<XmlContext*>(context);
    // A value ends at a zero byte, as a String takes a text: what the cache stores reads back as written.
    value.size = std::min(value.size, value.View().find('\0'));
    // Outside an open sound only "flags" matters, and it sets the innermost group's entry whatever
    // element carries it: "load_on_demand" anywhere in the value gives 1, any other value resets
    // it to 0.
    if (!c.current)
    {
        // Outside any group a "flags" has nothing to apply to.
        if (Is(name, "flags") && !c.groupFlags.empty())
            c.groupFlags.back() = value.View().find("load_on_demand") != std::string_view::npos ? 1 : 0;
        return;
    }
    // Attributes of any element nested in the open sound land on its record too; a "flags" on the
    // sound itself matches no branch below and is ignored.
    SoundTypeRecord& r = c.records->back();
    if (Is(name, "file"))
    {
        if (!Fits(r.file, value))
        {
            LogTooLong("file", value, r.file.Capacity);
            // The record stays until the sound ends, so later attributes still fill it;
            // OnElementEnd removes it.
            c.skip = true;
            return;
        }
        std::string file(value.data, value.size);
        for (char& ch : file)
        {
            // Only ASCII letters are lowered: Sfx\Hit.WAV becomes sfx/hit.wav.
            if (ch == '\\') ch = '/';
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        }
        r.file.assign(file.c_str(), file.size());
    }
    else if (Is(name, "id"))
    {
        if (!Fits(r.id, value))
        {
            LogTooLong("id", value, r.id.Capacity);
            c.skip = true;
            return;
        }
        r.id.assign(value.data, value.size);
    }
    else if (Is(name, "group_template"))
    {
        if (!Fits(r.group, value))
        {
            LogTooLong("group", value, r.group.Capacity);
            c.skip = true;
            return;
        }
        r.group.assign(value.data, value.size);
    }
    else if (Is(name, "balance"))
        ReadFloat(value, r.balance);
    else if (Is(name, "volume"))
        ReadFloat(value, r.volume);
    else if (Is(name, "priority"))
        r.priority = ReadLeadingInt32(value.View());
    else if (Is(name, "repeat"))
        r.repeat = ReadLeadingInt32(value.View());
    else if (Is(name, "max_concurrent_sound_play"))
        r.maxConcurrent = ReadLeadingInt32(value.View());
    else if (Is(name, "concurrent_sound_play_delay"))
        ReadFloat(value, r.delay);
    else if (Is(name, "speed"))
        ReadFloat(value, r.speed);
}

void OnElementEnd(void* context, XmlRecord* records, int level)
{
    XmlContext& c = *static_cast<XmlContext*>(context);
    const XmlSlice name = records[level].name;
    // An end with no open sound is ignored, such as the outer sound's end after a nested sound's
    // end has already closed the record.
    if (Is(name, "sound") && c.current)
    {
        // The flag comes from the innermost group open at the sound's end; a sound outside every
        // group gets 0.
        if (c.skip)
            c.records->pop_back();
        else
            c.records->back().flags = c.groupFlags.empty() ? 0u : uint32_t(c.groupFlags.back());
        c.current = false;
        c.skip = false;
    }
    else if (Is(name, "sound_group") && !c.groupFlags.empty())
    {
        c.groupFlags.pop_back();
    }
}

// The text with every unused character zero and the hash computed.
template <unsigned N> void Copy(String<char, N>& target, const String<char, N>& source)
{
    // Zeroed as raw bytes first, so nothing beyond what assign writes reaches the cache file.
    std::memset(static_cast<void*>(&target), 0, sizeof target);
    target.clear();
    target.assign(source.c_str(), source.length());
    target.hash();
}

} // namespace

bool CSoundsLoader::ParseXml(const char* text, size_t size, std::vector<SoundTypeRecord>& records)
{
    XmlContext context;
    context.records = &records;
    const bool ok = misc::ParseXml(text, size, &context, OnElementStart, OnAttribute, nullptr, OnElementEnd,
                                   nullptr) == 1;
    // A record still open when the text broke off stays, like every record read before it.
    if (context.current && context.skip) records.pop_back();
    return ok;
}

bool CSoundsLoader::ReadBindump(const uint8_t* data, size_t size, std::vector<SoundTypeRecord>& records)
{
    records.clear();
    // records was cleared above, so every false return leaves it empty; fewer than 8 bytes cannot
    // hold tag and count.
    if (!data || size < 8 || std::memcmp(data, kTag, 4) != 0) return false;
    uint32_t count;
    std::memcpy(&count, data + 4, 4);
    // Computed in 64 bits so a huge count cannot wrap: 2 records need exactly 8 + 2 * 352 = 712
    // bytes, and any extra or missing byte rejects the cache.
    if (8 + uint64_t(count) * sizeof(SoundTypeRecord) != size) return false;
    records.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Copied out of the read-only pack before anything looks at them.
        SoundTypeRecord& r = records[i];
        std::memcpy(static_cast<void*>(&r), data + 8 + size_t(i) * sizeof(SoundTypeRecord), sizeof r);
        // One malformed string discards every record, including those already checked.
        if (!IsWellFormedCacheString(r.file) || !IsWellFormedCacheString(r.id) ||
            !IsWellFormedCacheString(r.group))
        {
            records.clear();
            return false;
        }
        // Assignment sets the capacity field, which the check leaves alone.
        r.file = StringA120(r.file);
        r.id = StringA88(r.id);
        r.group = StringA88(r.group);
    }
    return true;
}

bool CSoundsLoader::Load()
{
    // Cleared first so records and the XML mark of an earlier load never mix with this one.
    Release();
    const CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    if (const void* bytes = pack.LoadFile(kBindumpPath, &size))
    {
        // ReadBindump empties m_Records on failure, which the XML fallback needs because ParseXml
        // appends rather than clears.
        const bool whole = ReadBindump(static_cast<const uint8_t*>(bytes), size, m_Records);
        pack.FreeFile(bytes);
        if (whole) return true;
        CLog::Instance().Print("sound", LogWarning, "\"%s\" is damaged; the sounds are read from \"%s\"",
                               kBindumpPath, kXmlPath);
    }
    const void* xml = pack.LoadFile(kXmlPath, &size);
    if (!xml)
    {
        if (CLog::Instance().IsFirstReport("declarations", kXmlPath))
            CLog::Instance().Print("sound", LogWarning,
                                   "\"%s\" is missing or cannot be read: no sound is declared", kXmlPath);
        return false;
    }
    // Damaged XML still counts as loaded: the records read so far stand and are marked as built
    // from XML.
    if (!ParseXml(static_cast<const char*>(xml), size, m_Records))
        CLog::Instance().Print("sound", LogWarning,
                               "\"%s\" is damaged; %u sounds were read before the damage", kXmlPath,
                               unsigned(m_Records.size()));
    pack.FreeFile(xml);
    m_BuiltFromXml = true;
    return true;
}

bool CSoundsLoader::SaveBindump()
{
    if (!m_BuiltFromXml) return false;
    // An 8-byte header, then the records: 3 records make 8 + 3 * 352 = 1064 bytes, the exact size
    // ReadBindump demands.
    std::vector<uint8_t> bytes(8 + m_Records.size() * sizeof(SoundTypeRecord));
    std::memcpy(bytes.data(), kTag, 4);
    const uint32_t count = uint32_t(m_Records.size());
    std::memcpy(bytes.data() + 4, &count, 4);
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        // Zero-padded strings with their hashes stored, so lookups of the loaded records need not
        // compute them.
        const SoundTypeRecord& source = m_Records[i];
        // A zeroed record rather than a copy of the source, so its padding bytes are zero in the
        // file too.
        SoundTypeRecord r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        Copy(r.file, source.file);
        Copy(r.id, source.id);
        Copy(r.group, source.group);
        r.balance = source.balance;
        r.volume = source.volume;
        r.priority = source.priority;
        r.repeat = source.repeat;
        r.maxConcurrent = source.maxConcurrent;
        r.flags = source.flags;
        r.delay = source.delay;
        r.speed = source.speed;
        std::memcpy(bytes.data() + 8 + i * sizeof r, static_cast<const void*>(&r), sizeof r);
    }
    if (!WriteFileAtomic(Utf8ToWide(std::string(kBindumpPath)), bytes.data(), bytes.size()))
    {
        CLog::Instance().Print("sound", LogError, "Cannot write \"%s\"", kBindumpPath);
        return false;
    }
    return true;
}

void CSoundsLoader::Release()
{
    m_Records.clear();
    m_BuiltFromXml = false;
}

} // namespace core
} // namespace ko
