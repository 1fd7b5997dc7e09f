// Chained-block bump allocator: many small allocations that live as long as the arena, with no
// per-allocation header and no individual release.
#pragma once

#include <cstddef>

namespace ko
{

class BlockArena
{
public:
    explicit BlockArena(std::size_t blockSize) : m_BlockSize(blockSize) {}
    ~BlockArena() { Release(); }
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    // Null when n is more than a block offers (block size - 8 bytes). Results are 8-byte aligned so any
    // record can live there.
    void* Allocate(std::size_t n);
    // Frees every block; earlier results become invalid.
    void Release();

    std::size_t BlockSize() const { return m_BlockSize; }
    std::size_t BlockCount() const;

private:
    struct Block
    {
        Block* next;
        std::size_t left;
    };
    // Each block offers block size - 8 bytes, the size less a header of two 32-bit words. Here the header
    // is larger, so a block is allocated that much larger to offer the same room.
    static constexpr std::size_t kOffered = 8;
    static constexpr std::size_t kHeader = 16;
    static_assert(sizeof(Block) <= kHeader, "the header fits");

    std::size_t m_BlockSize;
    Block* m_Head = nullptr;
};

// The process-wide arena of 64 KiB blocks that is never released.
void* PermanentArenaAlloc(std::size_t n);

} // namespace ko
