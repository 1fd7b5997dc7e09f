/*
 * Checks only that the texture formats header compiles and links into the test build.
 */
#include "platform/d3d9/TextureFormats.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) {}
