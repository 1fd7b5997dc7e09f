// A decoded image: width x height 32-bit A8R8G8B8 pixels, rows top to bottom, no padding.
#pragma once

#include <cstdint>
#include <memory>

namespace ko
{
namespace misc
{
namespace imagelib
{

struct ImageBuffer
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<uint32_t[]> pixels;
    uint32_t kind = 3;
};

} // namespace imagelib
} // namespace misc
} // namespace ko
