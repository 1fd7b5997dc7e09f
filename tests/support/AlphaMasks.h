// Writes "properties/texturesalpha.bindump" as the outside tool does: the header, one entry per mask
// in the given order (name, size, runs, uniform value, orientation), then every entry's runs.
#pragma once

#include "core/text/String.h"
#include "graphics/images/TexturesAlpha.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ko::test
{

struct AlphaMask
{
    AlphaMask() = default;
    AlphaMask(std::string n, uint16_t w, uint16_t h, uint8_t o, bool u = false, uint8_t v = 0)
        : name(std::move(n)), width(w), height(h), orientation(o), uniform(u), value(v)
    {
    }
    std::string name;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t orientation = 0; // 1: by rows, else by columns
    bool uniform = false;
    uint8_t value = 0;
    std::vector<uint16_t> runs; // bit 15 opaque, bits 0-14 length
};

// A run of n opaque pixels.
inline uint16_t OpaqueRun(uint16_t n)
{
    return uint16_t(0x8000 | n);
}

inline void PutMask16(std::vector<uint8_t>& b, std::size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void PutMask32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

inline std::vector<uint8_t> BuildAlphaMasks(const std::vector<AlphaMask>& masks,
                                            uint32_t tag = graphics::CTexturesAlpha::kTag)
{
    std::vector<uint8_t> b(8 + 112 * masks.size(), 0);
    PutMask32(b, 0, tag);
    PutMask32(b, 4, uint32_t(masks.size()));
    for (std::size_t i = 0; i < masks.size(); ++i)
    {
        const AlphaMask& m = masks[i];
        const std::size_t at = 8 + 112 * i;
        StringA88 name(m.name.c_str());
        name.hash();
        std::memcpy(&b[at], &name, sizeof(name));
        PutMask16(b, at + 96, m.width);
        PutMask16(b, at + 98, m.height);
        PutMask32(b, at + 100, m.runs.empty() ? 0 : uint32_t(b.size()));
        PutMask32(b, at + 104, uint32_t(m.runs.size() * 2));
        b[at + 108] = m.uniform;
        b[at + 109] = m.value;
        b[at + 110] = m.orientation;
        for (uint16_t run : m.runs)
        {
            b.push_back(uint8_t(run));
            b.push_back(uint8_t(run >> 8));
        }
    }
    return b;
}

} // namespace ko::test
