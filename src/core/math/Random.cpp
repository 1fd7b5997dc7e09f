#include "core/math/Random.h"

namespace ko
{
namespace misc
{

namespace
{
uint32_t g_FloatSeed = 7;
// The state the C runtime generator starts from before any seeding.
uint32_t g_RandState = 1;
} // namespace

float RandFloat()
{
    g_FloatSeed *= 16807u;
    return static_cast<float>((g_FloatSeed >> 16) & 0x7FFF) * (1.0f / 32767.0f);
}

int Rand()
{
    g_RandState = g_RandState * 214013u + 2531011u;
    return static_cast<int>((g_RandState >> 16) & 0x7FFF);
}

void SRand(uint32_t seed)
{
    g_RandState = seed;
}

void ResetRandomForTests()
{
    g_FloatSeed = 7;
    g_RandState = 1;
}

} // namespace misc
} // namespace ko
