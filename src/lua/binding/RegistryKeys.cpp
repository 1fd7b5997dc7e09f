// The addresses that serve as the binding's registry keys.
#include "lua/binding/RegistryKeys.h"

namespace mluabind::registry
{

// Named objects each have an address of their own.
const char HolderTag = 0;
const char Metatables = 0;
const char ValuesMeta = 0;
const char ValuesHolder = 0;
const char Entry = 0;
} // namespace mluabind::registry
