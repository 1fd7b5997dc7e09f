// A rectangle of a surface in texture space: corners (u1, v1) and (u2, v2), 0 to 1 across the surface.
#pragma once

namespace ko
{
namespace graphics
{

struct UVRect
{
    float u1 = 0;
    float v1 = 0;
    float u2 = 0;
    float v2 = 0;
};
static_assert(sizeof(UVRect) == 16, "stored in the resources cache");

} // namespace graphics
} // namespace ko
