/*
 * Reads and checks a resources cache in place. Validate walks the header counts, the surface,
 * group and image tables and every frame block against the byte count once; the accessors and
 * FindImage then index the bytes with no checks of their own. Offsets stored in records are byte
 * positions from the start of the data, and 0 means none. Every table position is derived from the
 * three counts, so the counts must pass Validate before any accessor is used.
 */
#include "graphics/resources/ResourcesCache.h"

#include "core/resources/CacheString.h"

#include <cstring>

namespace ko
{
namespace graphics
{

using core::IsWellFormedCacheString;

// Reads a 4-byte word through memcpy, so no alignment is needed, and gives 0 when there is no data
// or the word would run past the end. For example, with 14 bytes offset 12 gives 0.
uint32_t CResourcesCache::Word(uint32_t offset) const
{
    uint32_t v = 0;
    if (m_Data && uint64_t(offset) + 4 <= m_Size) std::memcpy(&v, m_Data + offset, 4);
    return v;
}

uint32_t CResourcesCache::StoredRevision() const
{
    // The revision sits in the top byte of the first word.
    return Word(0) >> 24;
}

bool CResourcesCache::ValidGroupOffset(uint32_t offset) const
{
    // Offset 0 means no group. Any other offset must hit the start of a record inside the group
    // table: with the table at offset first and three 104-byte groups, only first, first + 104 and
    // first + 208 pass.
    if (offset == 0) return true;
    const uint32_t first = GroupsOffset();
    return offset >= first && offset < ImagesOffset() && (offset - first) % sizeof(GroupRecord) == 0;
}

bool CResourcesCache::ValidSurfaceOffset(uint32_t offset) const
{
    // Same rule for the surface table, which starts right after the header.
    if (offset == 0) return true;
    return offset >= kHeaderSize && offset < GroupsOffset() &&
           (offset - kHeaderSize) % sizeof(SurfaceRecord) == 0;
}

bool CResourcesCache::ValidBlock(uint32_t offset, uint32_t& end) const
{
    // Blocks are read through their fields, so they must be 4-aligned like the cache itself.
    if (offset < BlocksOffset() || offset % 4 != 0 || uint64_t(offset) + sizeof(TextureFrameInfo) > m_Size)
        return false;
    // The header is known to fit at this point, so its rect count can be read to get the whole
    // block's size.
    const TextureFrameInfo* block = reinterpret_cast<const TextureFrameInfo*>(m_Data + offset);
    const uint64_t blockEnd = uint64_t(offset) + TextureFrameInfo::BlockSize(block->rectCount);
    if (blockEnd > m_Size) return false;
    // Textures must never free a block of the cache, and every index into the fixed slots must stay
    // inside them.
    if (!(block->flags & TextureFrameInfo::FlagShared)) return false;
    if (!IsWellFormedCacheString(block->id)) return false;
    if (!ValidGroupOffset(block->groupOffset) || !ValidSurfaceOffset(block->surfaceOffset)) return false;
    if (block->cellCount > unsigned(TextureFrameInfo::kMaxCells) ||
        block->sequenceLength > unsigned(TextureFrameInfo::kMaxCells))
        return false;
    // Only the played part of the frame map is checked, and each entry must index one of the fixed
    // cell slots.
    for (unsigned i = 0; i < block->sequenceLength; ++i)
        if (block->frameMap[i] < 0 || uint8_t(block->frameMap[i]) >= unsigned(TextureFrameInfo::kMaxCells))
            return false;
    end = uint32_t(blockEnd);
    return true;
}

bool CResourcesCache::Validate() const
{
    // A missing buffer, one shorter than the header, or one without the tag is rejected before any
    // count is trusted.
    if (!m_Data || m_Size < kHeaderSize || Word(0) != kTag) return false;
    if (reinterpret_cast<uintptr_t>(m_Data) % 4 != 0) return false;
    // The sum is taken in 64 bits so huge counts cannot wrap around. Once it fits the 32-bit size,
    // GroupsOffset, ImagesOffset and BlocksOffset cannot overflow either.
    const uint64_t tables = kHeaderSize + uint64_t(SurfaceCount()) * sizeof(SurfaceRecord) +
                            uint64_t(GroupCount()) * sizeof(GroupRecord) +
                            uint64_t(ImageCount()) * sizeof(ImageEntry);
    if (tables > m_Size) return false;

    for (uint32_t i = 0; i < SurfaceCount(); ++i)
        if (!IsWellFormedCacheString(Surface(i)->path)) return false;
    for (uint32_t i = 0; i < GroupCount(); ++i)
    {
        const GroupRecord* group = Group(i);
        // A parent always comes before its child, so a chain of parents always ends.
        const uint32_t self = GroupsOffset() + i * uint32_t(sizeof(GroupRecord));
        // Offset 0 (no parent) is always below self, so top-level groups pass.
        if (!IsWellFormedCacheString(group->id) || !ValidGroupOffset(group->parentOffset) ||
            group->parentOffset >= self)
            return false;
    }
    const ImageEntry* previous = nullptr;
    for (uint32_t i = 0; i < ImageCount(); ++i)
    {
        const ImageEntry* entry = Image(i);
        uint32_t end = 0;
        if (!IsWellFormedCacheString(entry->name) || !ValidGroupOffset(entry->groupOffset) ||
            !ValidBlock(entry->blockOffset, end))
            return false;
        // The lookup is a binary search: the names must be in strictly ascending order.
        if (previous && previous->name.compare(entry->name) >= 0) return false;
        // Strict order also means no name appears twice.
        previous = entry;
    }
    return true;
}

const SurfaceRecord* CResourcesCache::Surface(uint32_t index) const
{
    // Like Group, Image and Block, this indexes straight into the bytes: the index must be below
    // the validated count.
    return reinterpret_cast<const SurfaceRecord*>(m_Data + kHeaderSize + index * sizeof(SurfaceRecord));
}

const GroupRecord* CResourcesCache::Group(uint32_t index) const
{
    return reinterpret_cast<const GroupRecord*>(m_Data + GroupsOffset() + index * sizeof(GroupRecord));
}

const ImageEntry* CResourcesCache::Image(uint32_t index) const
{
    return reinterpret_cast<const ImageEntry*>(m_Data + ImagesOffset() + index * sizeof(ImageEntry));
}

const TextureFrameInfo* CResourcesCache::Block(uint32_t offset) const
{
    return reinterpret_cast<const TextureFrameInfo*>(m_Data + offset);
}

const SurfaceRecord* CResourcesCache::SurfaceAt(uint32_t offset) const
{
    return offset ? reinterpret_cast<const SurfaceRecord*>(m_Data + offset) : nullptr;
}

const GroupRecord* CResourcesCache::GroupAt(uint32_t offset) const
{
    return offset ? reinterpret_cast<const GroupRecord*>(m_Data + offset) : nullptr;
}

int32_t CResourcesCache::FindImage(const char* name) const
{
    // A null or empty name, or a cache with no data, finds nothing.
    if (!name || !*name || !m_Data) return -1;
    const StringA88 key(name);
    // Nothing is searched for when the converted key is empty.
    if (key.empty()) return -1;
    // Half-open range: only indices below the count are ever read.
    uint32_t low = 0, high = ImageCount();
    while (low < high)
    {
        // The middle is low plus half the span, so low + high is never formed and cannot overflow.
        // With 5 entries the first middle is 2. If that name sorts after the key, high becomes 2
        // and the next middle is 1. If it sorts before, low becomes 3 and the next middle is 4.
        const uint32_t middle = low + (high - low) / 2;
        const int order = Image(middle)->name.compare(key);
        if (order == 0) return int32_t(middle);
        if (order > 0)
            high = middle;
        else
            low = middle + 1;
    }
    return -1;
}

} // namespace graphics
} // namespace ko
