#include "gui/WidgetText.h"

#include "core/log/Log.h"

namespace ko::gui
{

std::u16string WidgetText(const std::u16string& text, const char* who)
{
    if (text.size() <= kMaxWidgetText) return text;
    // Said once: a script may set the same long text every frame.
    if (CLog::Instance().IsFirstReport("widget text cut", who))
        CLog::Instance().Print("gui", LogWarning, "%s: a text of %zu units is cut to its first %zu", who,
                               text.size(), kMaxWidgetText);
    return text.substr(0, kMaxWidgetText);
}

} // namespace ko::gui
