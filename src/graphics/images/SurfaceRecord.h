// One surface record of the resources cache (136 bytes, stored verbatim): the file path, then the size,
// format and flags the cache compiler found. A surface points at its record for the path.
#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace ko::graphics
{

struct SurfaceRecord
{
    StringA120 path;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t format = 0;
    uint16_t flags = 0;
};
static_assert(sizeof(SurfaceRecord) == 136, "stored layout");

// The shared all-zero record of surfaces made outside the cache (empty path).
const SurfaceRecord& EmptySurfaceRecord();

} // namespace ko::graphics
