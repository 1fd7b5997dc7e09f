#pragma once

#include <filesystem>

namespace ko::test
{

// The checkout the tests were built from. Set by the build, since __FILE__ may be relative (compiler
// caches rewrite paths) and the tests change their working folder.
std::filesystem::path SourceRoot();

// Golden pictures and other checked-in fixtures: KO_TEST_FIXTURES when set, else <source>/tests/fixtures.
std::filesystem::path FixturesFolder();

inline std::filesystem::path DemoFolder()
{
    return SourceRoot() / "demo";
}

} // namespace ko::test
