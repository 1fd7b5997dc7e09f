#include "core/resources/FontDeclaration.h"

namespace ko
{
namespace core
{

void FontDeclaration::SetAttribute(misc::XmlSlice name, misc::XmlSlice value)
{
    StringA88 text(value.data ? value.data : "", value.size);
    if (misc::XmlNameIs(name, "id"))
        id = CInternedString(text);
    else if (misc::XmlNameIs(name, "image"))
        image = CInternedString(text);
    else if (misc::XmlNameIs(name, "file"))
        file = text.str();
    else if (misc::XmlNameIs(name, "color"))
    {
        // A text that is no colour would draw every text of the font in whatever it read as (all channels
        // 0 for a word, so invisible): the font keeps its own colour, and the reader says it.
        long long argb[4];
        if (graphics::ReadColorText(value.View(), false, argb))
        {
            color.InitARGB(int(argb[0]), int(argb[1]), int(argb[2]), int(argb[3]));
            refusedColor.reset();
        }
        else
        {
            color = graphics::Color();
            refusedColor = std::string(value.View());
        }
    }
}

} // namespace core
} // namespace ko
