// The heap's allocator: size-class free lists over one fixed region, and the pacing that asks a state
// to collect before garbage fills it.
#include "lua/heap/LuaHeap.h"

#include "core/log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KO_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KO_POISON(p, n) ((void)(p), (void)(n))
#define KO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace ko::lua
{

LuaHeap::~LuaHeap()
{
    if (m_Base)
    {
        KO_UNPOISON(m_Base, m_Size);
        std::free(m_Base);
    }
}

LuaHeap& LuaHeap::Global()
{
    // Leaked on purpose: Lua states closed during static destruction still free into it.
    static LuaHeap* heap = new LuaHeap();
    return *heap;
}

// Rounds the size down to a multiple of 8, so the end header and every payload stay 8-byte aligned
// (1003 becomes 1000); the upper bound keeps every block size clear of the free bit.
int LuaHeap::Init(std::size_t size)
{
    size &= ~std::size_t(7);
    if (m_Base || size < 3 * kHeader || size > 0x7FFFFFF0u) return -1;
    m_Base = static_cast<char*>(std::malloc(size));
    if (!m_Base) return -1;
    m_Size = size;
    for (uint32_t& l : m_Lists) l = kNull;
    Header* first = At(0);
    // The last kHeader bytes form an end sentinel with zero payload; it is never linked, and Free
    // stops merging at it by comparing with m_End.
    Header* end = At(uint32_t(size - kHeader));
    *first = Header{kNull, Off(end), uint32_t(size - 2 * kHeader) | kFreeBit, kNull, kNull, 0};
    *end = Header{0, kNull, kFreeBit, kNull, kNull, 0};
    m_End = Off(end);
    m_LargeRoom = 0;
    // For a 64 MiB region this is 8 MiB of free large-block room.
    m_RoomShare = static_cast<std::size_t>(static_cast<double>(size) * kRoomShare);
    m_RoomMark = m_RoomShare;
    Link(first);
    // m_RoomLow is still false here, so the pressure mark starts at kPressureShare of the
    // capacity.
    SetLow(0);
    KO_POISON(m_Base + kHeader, size - 2 * kHeader);
    return 0;
}

void LuaHeap::SetLow(std::size_t low)
{
    m_Low = low;
    const std::size_t base = static_cast<std::size_t>(static_cast<double>(m_Size) * kPressureShare);
    // Halfway between the low point and the capacity: with a size of 1000 and low 400 this gives
    // 700, so the mark stays at base 850; with low 900 it gives 950, which wins.
    const std::size_t half = low < m_Size ? low + (m_Size - low) / 2 : m_Size;
    // A room too cut up asks at once, whatever the bytes in use.
    m_PressureMark = m_RoomLow ? 0 : base > half ? base : half;
}

void LuaHeap::Link(Header* h)
{
    // Payloads are multiples of 8, so a small list holds one exact size; every payload of 1024 or
    // more shares list kSmallLists, whose total is tracked as the large room.
    const std::size_t list = ListOf(Payload(h));
    if (list == kSmallLists)
    {
        m_LargeRoom += Payload(h);
        // Once the room grows back to its share, the room mark returns from its halved value.
        if (m_LargeRoom >= m_RoomShare) m_RoomMark = m_RoomShare;
    }
    uint32_t& head = m_Lists[list];
    h->prevFree = kNull;
    h->nextFree = head;
    if (head != kNull) At(head)->prevFree = Off(h);
    head = Off(h);
}

void LuaHeap::Unlink(Header* h)
{
    const std::size_t list = ListOf(Payload(h));
    if (list == kSmallLists) m_LargeRoom -= Payload(h);
    if (h->prevFree != kNull)
        At(h->prevFree)->nextFree = h->nextFree;
    else
        m_Lists[list] = h->nextFree;
    if (h->nextFree != kNull) At(h->nextFree)->prevFree = h->prevFree;
    h->nextFree = h->prevFree = kNull;
}

LuaHeap::Header* LuaHeap::TakeHead(std::size_t list)
{
    if (m_Lists[list] == kNull) return nullptr;
    Header* h = At(m_Lists[list]);
    Unlink(h);
    return h;
}

void LuaHeap::Split(Header* h, uint32_t r)
{
    const uint32_t payload = Payload(h);
    // Splits only if the rest can hold a header and 8 bytes: a 64-byte payload split for r = 32
    // leaves a rest of 8; for r = 40 the whole 64 is handed out.
    if (payload >= r + kHeader + 8)
    {
        char* at = reinterpret_cast<char*>(h) + kHeader + r;
        KO_UNPOISON(at, kHeader);
        Header* rest = reinterpret_cast<Header*>(at);
        *rest = Header{Off(h), h->next, uint32_t(payload - r - kHeader) | kFreeBit, kNull, kNull, 0};
        // The following block's prev must name the rest, or a later Free would merge backward
        // across it.
        At(h->next)->prev = Off(rest);
        h->next = Off(rest);
        h->size = r;
        Link(rest);
    }
}

void* LuaHeap::Hand(Header* h, std::size_t n)
{
    h->size &= ~kFreeBit;
    char* p = reinterpret_cast<char*>(h) + kHeader;
    KO_UNPOISON(p, n);
    // Counts the whole payload, slack included, plus the header, which is exactly what Free
    // subtracts.
    m_InUse += Payload(h) + kHeader;
    ++m_Allocations;
    if (m_InUse > m_HighWater) m_HighWater = m_InUse;
    return p;
}

void LuaHeap::Exhausted(std::size_t n)
{
    char text[160];
    std::snprintf(text, sizeof text, "Lua heap exhausted: %zu bytes requested, %zu of %zu in use", n, m_InUse,
                  m_Size);
    // The heap lies below the host, so it writes its last line to the log itself.
    CLog::Instance().Write("lua", LogError, text);
    CLog::Instance().Flush();
    std::abort();
}

void* LuaHeap::Alloc(std::size_t n)
{
    // Block sizes have 31 bits; a larger request cannot fit and must never be cut down to fit.
    if (!m_Base || n > 0x7FFFFFF8u) Exhausted(n);
    // A request of 13 becomes r = 16 from list 2, and a request of 0 still takes 8 bytes.
    uint32_t r = uint32_t((n + 7) & ~std::size_t(7));
    if (r == 0) r = 8;
    const std::size_t c = r / 8;
    if (r < kSmallLimit)
        if (Header* h = TakeHead(c)) return Hand(h, n);
    // Takes a block up to three classes larger whole rather than splitting, wasting at most 24
    // bytes.
    if (r <= 992)
        for (std::size_t k = c + 1; k <= c + 3; ++k)
            if (Header* h = TakeHead(k)) return Hand(h, n);
    // First fit over the large list; taking from it can drop the large room below its mark.
    for (uint32_t off = m_Lists[kSmallLists]; off != kNull; off = At(off)->nextFree)
    {
        Header* h = At(off);
        if (Payload(h) >= r)
        {
            Unlink(h);
            Split(h, r);
            if (m_LargeRoom < m_RoomMark)
            {
                m_RoomLow = true;
                m_PressureMark = 0;
            }
            return Hand(h, n);
        }
    }
    // In effect this runs only for r ≤ 992, since c + 3 reaches kSmallLists beyond that.
    for (std::size_t k = c + 3; k < kSmallLists; ++k)
        if (Header* h = TakeHead(k))
        {
            Split(h, r);
            return Hand(h, n);
        }
    Exhausted(n);
}

void* LuaHeap::Realloc(void* p, std::size_t n)
{
    if (!p) return Alloc(n);
    if (n == 0)
    {
        Free(p);
        return nullptr;
    }
    Header* h = HeaderOf(p);
    const std::size_t b = Payload(h);
    // Stays in place only when the block is large enough and the slack is under an eighth of it:
    // for b = 64, n from 57 to 64 stays, while n = 56 moves.
    if (b >= n && b - n < b / 8)
    {
        KO_UNPOISON(p, n);
        KO_POISON(static_cast<char*>(p) + n, b - n);
        return p;
    }
    // The new block is taken before the old one is freed, so the copy reads intact bytes; Alloc
    // never returns null.
    void* q = Alloc(n);
    // Only the bytes last requested were unpoisoned, so the whole old payload is opened before
    // copying.
    KO_UNPOISON(p, b);
    std::memcpy(q, p, b < n ? b : n);
    Free(p);
    return q;
}

void LuaHeap::Free(void* p)
{
    if (!p) return;
    Header* h = HeaderOf(p);
    m_InUse -= Payload(h) + kHeader;
    if (m_InUse < m_Low) SetLow(m_InUse);
    h->size |= kFreeBit;
    for (;;)
    {
        // Merges repeatedly, first into a free predecessor and then with a free successor, until
        // neither neighbour is free.
        if (h->prev != kNull && IsFree(At(h->prev)))
        {
            Header* before = At(h->prev);
            Unlink(before);
            before->size = (Payload(before) + Payload(h) + uint32_t(kHeader)) | kFreeBit;
            before->next = h->next;
            At(h->next)->prev = Off(before);
            h = before;
            continue;
        }
        if (h->next != m_End && IsFree(At(h->next)))
        {
            Header* after = At(h->next);
            Unlink(after);
            h->size = (Payload(h) + Payload(after) + uint32_t(kHeader)) | kFreeBit;
            h->next = after->next;
            At(h->next)->prev = Off(h);
            continue;
        }
        break;
    }
    // The merged payload is poisoned whole and listed by its merged size.
    KO_POISON(reinterpret_cast<char*>(h) + kHeader, Payload(h));
    Link(h);
}

void* LuaHeap::LuaAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize)
{
    LuaHeap& heap = Global();
    // The watcher sees the block before it is freed, and only on a true free of exactly the
    // watched size.
    if (osize == heap.m_WatchedSize && nsize == 0 && ptr && heap.m_FreeWatcher)
        heap.m_FreeWatcher(ud, ptr, osize);
    return heap.LuaRealloc(ud, ptr, nsize);
}

void* LuaHeap::LuaRealloc(void* ud, void* ptr, std::size_t nsize)
{
    if (nsize == 0)
    {
        Free(ptr);
        return nullptr;
    }
    void* p = Realloc(ptr, nsize);
    // While the room is low the mark is 0, so this allocation asks regardless of bytes in use.
    if (m_InUse >= m_PressureMark)
    {
        ++m_PressureCount;
        // The next request waits for half the room left, unless the collection frees memory first; so
        // does the next for the room in large blocks.
        m_RoomLow = false;
        // The room mark drops to half the present large room, so the room asks again only after it
        // halves.
        if (m_RoomMark > m_LargeRoom / 2) m_RoomMark = m_LargeRoom / 2;
        SetLow(m_InUse);
        if (m_PressureHandler) m_PressureHandler(ud);
    }
    return p;
}

std::size_t LuaHeap::PayloadSize(const void* p) const
{
    // Includes any slack left unsplit, so it can exceed the size requested.
    return p ? Payload(HeaderOf(p)) : 0;
}

std::size_t LuaHeap::FreeBlockCount() const
{
    std::size_t n = 0;
    for (uint32_t head : m_Lists)
        for (uint32_t off = head; off != kNull; off = At(off)->nextFree) ++n;
    return n;
}

std::size_t LuaHeap::LargestFreePayload() const
{
    std::size_t best = 0;
    for (uint32_t head : m_Lists)
        for (uint32_t off = head; off != kNull; off = At(off)->nextFree)
            if (Payload(At(off)) > best) best = Payload(At(off));
    return best;
}

} // namespace ko::lua
