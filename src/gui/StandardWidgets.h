// The framework's own widget types, entered into the widget factory by the application's start-up.
#pragma once

#include "core/app/AppServices.h"

namespace ko::gui
{

// Registers the standard widget types with the widget factory, in the library's order. A name already
// registered keeps its earlier creator.
void RegisterStandardWidgets();

// What the application installs so its start-up registers the standard widgets.
class CStandardWidgetRegistry : public core::IWidgetRegistry
{
public:
    static CStandardWidgetRegistry& Instance();
    void RegisterStandardWidgets() override { gui::RegisterStandardWidgets(); }
};

} // namespace ko::gui
