/*
 * Holds the single effect factory and turns wide effect names into UTF-8 for its error log.
 */
#include "gui/EffectFactory.h"

#include "core/text/String.h"

namespace ko::gui
{

EffectFactory& EffectFactory::Instance()
{
    static EffectFactory factory;
    return factory;
}

std::string EffectFactory::Describe(const std::u16string& name) const
{
    return WideToUtf8(name);
}

} // namespace ko::gui
