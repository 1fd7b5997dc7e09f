// The engine's test hooks in one place: the doors' crossing hook, and what the tests read of the
// binding's and the widget tree's state. None of it is in the engine's own headers.
#pragma once

#include "lua/binding/Host.h"
#include "lua/binding/TestHooks.h"

#include <cstddef>
#include <string_view>

namespace mluabind
{

struct TestAccess
{
    // Whether the host said a report for the member once already.
    static bool WasReported(const CHost& host, std::string_view member)
    {
        return host.m_Reported.count(member) != 0;
    }
    // The hosts waiting to close.
    static std::size_t PostponedCount() { return CHost::s_Postponed.size(); }
};

} // namespace mluabind

namespace ko::gui
{
// Each walk of the widget tree says again where the native stack stopped it.
void ResetWalkStopsForTests();
} // namespace ko::gui
