// Compiles the image declarations ("properties/resources.xml") into the resources cache: surfaces sorted
// by path, groups, image entries sorted by name and one frame information block per image. Declarations
// beyond the format's fixed limits are dropped with a log line on channel "texman".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ko
{
namespace graphics
{

class CResourcesCompiler
{
public:
    static constexpr uint32_t kMaxCacheSize = 16u * 1024 * 1024;
    static constexpr uint32_t kMaxParts = 512;

    // Fills out with the whole cache. Image sizes are read from the declared files through the game pack.
    // A document that cannot be read to its end still gives the declarations read before the damage;
    // the result is false then (and the failure is logged).
    // maxSize is the cache's limit; tests pass a smaller one.
    static bool Compile(const char* xml, std::size_t length, std::vector<uint8_t>& out,
                        uint32_t maxSize = kMaxCacheSize);
};

} // namespace graphics
} // namespace ko
