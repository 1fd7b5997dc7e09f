// The resources cache: the compiled image declarations (surface records, groups, image entries sorted by
// name and the frame information blocks), used in place. Its layout, its one-time check against the
// byte count, and the lookups over it.
#pragma once

#include "core/text/String.h"
#include "graphics/images/SurfaceRecord.h"
#include "graphics/images/TextureFrameInfo.h"

#include <cstdint>

namespace ko
{
namespace graphics
{

struct GroupRecord
{
    StringA88 id;
    uint32_t flags; // 1: "load_on_demand"
    uint32_t parentOffset;
};

struct ImageEntry
{
    StringA88 name;
    uint32_t blockOffset;
    uint32_t groupOffset;
};

static_assert(sizeof(GroupRecord) == 104 && sizeof(ImageEntry) == 104,
              "record sizes are part of the cache format");

class CResourcesCache
{
public:
    static constexpr uint32_t kTag = 0x02584554; // "TEX", revision 2
    static constexpr uint32_t kRevision = 2;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint16_t kSurfaceFlagNearest = 16;

    CResourcesCache() = default;
    // Takes the bytes as they are; call Validate before any other use.
    CResourcesCache(const uint8_t* data, uint32_t size) : m_Data(data), m_Size(size) {}

    // Checks the tag, every count, offset, string and block against the byte count once, so that the
    // accessors below can trust them. A cache that fails is not to be used at all.
    bool Validate() const;
    // The revision byte of the first word (0 when there is no word).
    uint32_t StoredRevision() const;

    uint32_t SurfaceCount() const { return Word(4); }
    uint32_t GroupCount() const { return Word(8); }
    uint32_t ImageCount() const { return Word(12); }

    const SurfaceRecord* Surface(uint32_t index) const;
    const GroupRecord* Group(uint32_t index) const;
    const ImageEntry* Image(uint32_t index) const;
    const TextureFrameInfo* Block(uint32_t offset) const;
    // The record at a cache offset, or null for offset 0 (none).
    const SurfaceRecord* SurfaceAt(uint32_t offset) const;
    const GroupRecord* GroupAt(uint32_t offset) const;
    // Index of a surface record from its cache offset (offset must be a record's).
    uint32_t SurfaceIndex(uint32_t offset) const { return (offset - kHeaderSize) / sizeof(SurfaceRecord); }

    // Index of the image entry of that name, or -1.
    int32_t FindImage(const char* name) const;

    const uint8_t* Data() const { return m_Data; }
    uint32_t Size() const { return m_Size; }

    static uint32_t SurfacesOffset() { return kHeaderSize; }
    uint32_t GroupsOffset() const { return kHeaderSize + SurfaceCount() * uint32_t(sizeof(SurfaceRecord)); }
    uint32_t ImagesOffset() const { return GroupsOffset() + GroupCount() * uint32_t(sizeof(GroupRecord)); }
    uint32_t BlocksOffset() const { return ImagesOffset() + ImageCount() * uint32_t(sizeof(ImageEntry)); }

private:
    uint32_t Word(uint32_t offset) const;
    bool ValidGroupOffset(uint32_t offset) const;
    bool ValidSurfaceOffset(uint32_t offset) const;
    bool ValidBlock(uint32_t offset, uint32_t& end) const;

    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};

} // namespace graphics
} // namespace ko
