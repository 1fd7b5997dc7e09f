#include "core/settings/Settings.h"

#include "core/files/FileMapping.h"
#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/xml/XmlParser.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace ko::core
{
namespace
{

using ko::misc::XmlRecord;
using ko::misc::XmlSlice;

struct Loader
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
        std::string name; // a named_object's "name", copied: decoded values do not outlive their callback
    };

    CSettingsGroup* target;
    Level levels[ko::misc::kXmlMaxLevels];
    // Names are slices of the document, which lives for the whole parse: intern each distinct one once.
    std::unordered_map<std::string_view, CInternedString> names;

    const CInternedString& Intern(XmlSlice s)
    {
        const std::string_view key = s.View();
        auto it = names.find(key);
        if (it != names.end()) return it->second;
        return names.emplace(key, CInternedString(StringA88(s.data, s.size))).first->second;
    }
};

void OnElementStart(void* context, XmlRecord* records, int level)
{
    Loader& loader = *static_cast<Loader*>(context);
    Loader::Level& current = loader.levels[level];
    const XmlSlice name = records[level].name;
    const Loader::Kind parentKind = level == 0 ? Loader::Group : loader.levels[level - 1].kind;
    current.group = nullptr;
    current.name.clear();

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

    auto group = std::make_shared<CSettingsGroup>(loader.Intern(name));
    current.kind = Loader::Group;
    current.group = group.get();
    if (level == 0)
        loader.target->AddChild(group);
    else if (parentKind == Loader::Group)
        loader.levels[level - 1].group->AddChild(group);
    else
        loader.levels[level - 2].group->AddChild(group, StringA88(loader.levels[level - 1].name.c_str()));
}

void OnAttribute(void* context, XmlRecord*, int level, XmlSlice name, XmlSlice value, int)
{
    Loader& loader = *static_cast<Loader*>(context);
    Loader::Level& current = loader.levels[level];
    if (current.kind == Loader::Group)
        current.group->AddValue(loader.Intern(name), CSettingsRefCountedConstString(value.View()));
    else if (current.kind == Loader::NamedObject && ko::misc::XmlNameIs(name, "name"))
        current.name.assign(value.data, value.size);
}

} // namespace

bool ParseSettingsXml(CSettingsGroup& target, const char* data, size_t size)
{
    auto loader = std::make_unique<Loader>();
    loader->target = &target;
    return ko::misc::ParseXml(data, size, loader.get(), OnElementStart, OnAttribute, nullptr, nullptr,
                              nullptr) == 1;
}

bool CSettings::LoadXml(const std::string& path)
{
    CLog::Instance().Print("core", LogTrace, "CSettings::LoadXml loading %s", path.c_str());
    const CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.LoadFile(path, &size);
    bool ok = false;
    if (data)
    {
        ok = ParseSettingsXml(*this, static_cast<const char*>(data), size);
        pack.FreeFile(data);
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
        ok = ParseSettingsXml(*this, static_cast<const char*>(data), size);
        UnmapFile(data);
    }
    if (!ok)
        CLog::Instance().PrintW("core", LogError, u"CSettings::LoadXml failed on file %ls", path.c_str());
    return ok;
}

} // namespace ko::core
