// The positions and sizes of the quest tree as its XML gives them, read alike by the quest's loaders (the
// quest, the level list, a level's save) and by the quest image's compiler: held to the ranges of the one
// place (core/math/HeldNumbers.h), a value moved said once with its file and place, so that a level built
// from the XML and one built from the image are the same and the damage is named once.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace ko::core
{
class CSettingsGroup;
}

namespace qe
{

// A position (an object's or a scene's offset, an area's corner) within a screen position's reach; value
// when the attribute is absent.
ko::misc::FloatVector ReadQuestPos(const ko::core::CSettingsGroup& node, const char* name,
                                   ko::misc::FloatVector value = ko::misc::FloatVector());
// A size (an object's or a scene's) from 0 up to that reach; value when the attribute is absent.
ko::misc::FloatVector ReadQuestSize(const ko::core::CSettingsGroup& node, const char* name,
                                    ko::misc::FloatVector value = ko::misc::FloatVector());
// A flags word (a scene's or an object's) as written, 0 when absent. One with bits that name none of the
// flags (a negative number has them all) is said once: a game's scripts may give those bits a meaning.
uint32_t ReadQuestFlags(const ko::core::CSettingsGroup& node, const char* name, uint32_t flags);

} // namespace qe
