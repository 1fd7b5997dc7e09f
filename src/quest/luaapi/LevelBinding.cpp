/*
 * Keeps the process-wide level binding, which falls back to a static null binding whenever null is
 * installed.
 */
#include "quest/luaapi/LevelBinding.h"

namespace qe
{
namespace
{
CNullLevelBinding g_NullBinding;
ILevelBinding* g_Binding = &g_NullBinding;
} // namespace

void SetLevelBinding(ILevelBinding* binding)
{
    g_Binding = binding ? binding : &g_NullBinding;
}

ILevelBinding& GetLevelBinding()
{
    return *g_Binding;
}

} // namespace qe
