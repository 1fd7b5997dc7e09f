/*
 * Formats a widget warning into a 256-byte buffer, cutting longer text, and logs it on channel
 * "gui". LoadingId names the element's "id" value, or the widget's own id when that value is
 * empty.
 */
#include "gui/WidgetWarning.h"

#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"
#include "gui/BaseWidget.h"

#include <cstdarg>
#include <cstdio>

namespace ko::gui
{

void WarnWidget(const char* kind, const std::string& id, const char* operation, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    CLog::Instance().Print("gui", LogWarning, "%s \"%s\" %s: %s", kind, id.c_str(), operation, text);
}

std::string LoadingId(const CBaseWidget& widget, const core::CSettingsGroup& element)
{
    const std::string& id = element.GetValue(StringA88("id"));
    return id.empty() ? std::string(widget.GetId().c_str()) : id;
}

} // namespace ko::gui
