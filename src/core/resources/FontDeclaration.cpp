#include "core/resources/FontDeclaration.h"

#include "core/text/NumberText.h"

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
        // A signed 32-bit number: larger values are held at its bounds, not wrapped.
        const int packed = core::ReadLeadingInt32(std::string_view(text.c_str(), text.length()));
        color.InitFromARGB(static_cast<uint32_t>(packed));
    }
}

} // namespace core
} // namespace ko
