// The one check a quest image passes before it is used in place: every record, string, child and point
// lies inside its block, block sizes reach at least to the end of their counted contents (blocks past
// the count are skipped by the size, unread), kinds stand where they may, and ids and strings are well
// formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qe::image
{

// False on the first fault, described in why as the record and its offset.
bool CheckQuestImage(const uint8_t* data, std::size_t size, std::string* why = nullptr);

} // namespace qe::image
