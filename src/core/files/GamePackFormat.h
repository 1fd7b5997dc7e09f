// Constants of the "game.pack" format shared by the reader and the writer.
// Header: magic "KOGP", entry count, total file size (all 32-bit little-endian), then 128-byte entries
// sorted by name: a fixed string of capacity 112 (length, capacity, hash, padding, name), the file size and
// the file's offset; each file's bytes are preceded by a 32-bit copy of its size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ko
{
namespace core
{

constexpr char kGamePackMagic[4] = {'K', 'O', 'G', 'P'};
constexpr char kLanguageFolder[] = "!langs";

// The fixed-string hash of a name of at most 111 bytes, as stored in an entry.
uint16_t GamePackNameHash(const char* name, size_t length);

} // namespace core
} // namespace ko
