/*
 * Holds the single widget factory, built on the first call.
 */
#include "gui/WidgetFactory.h"

namespace ko::gui
{

WidgetFactory& WidgetFactory::Instance()
{
    static WidgetFactory factory;
    return factory;
}

} // namespace ko::gui
