// The one bound on the texts widgets hold, whether they come from XML or from a script.
#pragma once

#include <cstddef>
#include <string>

namespace ko::gui
{

// The 65,535 units the code-page conversion of a text from XML has always allowed.
constexpr std::size_t kMaxWidgetText = 65535;

// The text as a widget keeps it: cut to kMaxWidgetText, the cut said once per setter (who). Drawing and
// measuring walk the whole text every frame, so its length bounds that work too.
std::u16string WidgetText(const std::u16string& text, const char* who);

} // namespace ko::gui
