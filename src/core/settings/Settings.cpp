#include "core/settings/Settings.h"

#include "core/files/FileMapping.h"
#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/text/String.h"
#include "core/xml/XmlParser.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace ko::core
{

using ko::misc::XmlRecord;
using ko::misc::XmlSlice;

// Reads a document into a group. An element's values are gathered while its attributes are read (each
// text's place in the pool fetched ahead) and built in place, in one allocation, sorted once when its
// start tag ends.
struct SettingsXmlLoader
{
    enum Kind
    {
        Group,
        NamedObject,
        Skipped
    };
    struct Level
    {
        Kind kind = Skipped;
        CSettingsGroup* group = nullptr;
        const InternedText* name = nullptr; // a named_object's "name"
    };
    struct PendingValue
    {
        const InternedText* name;
        CSettingsRefCountedConstString::HashedText text; // into the document, or an offset into decoded
        bool decoded;
    };

    const char* docBegin = nullptr;
    const char* docEnd = nullptr;
    CSettingsGroup* target = nullptr;
    Level levels[ko::misc::kXmlMaxLevels];
    CSettingsGroup* valuesOf = nullptr; // the group whose values are pending
    std::vector<PendingValue> pending;
    std::string decoded; // copies of values with entities, which live only during their callback

    // Names are slices of the document: a small cache keyed by length and end characters answers most
    // look-ups, a map behind it holds every distinct name of this document once.
    struct CachedName
    {
        const InternedText* text = nullptr;
    };
    CachedName cache[64];
    std::unordered_map<std::string_view, CInternedString> names;

    static std::size_t CacheSlot(const char* p, std::size_t n)
    {
        return n ? (n * 7 + static_cast<unsigned char>(p[0]) * 3 + static_cast<unsigned char>(p[n - 1])) & 63
                 : 0;
    }

    const InternedText* Intern(XmlSlice s)
    {
        CachedName& slot = cache[CacheSlot(s.data, s.size)];
        if (slot.text && slot.text->m_Length == s.size && std::memcmp(slot.text->m_Text, s.data, s.size) == 0)
            return slot.text;
        const std::string_view key = s.View();
        auto it = names.find(key);
        if (it == names.end()) it = names.emplace(key, CInternedString(StringA88(s.data, s.size))).first;
        // Only names kept whole are cached: a cut name must not answer for its longer original.
        const InternedText* text = it->second.get();
        if (text->m_Length == s.size) slot.text = text;
        return text;
    }

    void AddGroup(CSettingsGroup& parent, SettingsGroupPtrT&& child, const CInternedString* name)
    {
        child->m_Parent = &parent;
        child->m_IndexHint = parent.m_Children.size();
        child->m_Holders.push_back(&parent);
        if (name) parent.m_Named.emplace_back(*name, child);
        parent.m_Children.push_back(std::move(child));
    }

    // Builds the pending values in place and sorts them by name, equal names staying in file order.
    void FlushValues()
    {
        if (!valuesOf) return;
        std::vector<CSettingsGroup::Value>& values = valuesOf->m_Values;
        values.reserve(values.size() + pending.size());
        for (PendingValue& v : pending)
        {
            if (v.decoded)
            {
                v.text.text = std::string_view(
                    decoded.data() + reinterpret_cast<std::size_t>(v.text.text.data()), v.text.text.size());
                v.decoded = false;
            }
            CSettingsRefCountedConstString::PrefetchEntry(v.text);
        }
        for (const PendingValue& v : pending)
        {
            const CSettingsRefCountedConstString::HashedText& text = v.text;
            values.emplace_back(std::piecewise_construct,
                                std::forward_as_tuple(CInternedString::FromInterned(v.name)),
                                std::forward_as_tuple(text));
        }
        auto view = [](const CSettingsGroup::Value& v)
        { return std::string_view(v.first.c_str(), v.first.length()); };
        for (std::size_t i = 1; i < values.size(); ++i)
        {
            if (!CSettingsGroup::NameLess(view(values[i]), view(values[i - 1]))) continue;
            CSettingsGroup::Value moving = std::move(values[i]);
            std::size_t j = i;
            for (; j > 0 && CSettingsGroup::NameLess(view(moving), view(values[j - 1])); --j)
                values[j] = std::move(values[j - 1]);
            values[j] = std::move(moving);
        }
        valuesOf = nullptr;
        pending.clear();
        decoded.clear();
    }
};

namespace
{
using Loader = SettingsXmlLoader;

void OnElementStart(void* context, XmlRecord* records, int level)
{
    Loader& loader = *static_cast<Loader*>(context);
    Loader::Level& current = loader.levels[level];
    const XmlSlice name = records[level].name;
    const Loader::Kind parentKind = level == 0 ? Loader::Group : loader.levels[level - 1].kind;
    current.group = nullptr;
    current.name = nullptr;

    if (parentKind == Loader::Skipped)
    {
        current.kind = Loader::Skipped;
        return;
    }
    if (ko::misc::XmlNameIs(name, "named_object"))
    {
        if (level == 0 || parentKind == Loader::NamedObject)
        {
            CLog::Instance().Print("core", LogWarning,
                                   "named_object %s is skipped: it has no parent element to name children in",
                                   level == 0 ? "at the top level" : "directly inside another");
            current.kind = Loader::Skipped;
        }
        else
            current.kind = Loader::NamedObject;
        return;
    }

    auto group = std::make_shared<CSettingsGroup>(CInternedString::FromInterned(loader.Intern(name)));
    current.kind = Loader::Group;
    current.group = group.get();
    if (level == 0)
        loader.AddGroup(*loader.target, std::move(group), nullptr);
    else if (parentKind == Loader::Group)
        loader.AddGroup(*loader.levels[level - 1].group, std::move(group), nullptr);
    else
    {
        const InternedText* named = loader.levels[level - 1].name;
        const CInternedString handle = CInternedString::FromInterned(named);
        loader.AddGroup(*loader.levels[level - 2].group, std::move(group),
                        named && named->m_Length ? &handle : nullptr);
    }
    loader.valuesOf = current.group;
}

void OnAttribute(void* context, XmlRecord*, int level, XmlSlice name, XmlSlice value, int)
{
    Loader& loader = *static_cast<Loader*>(context);
    Loader::Level& current = loader.levels[level];
    if (current.kind == Loader::Group)
    {
        Loader::PendingValue v{loader.Intern(name), CSettingsRefCountedConstString::Prefetch(value.View()),
                               false};
        if (value.data < loader.docBegin || value.data + value.size > loader.docEnd)
        {
            // Kept as an offset: the copy buffer may move while later values are added.
            v.decoded = true;
            v.text.text = std::string_view(reinterpret_cast<const char*>(loader.decoded.size()), value.size);
            loader.decoded.append(value.data, value.size);
        }
        loader.pending.push_back(v);
    }
    else if (current.kind == Loader::NamedObject && ko::misc::XmlNameIs(name, "name"))
    {
        // A decoded value lives only during this call, so only document slices go through the name cache.
        const bool inDocument = value.data >= loader.docBegin && value.data + value.size <= loader.docEnd;
        const std::size_t end = std::string_view(value.data, value.size).find('\0');
        current.name =
            inDocument && end == std::string_view::npos
                ? loader.Intern(value)
                : InternString(StringA88(value.data, end == std::string_view::npos ? value.size : end));
    }
}

void OnAttributesDone(void* context, XmlRecord*, int)
{
    static_cast<Loader*>(context)->FlushValues();
}

} // namespace

bool ParseSettingsXml(CSettingsGroup& target, const char* data, size_t size, ko::misc::XmlWalk* walk)
{
    auto loader = std::make_unique<Loader>();
    loader->target = &target;
    loader->docBegin = data;
    loader->docEnd = data + size;
    // About one new pooled text for every 64 bytes of a typical settings file.
    CSettingsRefCountedConstString::Reserve(size / 64);
    const bool ok = ko::misc::ParseXml(data, size, loader.get(), OnElementStart, OnAttribute,
                                       OnAttributesDone, nullptr, nullptr, walk) == 1;
    // A document cut off inside a start tag keeps the values read so far, as every element before it does.
    loader->FlushValues();
    return ok;
}

bool CSettings::LoadXml(const std::string& path)
{
    return Load(path, false);
}

bool CSettings::LoadWholeXml(const std::string& path)
{
    return Load(path, true);
}

bool CSettings::Load(const std::string& path, bool whole)
{
    CLog::Instance().Print("core", LogTrace, "CSettings::LoadXml loading %s", path.c_str());
    const CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.LoadFile(path, &size);
    bool ok = false;
    if (data)
    {
        const size_t first = GetChildren().size();
        ko::misc::XmlWalk walk;
        ok = ParseSettingsXml(*this, static_cast<const char*>(data), size, &walk) && (walk.whole || !whole);
        NoteSource(first, path);
        pack.FreeFile(data);
        // Read in part or refused, the reader says what it stopped at and where.
        if (!walk.whole)
            CLog::Instance().Print("core", ok ? LogWarning : LogError, "%s is not read to its end: %s",
                                   path.c_str(), walk.Describe().c_str());
    }
    if (!ok) CLog::Instance().Print("core", LogError, "CSettings::LoadXml failed on file %s", path.c_str());
    return ok;
}

bool CSettings::LoadXmlDirect(const std::u16string& relativeOrAbsolute)
{
    // Relative paths are taken from the working folder, and the log names the file in full.
    std::u16string path = relativeOrAbsolute;
    std::u16string folder;
    if (!path.empty() && IsPathRelative(path) && GetCurrentDir(folder)) path = AppendPath(folder, path);
    CLog::Instance().PrintW("core", LogTrace, u"CSettings::LoadXml loading %ls", path.c_str());
    uint32_t size = 0;
    const void* data = MapFileW(path, &size);
    bool ok = false;
    if (data)
    {
        const size_t first = GetChildren().size();
        ok = ParseSettingsXml(*this, static_cast<const char*>(data), size);
        NoteSource(first, WideToUtf8(path));
        UnmapFile(data);
    }
    if (!ok)
        CLog::Instance().PrintW("core", LogError, u"CSettings::LoadXml failed on file %ls", path.c_str());
    return ok;
}

void CSettings::NoteSource(size_t first, const std::string& file)
{
    // Entries of children that went away make room first: a tree loaded again and again stays small.
    m_Sources.erase(std::remove_if(m_Sources.begin(), m_Sources.end(),
                                   [](const auto& source) { return source.first.expired(); }),
                    m_Sources.end());
    for (size_t i = first; i < GetChildren().size(); ++i) m_Sources.emplace_back(GetChildren()[i], file);
}

std::string CSettings::FileOf(const CSettingsGroup& group)
{
    const CSettingsGroup* top = &group;
    while (top->GetParent() && top->GetParent()->GetParent()) top = top->GetParent();
    const auto* root = dynamic_cast<const CSettings*>(top->GetParent());
    if (!root) return std::string();
    for (const auto& [child, file] : root->m_Sources)
        if (child.lock().get() == top) return file;
    return std::string();
}

} // namespace ko::core
