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
// level blocks. Inside a level the elements are taken as the XML loaders take them (a level, its scenes,
// areas and group children come out of the image as they come out of the XML); elements the format has
// no place for are skipped with a warning. An id is cut at a zero byte. False, with an Error
// line naming level, scene and object, when the document holds what the format cannot (a string too
// long for its size field, too many objects or areas in a scene, an image over 4 GiB); out is then empty.
bool CompileQuest(const ko::core::CSettingsGroup& document, std::vector<uint8_t>& out);

} // namespace qe::image
