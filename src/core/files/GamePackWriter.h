// Builds "game.pack" files in the format CGamePack reads; used by the pack builder tool and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ko
{
namespace core
{

struct GamePackFile
{
    std::string name; // relative, '/' separated ('\' is read as '/'), at most 111 bytes
    std::vector<uint8_t> data;
};

// Lays out a whole pack in memory: entries sorted by name byte-wise with their hashes stored, each file's
// data 16-byte aligned and preceded by its size. False, with a reason in error, for a name that is empty,
// too long, unsafe or given twice, or a pack that would exceed 4 GiB.
bool BuildGamePack(std::vector<GamePackFile> files, std::vector<uint8_t>& out, std::string* error = nullptr);

// Packs every regular file below folder (recursively, names relative to it) into the file out.
// The output file itself is skipped when it lies inside the folder.
bool WriteGamePack(const std::string& folder, const std::string& out, std::string* error = nullptr);

} // namespace core
} // namespace ko
