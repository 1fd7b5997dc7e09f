/*
 * Serves requests from a chain of malloc'd blocks. The first block with room enough takes each
 * request, rounded up to 8 bytes. A new block is appended at the tail when none has room, and
 * blocks are freed only all together.
 */
#include "core/memory/BlockArena.h"

#include <cstdlib>
#include <new>

namespace ko
{

void* BlockArena::Allocate(std::size_t n)
{
    if (m_BlockSize <= kOffered || n > m_BlockSize - kOffered) return nullptr;
    const std::size_t rounded = (n + 7) & ~std::size_t(7);
    // link trails the walk so that a new block is linked after the last one.
    Block** link = &m_Head;
    for (Block* b = m_Head; b; b = b->next)
    {
        if (b->left >= n)
        {
            // A block's last bytes may be fewer than the rounded size; the request then takes them
            // all.
            const std::size_t take = b->left >= rounded ? rounded : b->left;
            // The used bytes are room minus left. With 64-byte blocks (56 bytes of room), a
            // 10-byte request takes 16 bytes and the next one starts at offset 16.
            char* p = reinterpret_cast<char*>(b) + kHeader + (m_BlockSize - kOffered - b->left);
            b->left -= take;
            return p;
        }
        link = &b->next;
    }
    const std::size_t room = m_BlockSize - kOffered;
    void* raw = std::malloc(kHeader + room);
    if (!raw) return nullptr;
    Block* b = new (raw) Block{nullptr, room};
    *link = b;
    char* p = reinterpret_cast<char*>(b) + kHeader;
    b->left -= rounded <= b->left ? rounded : b->left;
    return p;
}

void BlockArena::Release()
{
    while (m_Head)
    {
        Block* next = m_Head->next;
        std::free(m_Head);
        m_Head = next;
    }
}

std::size_t BlockArena::BlockCount() const
{
    std::size_t n = 0;
    for (Block* b = m_Head; b; b = b->next) ++n;
    return n;
}

void* PermanentArenaAlloc(std::size_t n)
{
    // Deliberately leaked: interned texts are referenced until the very end of the process.
    static BlockArena* arena = new BlockArena(65536);
    return arena->Allocate(n);
}

} // namespace ko
