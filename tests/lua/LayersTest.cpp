// The scripting host's folders are layers, bottom up: a file includes from its own layer and those below.
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace ko::test
{
namespace
{

TEST(LuaLayersTest, EachLayerIncludesOnlyItselfAndTheLayersBelow)
{
    const std::string layers[] = {"heap", "binding", "host"};
    const std::regex include(R"(^\s*#\s*include\s*"lua/([^/"]+)/)");
    const std::filesystem::path root = SourceRoot() / "src" / "lua";
    int scanned = 0;
    std::string wrong;
    for (std::size_t layer = 0; layer < std::size(layers); ++layer)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / layers[layer]))
        {
            if (!entry.is_regular_file()) continue;
            ++scanned;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
            {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const auto at = std::find(std::begin(layers), std::end(layers), m[1].str());
                // A folder of src/lua that is no layer is as wrong as a layer above.
                if (at == std::end(layers) || std::size_t(at - std::begin(layers)) > layer)
                    wrong +=
                        std::filesystem::relative(entry.path(), root).generic_string() + ": " + line + "\n";
            }
        }
    EXPECT_EQ(wrong, "");
    EXPECT_GT(scanned, 40);
}

} // namespace
} // namespace ko::test
