// One declared font: its id, the texture it draws from, its property file and its colour.
#pragma once

#include <optional>
#include <string>

#include "core/math/Color.h"
#include "core/resources/Declaration.h"

namespace ko
{
namespace core
{

class FontDeclaration : public Declaration
{
public:
    // "id", "image", "file" and "color" (a decimal packed 0xAARRGGBB); names in any case, others ignored.
    void SetAttribute(misc::XmlSlice name, misc::XmlSlice value) override;
    void OnAttributesDone() override {}

    CInternedString image;
    std::string file;
    graphics::Color color;
    // The "color" text that is no colour (the font then keeps opaque white), for the reader to say.
    std::optional<std::string> refusedColor;
};

} // namespace core
} // namespace ko
