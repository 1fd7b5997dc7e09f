// The ids of the quest tree (level, scene, object, image and clip ids) as a text gives them: an id ends
// at its first zero byte, in the XML loaders as in the quest image, so a level built from either form
// names its parts alike.
#pragma once

#include "core/text/String.h"

#include <string>

namespace qe
{

// Cut at the first zero byte, and to the id's capacity (logged) as every fixed string is.
inline ko::StringA88 QuestId(const std::string& text)
{
    return ko::StringA88(text.c_str());
}

} // namespace qe
