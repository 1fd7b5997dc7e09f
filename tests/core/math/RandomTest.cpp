/*
 * Checks the two pseudo-random generators. After ResetRandomForTests, RandFloat and Rand give
 * fixed sequences and keep separate state.
 */
#include <gtest/gtest.h>

#include "core/math/Random.h"

using namespace ko::misc;

TEST(RandomTest, FloatSequenceStartsFromSeven)
{
    ResetRandomForTests();
    // The first float after a reset is 1 / 32767, and all values stay within 0 to 1 inclusive.
    EXPECT_EQ(RandFloat(), 1.0f * (1.0f / 32767.0f));
    // 117649 * 16807 = 1977326743: bits 16..30 are 30171.
    EXPECT_EQ(RandFloat(), 30171.0f * (1.0f / 32767.0f));
    for (int i = 0; i < 10000; ++i)
    {
        float f = RandFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

TEST(RandomTest, MainGeneratorMatchesTheCRuntimeSequence)
{
    ResetRandomForTests();
    EXPECT_EQ(Rand(), 41);
    SRand(1);
    // SRand(1) restarts Rand at the same value a fresh reset gives.
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(Rand(), 18467);
    EXPECT_EQ(Rand(), 6334);
    // The two generators do not disturb each other.
    SRand(1);
    RandFloat();
    EXPECT_EQ(Rand(), 41);
}
