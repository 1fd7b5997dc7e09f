// What a bound state exposes, checked both ways against tests/lua/manifest/<table>.txt, and the
// sweep that calls every listed member with hostile arguments. The Lua API tests of every table use
// both: a table's listing must equal its manifest, and no call of the sweep may crash or hang.
#pragma once

#include <string>
#include <vector>

namespace mluabind
{
class CHost;
}

namespace ko::test
{

// The tables that have a manifest file, by name ("ko.core", "std", "_G" for the top-level globals).
std::vector<std::string> ManifestTables();

// The expected listing of a table: its manifest's lines without blank lines, comment lines ("# ...")
// and trailing marks (" # safety" notes a line that differs from the original API for safety).
std::vector<std::string> ReadManifest(const std::string& table);

// The listing of table as its manifest lists it: without the sub-tables listed on their own; constants
// the manifest names that the table answers only through its metatable are read and listed last.
std::vector<std::string> ManifestListing(mluabind::CHost& host, const std::string& table);

// "" when the listing of table equals its manifest; else one line per missing, unexpected and moved
// item. Sub-tables with a manifest of their own are left to it.
std::string CompareWithManifest(mluabind::CHost& host, const std::string& table);

// The same comparison of two listings.
std::string DiffListings(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

} // namespace ko::test
