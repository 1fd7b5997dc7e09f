// Read-only memory mappings of whole files, kept in one process-wide table of 256 slots so that a
// mapping can be found again from its first byte (sizes, release).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ko
{
namespace core
{

constexpr size_t kMappingSlots = 256;

// Maps an existing, non-empty regular file whole; nullptr when it cannot be mapped or every slot is in use.
const void* MapFileA(const std::string& name, uint32_t* size = nullptr);
const void* MapFileW(const std::u16string& name, uint32_t* size = nullptr);
// Releases a mapping by its first byte; a pointer that starts no mapping is ignored.
void UnmapFile(const void* view);
// Size of the mapping that starts at view, 0 when none does.
uint32_t GetMappedSize(const void* view);
// Number of slots in use (for diagnostics and tests).
size_t GetMappedFileCount();

} // namespace core
} // namespace ko
