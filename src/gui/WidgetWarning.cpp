#include "gui/WidgetWarning.h"

#include "core/log/Log.h"
#include "gui/BaseWidget.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ko::gui
{

void WarnWidget(const CBaseWidget& widget, const char* kind, const char* operation, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    CLog::Instance().Print("gui", LogWarning, "%s \"%s\" %s: %s", kind, widget.GetId().c_str(), operation,
                           text);
}

} // namespace ko::gui
