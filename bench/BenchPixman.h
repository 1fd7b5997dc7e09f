// A pixman image over its own pixels, for the benchmarks that compose the same work with pixman.
#pragma once

#ifdef KO_HAVE_PIXMAN
#include <pixman.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace ko::bench
{

struct PixmanImage
{
    std::vector<uint32_t> pixels;
    pixman_image_t* image = nullptr;
    PixmanImage(int w, int h, std::vector<uint32_t> px, bool premultiply, pixman_format_code_t format)
        : pixels(std::move(px))
    {
        if (premultiply)
            for (auto& p : pixels)
            {
                uint32_t a = p >> 24;
                auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
                p = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
            }
        image = pixman_image_create_bits(format, w, h, pixels.data(), w * 4);
    }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
    ~PixmanImage() { pixman_image_unref(image); }
};

} // namespace ko::bench

#endif
