// Unaligned little-endian reads and writes of the binary formats (pack, caches, replay), which are used in
// place and may sit at any offset.
#pragma once

#include <cstdint>
#include <cstring>

namespace ko::core
{

inline uint16_t ReadU16(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t ReadU32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline int32_t ReadI32(const void* p)
{
    return static_cast<int32_t>(ReadU32(p));
}

inline float ReadF32(const void* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void WriteU16(void* p, uint16_t v)
{
    std::memcpy(p, &v, sizeof v);
}
inline void WriteU32(void* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}
inline void WriteF32(void* p, float v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace ko::core
