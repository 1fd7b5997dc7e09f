// Compiles the quest XML into a quest image in memory: one growing buffer, zero padding throughout, so
// the same document always gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace ko::core
{
class CSettingsGroup;
}

namespace qe::image
{

// document holds the loaded file: its first child is the top element, whose "level" children become
// level blocks. Elements the format has no place for are skipped with a warning. False, with an Error
// line naming level, scene and object, when the document holds what the format cannot (a string too
// long for its size field, too many objects or areas in a scene, an image over 4 GiB); out is then empty.
bool CompileQuest(const ko::core::CSettingsGroup& document, std::vector<uint8_t>& out);

} // namespace qe::image
