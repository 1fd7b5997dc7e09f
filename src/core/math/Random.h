// The process's pseudo-random generators. Native code, the particle system and the Lua rand/math.random
// all draw from here so one seed reproduces a run (and a replay).
#pragma once

#include <cstdint>

namespace ko
{
namespace misc
{

// Float in 0..1 inclusive from its own fixed sequence (seed 7, multiplied by 16807 per call).
float RandFloat();

// The main generator: state = state * 214013 + 2531011, returning bits 16..30 (0..32767).
int Rand();
void SRand(uint32_t seed);

// Test hook: restarts both sequences as at process start. Production code never calls it.
void ResetRandomForTests();

} // namespace misc
} // namespace ko
