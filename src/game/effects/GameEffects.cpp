/*
 * Puts the game's four window effects into the effect factory by name and gives the scripts two
 * ways to put effects on a widget. The script entries first check the widget and every number
 * through Usable, which reports a mistake once and refuses it, and only then build the effect and
 * hand it to the widget's AddEffect.
 */
#include "game/effects/GameEffects.h"

#include "game/effects/MoveEffects.h"
#include "game/effects/ScaleEffects.h"
#include "game/effects/SimpleEffects.h"
#include "gui/BaseWidget.h"
#include "gui/EffectFactory.h"
#include "luaapi/ReportOnce.h"

#include <cmath>

namespace game
{

void RegisterGameEffects()
{
    // Each Register maps a factory name to the CreateEffect instance of one effect class.
    ko::gui::EffectFactory& factory = ko::gui::EffectFactory::Instance();
    factory.Register(u"show_window_effect", &ko::gui::CreateEffect<CWindowShowEffect>);
    factory.Register(u"hide_window_effect", &ko::gui::CreateEffect<CWindowHideEffect>);
    factory.Register(u"drop_window_effect", &ko::gui::CreateEffect<CDropEffect>);
    factory.Register(u"go_up_window_effect", &ko::gui::CreateEffect<CGoUpEffect>);
}

namespace
{
bool Finite(const ko::misc::FloatVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// A widget and finite numbers, else the script's mistake is reported (once per state) and nothing is
// added: a NaN would spread into the widget's place for good.
bool Usable(const char* member, const ko::gui::CBaseWidget* widget, bool finite)
{
    if (!widget)
        ko::luaapi::ReportOnce(member, "no widget given; no effect is added");
    else if (!finite)
        ko::luaapi::ReportOnce(member, "a number is not finite; no effect is added");
    // True only with both a widget and finite numbers; each failure case above is reported
    // separately.
    return widget && finite;
}
} // namespace

void AddEffectToWidget(ko::gui::CBaseWidget* widget, float time, const ko::misc::FloatVector& centre,
                       const ko::misc::FloatVector& beginScale, const ko::misc::FloatVector& endScale)
{
    // All seven numbers are checked: a NaN time or a coordinate of any vector that is infinite
    // refuses the effect.
    if (!Usable("AddEffectToWidget", widget,
                std::isfinite(time) && Finite(centre) && Finite(beginScale) && Finite(endScale)))
        return;
    widget->AddEffect(new CSimpleSceneEffect(time, centre, beginScale, endScale));
}

void AddRemoveEffectToWidget(ko::gui::CBaseWidget* widget, float delay)
{
    // Only the delay is a number here, so only it is checked for finiteness.
    if (!Usable("AddRemoveEffectToWidget", widget, std::isfinite(delay))) return;
    widget->AddEffect(new CRemoveWidgetEffect(delay));
}

} // namespace game
