/*
 * Reads positions, sizes and flag words from a settings node. Positions and sizes come from
 * ReadPointInRange with the bounds of HeldNumbers.h, and the default passed in is returned when
 * the attribute is absent.
 */
#include "quest/model/QuestValues.h"

#include "core/math/HeldNumbers.h"
#include "core/settings/SettingsRange.h"
#include "core/text/String.h"

namespace qe
{

using ko::misc::FloatVector;

FloatVector ReadQuestPos(const ko::core::CSettingsGroup& node, const char* name, FloatVector value)
{
    ko::core::ReadPointInRange(node, ko::StringA88(name), value, -ko::core::kMaxReach, ko::core::kMaxReach);
    return value;
}

FloatVector ReadQuestSize(const ko::core::CSettingsGroup& node, const char* name, FloatVector value)
{
    ko::core::ReadPointInRange(node, ko::StringA88(name), value, ko::core::kSizeRange.low,
                               ko::core::kSizeRange.high);
    return value;
}

uint32_t ReadQuestFlags(const ko::core::CSettingsGroup& node, const char* name, uint32_t flags)
{
    // The int is cast to unsigned, so a negative value sets high bits. With flags 3 and a word of
    // 5, 5 & ~3 is 4, so a warning is logged, but 5 is still returned.
    const uint32_t word = uint32_t(node.GetInt(name));
    if (word & ~flags)
        ko::core::SayKept(ko::core::PlaceInSettings("core", node, ko::StringA88(name)),
                          ko::FormatA("sets bits that name no flag (the flags are %u)", flags));
    return word;
}

} // namespace qe
