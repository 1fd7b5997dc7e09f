// The warning a widget logs when it refuses or mends a value from data or a script (an index out of
// range, a number its field cannot hold), naming the widget so the definition can be found.
#pragma once

namespace ko::gui
{

class CBaseWidget;

// One Warning on channel "gui": `<kind> "<id>" <operation>: <text>`, the text formatted as printf does.
void WarnWidget(const CBaseWidget& widget, const char* kind, const char* operation, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace ko::gui
