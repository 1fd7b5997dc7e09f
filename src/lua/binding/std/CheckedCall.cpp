// The fault a checked operation raises when a script misuses it.
#include "lua/binding/std/CheckedCall.h"

#include <cstdarg>
#include <cstdio>

namespace mluabind
{

void Fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    throw ScriptFault{text};
}

} // namespace mluabind
