#include "core/resources/FontDeclaration.h"

#include <cstdlib>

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
        // Read wide so the unsigned spelling of a packed colour is understood as well as the signed one.
        long long packed = std::strtoll(text.c_str(), nullptr, 10);
        color.InitFromARGB(static_cast<uint32_t>(packed));
    }
}

} // namespace core
} // namespace ko
