/*
 * Builds the source root from the build-defined KO_SOURCE_ROOT; the fixtures folder comes from
 * KO_TEST_FIXTURES, where an empty value counts as unset.
 */
#include "support/SourceTree.h"

#include <cstdlib>

namespace ko::test
{

std::filesystem::path SourceRoot()
{
    return std::filesystem::path(KO_SOURCE_ROOT);
}

std::filesystem::path FixturesFolder()
{
    const char* env = std::getenv("KO_TEST_FIXTURES");
    return env && *env ? std::filesystem::path(env) : SourceRoot() / "tests" / "fixtures";
}

} // namespace ko::test
