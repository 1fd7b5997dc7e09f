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

// "" when the listing of table equals its manifest, every view it hands out is marked and every class and
// result has a kind; else one line per missing, unexpected and moved item, per unmarked view and stale
// view mark (CheckViewMarks), and per class or result of unknown kind ("kind unknown: <line>").
// Sub-tables with a manifest of their own are left to it.
std::string CompareWithManifest(mluabind::CHost& host, const std::string& table);

// A manifest line without its blank lines and comments: the listed text and its trailing mark.
struct ManifestLine
{
    std::string text;
    std::string mark; // after " # ", empty without one
};
std::vector<ManifestLine> ReadManifestLines(const std::string& table);

// The reasons a view may give in a manifest, a closed list, each shown by the test named beside it.
struct ViewReason
{
    std::string reason;
    std::string test;
};
const std::vector<ViewReason>& ViewReasons();

// The lifetime check. views: the members of the table that hand Lua a pointer or reference into a value
// that is under no policy (ko::lua::ListUnheldResults); counted, engine-owned and application classes go
// their kind's way and are no views. Each view must be marked in the manifest with "# view: <reason>",
// the reason one of ViewReasons(), or be mended into a copy or an object of another kind. Reports
// "unmarked view: <line>" for each view without the mark, "stale view mark: <line>" for a mark on a line
// that is no view, and "view reason not in the list: <line>".
std::string CheckViewMarks(const std::vector<std::string>& views, const std::vector<ManifestLine>& manifest);

// The same comparison of two listings.
std::string DiffListings(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

} // namespace ko::test
