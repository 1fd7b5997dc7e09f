// The small set of Win32 types the shell and the layers above pass around, with the packing helpers
// for message parameters. Our own definitions: sizes follow the 64-bit Win32 ABI where it matters
// (WPARAM/LPARAM are pointer-sized).
#pragma once

#include <cstdint>

namespace ko
{
namespace platform
{

typedef int BOOL;
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::uint32_t UINT;
typedef std::int16_t SHORT;
typedef std::int32_t LONG;
typedef std::int32_t HRESULT;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;

// Handles are opaque; each backend decides what stands behind them.
struct HWND__;
typedef HWND__* HWND;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;
struct HANDLE__;
typedef HANDLE__* HANDLE;

struct POINT
{
    LONG x = 0;
    LONG y = 0;
};

struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct MSG
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
    // The modifier keys held as the input this message reports was made (HeldShift | HeldControl |
    // HeldAlt), which the key state answers while it is handled; -1 for a message that is no input.
    int heldKeys = -1;
};

enum HeldKeys
{
    HeldShift = 1,
    HeldControl = 2,
    HeldAlt = 4
};

inline HWND HandleFromValue(std::intptr_t v)
{
    return reinterpret_cast<HWND>(v);
}

inline WORD LOWORD(std::uintptr_t v)
{
    return static_cast<WORD>(v & 0xFFFF);
}
inline WORD HIWORD(std::uintptr_t v)
{
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline LPARAM MAKELPARAM(WORD lo, WORD hi)
{
    return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
inline WPARAM MAKEWPARAM(WORD lo, WORD hi)
{
    return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
// Coordinates in mouse messages are signed 16-bit words.
inline int GET_X_LPARAM(LPARAM lp)
{
    return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
}
inline int GET_Y_LPARAM(LPARAM lp)
{
    return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp)));
}
inline int GET_WHEEL_DELTA_WPARAM(WPARAM wp)
{
    return static_cast<SHORT>(HIWORD(wp));
}
inline int GET_KEYSTATE_WPARAM(WPARAM wp)
{
    return LOWORD(wp);
}

} // namespace platform
} // namespace ko
