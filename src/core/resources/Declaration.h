// Base of a declared resource read from a declaration file: it takes the element's attributes one by
// one and is told when they are done.
#pragma once

#include <cstdint>

#include "core/text/String.h"
#include "core/xml/XmlParser.h"

namespace ko
{
namespace core
{

class Declaration
{
public:
    Declaration() : flags(0) {}
    virtual ~Declaration() {}

    virtual void SetAttribute(misc::XmlSlice name, misc::XmlSlice value) = 0;
    virtual void OnAttributesDone() = 0;

    CInternedString id;
    uint32_t flags;
};

} // namespace core
} // namespace ko
