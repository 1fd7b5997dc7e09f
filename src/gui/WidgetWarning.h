// The warning a widget logs when it refuses or mends a value from data or a script (an index out of
// range, a number its field cannot hold), naming the widget so the definition can be found.
#pragma once

#include <string>

namespace ko::core
{
class CSettingsGroup;
}

namespace ko::gui
{

class CBaseWidget;

// One Warning on channel "gui": `<kind> "<id>" <operation>: <text>`, the text formatted as printf does.
void WarnWidget(const char* kind, const std::string& id, const char* operation, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The id to name while the widget loads from element, before the common keys give it the element's.
std::string LoadingId(const CBaseWidget& widget, const core::CSettingsGroup& element);

} // namespace ko::gui
