// The start's checks of the game's own data: the files a start cannot do without (the settings files of
// the windows, the declared fonts, the scripts), each answering what keeps the game from starting.
#pragma once

#include <string>
#include <vector>

namespace ko::core
{
class CSettings;
class CResourceDeclarations;
} // namespace ko::core
namespace ko::lua
{
class CLua;
}

namespace game
{

// A game shipped in its pack finds nothing once the pack is gone or empty: the pack is named once.
void ReportMissingPack();

// The words for a file the start reads that is not there: with no pack to find it in, the pack too.
std::string DescribeMissing(const char* file);

// The settings files of the start loaded into settings, in their order. A file that is there but cannot
// be read whole (empty, cut short, damaged), or missing templates that the windows name, is returned, the
// problem that ends the start; a missing file of the windows is added to missing, said if the scripts
// then cannot open their windows.
std::string LoadStartSettings(ko::core::CSettings& settings, std::vector<std::string>& missing);

// What keeps a declared font from being made or drawn (its image's picture is decoded now), or a font the
// windows ask for from being found, named with the file that asks; empty when nothing does.
std::string CheckFonts(const ko::core::CSettings& settings, const ko::core::CResourceDeclarations& fonts);

// What keeps the quest loaded at the start of a game with levels from being used, naming its files, or
// empty: both of its files missing, no quest image, or one without a level.
std::string CheckQuest();

// What keeps a script of the game from compiling in lua (its file and line), or empty.
std::string CheckScript(ko::lua::CLua& lua, const char* path);

} // namespace game
