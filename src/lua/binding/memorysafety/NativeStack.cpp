// The native stack budget: each thread's stack bounds, found once, and the error a door raises.
#include "lua/binding/memorysafety/MemorySafety.h"

#include <pthread.h>

namespace mluabind::i
{

std::uintptr_t FindNativeStackFloor()
{
    if (t_NativeStackFloor != UINTPTR_MAX) return t_NativeStackFloor;
    std::uintptr_t floor = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        void* low = nullptr;
        std::size_t size = 0;
        // A stack no bigger than the margin cannot hold what runs between two doors: its floor lies above
        // it, and every door refuses.
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && low)
            floor = reinterpret_cast<std::uintptr_t>(low) + NativeStackMargin;
        pthread_attr_destroy(&attr);
    }
    t_NativeStackFloor = floor;
    return floor;
}

int RaiseNativeStackExhausted(lua_State* L)
{
    return luaL_error(L, "native stack exhausted");
}

int NativeStackDoor(lua_State* L)
{
    // The message is pushed in a protected call: pushing allocates, and a collection step it starts may
    // run a finalizer that raises.
    return NativeStackLow() ? lua_cpcall(L, &RaiseNativeStackExhausted, nullptr) : 0;
}

} // namespace mluabind::i
