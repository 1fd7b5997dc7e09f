#include "game/effects/EffectSettings.h"

#include "core/app/Application.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsRange.h"
#include "core/time/TimeManager.h"

namespace game
{

using ko::core::CSettingsGroup;

namespace
{
const CSettingsGroup* RootChild(const char* name)
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    return app ? app->GetSettings().GetChildRef(ko::StringA88(name)) : nullptr;
}

const CSettingsGroup& UpDownGroup()
{
    const CSettingsGroup* constants = RootChild("Constants");
    return constants ? constants->GetChild(ko::StringA88("up_down_effects")) : CSettingsGroup::Empty();
}
} // namespace

float EffectNow()
{
    return float(ko::core::CTimeManager::Instance().GetTime());
}

EffectTimes ReadEffectTimes(const CSettingsGroup& entry)
{
    EffectTimes t;
    ko::core::ReadFloatInRange(entry, ko::StringA88("time"), t.time, 0, kMaxEffectTime);
    ko::core::ReadFloatInRange(entry, ko::StringA88("shift_time"), t.shift, 0, kMaxEffectTime - t.time);
    return t;
}

const CSettingsGroup* FindEffectEntry(const char* name)
{
    const CSettingsGroup* effects = RootChild("Effects");
    return effects
               ? effects->GetChildByAttributeRef(ko::StringA88("gui_effect"), ko::StringA88("id"), name, true)
               : nullptr;
}

UpDownConstants& UpDownConstants::Get()
{
    static UpDownConstants constants;
    return constants;
}

void UpDownConstants::LoadDropConstants()
{
    if (dropTime >= 0) return;
    const CSettingsGroup& group = UpDownGroup();
    ko::core::ReadFloatInRange(group, ko::StringA88("drop_time"), dropTime, 0, kMaxEffectTime);
    ko::core::ReadFloatInRange(group, ko::StringA88("sin_time"), sinTime, 0, kMaxEffectTime);
    ko::core::ReadFloatInRange(group, ko::StringA88("sin_height"), sinHeight, -kMaxEffectReach,
                               kMaxEffectReach);
    ko::core::ReadFloatInRange(group, ko::StringA88("sin_koef"), sinKoef, -kMaxEffectFactor,
                               kMaxEffectFactor);
}

void UpDownConstants::LoadGoUpTime()
{
    if (goUpTime >= 0) return;
    ko::core::ReadFloatInRange(UpDownGroup(), ko::StringA88("go_up_time"), goUpTime, 0, kMaxEffectTime);
}

void UpDownConstants::ResetForTests()
{
    Get() = UpDownConstants();
}

} // namespace game
