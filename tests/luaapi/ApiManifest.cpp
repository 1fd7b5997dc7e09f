/*
 * Reads the manifest text files under tests/lua/manifest and compares them with the API a bound
 * Lua host lists. ReadManifestLines splits each line into listed text and trailing mark, and
 * ReadManifest keeps only the text. CompareWithManifest joins three reports in order: a line diff
 * of the manifest against ManifestListing (DiffListings), a check that each view the host hands
 * out carries a known "view:" mark (CheckViewMarks), and one line per class or result of unknown
 * kind. Sub-tables with a listing of their own are passed as skips, so each is compared only
 * against its own manifest.
 */
#include "ApiManifest.h"

#include "lua/binding/ApiListing.h"
#include "support/SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace ko::test
{
namespace fs = std::filesystem;

namespace
{
fs::path ManifestFolder()
{
    return SourceRoot() / "tests" / "lua" / "manifest";
}
} // namespace

// Directory order is unspecified, so the stems are sorted to give a stable table order; files
// without the .txt extension are ignored.
std::vector<std::string> ManifestTables()
{
    std::vector<std::string> tables;
    for (const auto& entry : fs::directory_iterator(ManifestFolder()))
        if (entry.path().extension() == ".txt") tables.push_back(entry.path().stem().string());
    std::sort(tables.begin(), tables.end());
    return tables;
}

std::vector<ManifestLine> ReadManifestLines(const std::string& table)
{
    std::vector<ManifestLine> lines;
    std::ifstream file(ManifestFolder() / (table + ".txt"));
    // Trailing spaces and carriage returns go first, so CRLF files parse alike. Then " # " splits
    // off the mark and the text is trimmed again: "method A.B() -> int   # view: x" gives text
    // "method A.B() -> int" and mark "view: x". Only a '#' in the first column makes a comment
    // line, and a line holding only a mark ends up empty and is skipped.
    for (std::string line; std::getline(file, line);)
    {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        std::string mark;
        const std::size_t at = line.find(" # ");
        if (at != std::string::npos)
        {
            mark = line.substr(at + 3);
            line.erase(at);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back({line, mark});
    }
    return lines;
}

std::vector<std::string> ReadManifest(const std::string& table)
{
    std::vector<std::string> lines;
    for (const ManifestLine& line : ReadManifestLines(table)) lines.push_back(line.text);
    return lines;
}

const std::vector<ViewReason>& ViewReasons()
{
    static const std::vector<ViewReason> reasons = {
        {"into the object itself, which the view keeps alive",
         "tests/lua/api/ownership.lua: the image a widget shows, after the widget is let go"},
        {"an element of the iterator's own snapshot, which the view keeps alive",
         "tests/lua/api/scenes/views_outlive.lua: a widget iterator's Get after the iterator went"},
        {"an element of the record table, a singleton whose list has a fixed length",
         "RecordTableTest.IteratorsAndEntriesStayValidAcrossAddsAndClears"},
        {"the clip keeps every object it gave a script, and the view keeps the clip",
         "tests/lua/quest/tables.lua: an object and a nested clip found through a clip let go"},
    };
    return reasons;
}

std::string CheckViewMarks(const std::vector<std::string>& views, const std::vector<ManifestLine>& manifest)
{
    // A line may carry another note too ("safety: ...; view: ...").
    const auto isViewMark = [](const std::string& mark) { return mark.find("view:") != std::string::npos; };
    const auto reasonOf = [](const std::string& mark)
    {
        // The reason starts at the first non-space after "view:" and ends before any ';'. For
        // example, "safety: copy; view: the clip keeps every object" gives "the clip keeps every
        // object".
        const std::size_t at = mark.find("view:") + 5;
        std::string reason = mark.substr(mark.find_first_not_of(' ', at));
        return reason.substr(0, reason.find(';'));
    };
    // A multiset, so a view listed twice needs two marked lines. Each marked view line removes one
    // copy, and whatever remains at the end is reported as unmarked.
    std::multiset<std::string> unmarked(views.begin(), views.end());
    const std::set<std::string> viewSet(views.begin(), views.end());
    std::string report;
    for (const ManifestLine& line : manifest)
    {
        if (!isViewMark(line.mark)) continue;
        const std::string reason = reasonOf(line.mark);
        if (std::none_of(ViewReasons().begin(), ViewReasons().end(),
                         [&](const ViewReason& known) { return known.reason == reason; }))
            report += "view reason not in the list: " + line.text + "\n";
        // A mark on a line that is not a view at all is stale. An extra marked copy of a line that
        // is a view only once is not reported.
        if (!viewSet.count(line.text))
            report += "stale view mark: " + line.text + "\n";
        else if (auto it = unmarked.find(line.text); it != unmarked.end())
            unmarked.erase(it);
    }
    for (const std::string& line : unmarked) report += "unmarked view: " + line + "\n";
    return report;
}

std::string DiffListings(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    // The longest common subsequence keeps the lines in place; the rest are missing, unexpected or moved.
    const std::size_t n = expected.size(), m = actual.size();
    // lcs[i][j] is the length of the longest common subsequence of expected[i..] and actual[j..].
    // It is filled from the end, so row n and column m stay 0.
    std::vector<std::vector<uint16_t>> lcs(n + 1, std::vector<uint16_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] =
                expected[i] == actual[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::multiset<std::string> outOfPlaceExpected, outOfPlaceActual;
    // Equal lines advance both sides; otherwise the side whose drop keeps the longer remaining
    // subsequence is dropped, and a tie drops the actual line. Example: expected a,b,c against
    // actual b,a,c drops actual b on a tie, matches a, drops expected b (lcs 0 against 1), and
    // matches c. That leaves b in both sets, reported as "moved: b".
    for (std::size_t i = 0, j = 0; i < n || j < m;)
    {
        if (i < n && j < m && expected[i] == actual[j])
            ++i, ++j;
        else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j]))
            outOfPlaceActual.insert(actual[j++]);
        else
            outOfPlaceExpected.insert(expected[i++]);
    }
    std::string report;
    for (const std::string& line : outOfPlaceExpected)
        report += (outOfPlaceActual.count(line) ? "moved: " : "missing: ") + line + "\n";
    for (const std::string& line : outOfPlaceActual)
        if (!outOfPlaceExpected.count(line)) report += "unexpected: " + line + "\n";
    return report;
}

namespace
{
// The sub-tables of table that are listed on their own.
std::vector<std::string> OwnListings(const std::string& table)
{
    // The framework's tables are listed each on its own, whether or not its manifest exists yet.
    std::vector<std::string> tables = ManifestTables();
    // The framework's tables count as listed on their own even before their manifest exists;
    // duplicates with ManifestTables are harmless. Only direct children are kept: for "ko",
    // "ko.misc" gives "misc" but "ko.misc.anim" gives nothing.
    for (const char* name : {"ko.core", "ko.graphics", "ko.misc", "ko.misc.anim", "ko.lua", "ko.gui",
                             "ko.sound", "ko.replay", "ko.diag"})
        tables.push_back(name);
    std::vector<std::string> skip;
    const std::string prefix = table + ".";
    for (const std::string& other : tables)
        if (other.compare(0, prefix.size(), prefix) == 0 &&
            other.find('.', prefix.size()) == std::string::npos)
            skip.push_back(other.substr(prefix.size()));
    return skip;
}
} // namespace

std::vector<std::string> ManifestListing(mluabind::CHost& host, const std::string& table)
{
    const std::vector<std::string> skip = OwnListings(table);
    // A constant the manifest names may be served by the table's own lookup (a value read when asked).
    std::vector<std::string> lookups;
    // Lines starting "const " give the word after it as a lookup name, unless it holds a dot.
    // "const Max 5" gives "Max"; a line with nothing after the name takes the rest of the line.
    for (const std::string& line : ReadManifest(table))
        if (line.compare(0, 6, "const ") == 0)
        {
            const std::string name = line.substr(6, line.find(' ', 6) - 6);
            if (name.find('.') == std::string::npos) lookups.push_back(name);
        }
    return ko::lua::ListApi(host, table, skip, lookups);
}

std::string CompareWithManifest(mluabind::CHost& host, const std::string& table)
{
    const std::vector<ManifestLine> manifest = ReadManifestLines(table);
    std::vector<std::string> expected;
    for (const ManifestLine& line : manifest) expected.push_back(line.text);
    std::string unknown;
    for (const std::string& line : ko::lua::ListUnknownKinds(host, table, OwnListings(table)))
        unknown += "kind unknown: " + line + "\n";
    return DiffListings(expected, ManifestListing(host, table)) +
           CheckViewMarks(ko::lua::ListUnheldResults(host, table, OwnListings(table)), manifest) + unknown;
}

} // namespace ko::test
