#include "core/FontDeclaration.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace ko
{
namespace core
{

namespace
{
bool NameIs(const misc::XmlSlice& name, const char* keyword)
{
    size_t n = std::strlen(keyword);
    return name.size == n && strncasecmp(name.data, keyword, n) == 0;
}
} // namespace

void FontDeclaration::SetAttribute(misc::XmlSlice name, misc::XmlSlice value)
{
    StringA88 text(value.data ? value.data : "", value.size);
    if (NameIs(name, "id"))
        id = CInternedString(text);
    else if (NameIs(name, "image"))
        image = CInternedString(text);
    else if (NameIs(name, "file"))
        file = text.str();
    else if (NameIs(name, "color"))
    {
        // Read wide so the unsigned spelling of a packed colour is understood as well as the signed one.
        long long packed = std::strtoll(text.c_str(), nullptr, 10);
        color.InitFromARGB(static_cast<uint32_t>(packed));
    }
}

} // namespace core
} // namespace ko
