// The root of a settings tree, with the loading of XML files into it: through the game pack (language
// overrides apply) or straight from the disk.
#pragma once

#include "core/settings/SettingsGroup.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ko::misc
{
struct XmlWalk;
}

namespace ko::core
{

class CSettings : public CSettingsGroup
{
public:
    CSettings() = default;

    // Appends the file's top-level elements to this group. False when the file is missing or unreadable
    // as XML; what was read before a failure stays.
    bool LoadXml(const std::string& path);
    bool LoadXmlDirect(const std::u16string& path);
    // As LoadXml, for a file of which a part would spoil what it is read for: a document the reader could
    // not walk to its end with every element closed (cut short, or damaged so that the walk stops) fails
    // too, said the same way; what was read stays.
    bool LoadWholeXml(const std::string& path);

    // The file a group of this tree was read from, as its load named it; empty for groups made otherwise.
    // A warning about a value names the file with it.
    static std::string FileOf(const CSettingsGroup& group);

private:
    bool Load(const std::string& path, bool whole);
    // Marks the top-level children from index first on as read from file.
    void NoteSource(size_t first, const std::string& file);

    // The top-level elements each load added, with its file.
    std::vector<std::pair<std::weak_ptr<const CSettingsGroup>, std::string>> m_Sources;
};

// Parses a settings document held in memory into target (its top-level elements become children).
// An element "named_object" (any case) makes no group: the elements directly inside it become children of
// its parent, indexed under its attribute "name". One at the top level or directly inside another has no
// parent group to name children in: it is logged and skipped with everything inside it. walk, when
// given, tells whether the document was read to its end with every element closed (see ParseXml).
bool ParseSettingsXml(CSettingsGroup& target, const char* data, size_t size,
                      ko::misc::XmlWalk* walk = nullptr);

} // namespace ko::core
