// The one memory region every Lua state allocates from: a size-class allocator of fixed capacity, so
// scripts can never grow the process beyond the budget set before the first state exists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ko::lua
{

class LuaHeap
{
public:
    // Headers hold 32-bit offsets into the region; 24 bytes keep every payload 8-byte aligned.
    static constexpr std::size_t kHeader = 24;
    static constexpr std::size_t kSmallLists = 128;
    static constexpr std::size_t kSmallLimit = 1024;

    LuaHeap() = default;
    ~LuaHeap();
    LuaHeap(const LuaHeap&) = delete;
    LuaHeap& operator=(const LuaHeap&) = delete;

    // The process-wide heap shared by all Lua states; never destroyed.
    static LuaHeap& Global();

    // 0, or -1 when the system cannot give the region (or it was already made).
    int Init(std::size_t size);
    bool IsInitialised() const { return m_Base != nullptr; }

    // Never returns null: exhaustion logs an error and ends the process.
    void* Alloc(std::size_t n);
    void* Realloc(void* p, std::size_t n);
    void Free(void* p);

    // The allocation function handed to lua_newstate, on the global heap; the user value is not the heap's.
    static void* LuaAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
    // Its work on this heap: a size of 0 frees.
    void* LuaRealloc(void* ud, void* ptr, std::size_t nsize);

    // Garbage alone must never fill the heap, but no collection can run inside the allocator. When an
    // allocation through LuaRealloc leaves more in use than the pressure mark, the handler is called with
    // the allocating state's user value and asks that state to collect at its next safe point. The mark
    // is kPressureShare of the capacity, or half the room above the least in use since the last request,
    // when that is higher, so that memory truly held is not collected again at every allocation.
    static constexpr double kPressureShare = 0.85;
    // Bytes alone do not tell when a request cannot be met: small blocks of many lifetimes can cut the
    // free room into pieces that no larger request fits, with much of the heap free. So a state is also
    // asked to collect (its freed blocks joining their free neighbours) when the free room in blocks of
    // 1 KiB and more falls below kRoomShare of the capacity; memory held after that is asked about again
    // only when that room halves, and the mark comes back to its share once the room does.
    static constexpr double kRoomShare = 0.125;
    using PressureHandler = void (*)(void* ud);
    void SetPressureHandler(PressureHandler handler) { m_PressureHandler = handler; }
    // Requests made since the region was made.
    std::size_t PressureCount() const { return m_PressureCount; }

    // Lua may free an object whose finalizer it never ran (one it skipped because its count of nested C
    // calls was spent at that moment). Every block of exactly this size that LuaAlloc frees is shown to
    // the watcher first, with the state's user value, so the binding can finish what that finalizer
    // would have done. One size compare per free.
    using FreeWatcher = void (*)(void* ud, void* block, std::size_t size);
    void WatchFrees(std::size_t size, FreeWatcher watcher)
    {
        m_WatchedSize = size;
        m_FreeWatcher = watcher;
    }

    // Introspection for diagnostics and tests.
    std::size_t Capacity() const { return m_Size; }
    std::size_t PayloadSize(const void* p) const;
    std::size_t BytesInUse() const { return m_InUse; }
    std::size_t HighWaterMark() const { return m_HighWater; }
    // Blocks handed out since the region was made.
    std::size_t AllocationCount() const { return m_Allocations; }
    std::size_t FreeBlockCount() const;
    std::size_t LargestFreePayload() const;

private:
    struct Header
    {
        uint32_t prev;
        uint32_t next;
        uint32_t size; // bit 31: free
        uint32_t nextFree;
        uint32_t prevFree;
        uint32_t pad;
    };
    static constexpr uint32_t kNull = 0xFFFFFFFFu;
    static constexpr uint32_t kFreeBit = 0x80000000u;

    Header* At(uint32_t off) const { return reinterpret_cast<Header*>(m_Base + off); }
    uint32_t Off(const Header* h) const { return uint32_t(reinterpret_cast<const char*>(h) - m_Base); }
    static uint32_t Payload(const Header* h) { return h->size & ~kFreeBit; }
    static bool IsFree(const Header* h) { return (h->size & kFreeBit) != 0; }
    static std::size_t ListOf(uint32_t payload) { return payload < kSmallLimit ? payload / 8 : kSmallLists; }
    Header* HeaderOf(const void* p) const
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeader);
    }

    void Link(Header* h);
    void Unlink(Header* h);
    Header* TakeHead(std::size_t list);
    void Split(Header* h, uint32_t r);
    void* Hand(Header* h, std::size_t n);
    [[noreturn]] void Exhausted(std::size_t n);
    void SetLow(std::size_t low);

    char* m_Base = nullptr;
    std::size_t m_Size = 0;
    uint32_t m_Lists[kSmallLists + 1];
    uint32_t m_End = kNull;
    std::size_t m_InUse = 0;
    std::size_t m_HighWater = 0;
    std::size_t m_Allocations = 0;
    PressureHandler m_PressureHandler = nullptr;
    std::size_t m_PressureCount = 0;
    std::size_t m_PressureMark = ~std::size_t(0);
    std::size_t m_Low = 0;
    // The free payload in the large list, its share of the capacity, and the mark below which it asks.
    std::size_t m_LargeRoom = 0;
    std::size_t m_RoomShare = 0;
    std::size_t m_RoomMark = 0;
    // The room fell below its mark: the next allocation through LuaRealloc asks for a collection.
    bool m_RoomLow = false;
    std::size_t m_WatchedSize = 0;
    FreeWatcher m_FreeWatcher = nullptr;
};

} // namespace ko::lua
