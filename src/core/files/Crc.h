// The engine's 32-bit file checksum: the reflected CRC-32 table (polynomial 0xEDB88320) with neither
// initial nor final inversion, so "abc" gives 0xCA6598D0. Stored save files are checked with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ko
{
namespace core
{

uint32_t CalcCRC(const void* bytes, size_t count);
// The checksum of a whole file, or -1 when the file is missing, empty or cannot be read to its end.
int32_t CalcFileCRC(const std::u16string& name);
// The same, telling failure apart from a file whose checksum happens to be 0xFFFFFFFF.
bool CalcFileCRC(const std::u16string& name, uint32_t& crc);

} // namespace core
} // namespace ko
