/*
 * Keeps a fixed table of read-only whole-file mappings behind one mutex, so that a mapping can be
 * found again from its start address. MapFileA claims the first free slot, maps the file privately
 * and records its start and size there. UnmapFile and GetMappedSize look a pointer up by exact
 * match with a recorded start, so a pointer into the middle of a mapping finds nothing. A slot is
 * free while its view is null, and that is also what GetMappedFileCount counts.
 */
#include "core/files/FileMapping.h"

#include "core/files/Files.h"
#include "core/text/String.h"

#include <array>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ko
{
namespace core
{

namespace
{

// One table entry; a null view marks it free, and UnmapFile sets size back to 0 when it frees the
// slot.
struct MappingSlot
{
    void* view = nullptr;
    uint32_t size = 0;
};

struct MappingTable
{
    std::mutex lock;
    std::array<MappingSlot, kMappingSlots> slots;
};

MappingTable& Table()
{
    static MappingTable* table = new MappingTable; // never destroyed: mappings may outlive static destructors
    return *table;
}

} // namespace

const void* MapFileA(const std::string& name, uint32_t* size)
{
    MappingTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    MappingSlot* slot = nullptr;
    for (MappingSlot& candidate : table.slots)
    {
        if (!candidate.view)
        {
            slot = &candidate;
            break;
        }
    }
    // The slot search comes first, so a full table and an empty name both give nullptr before any
    // file is opened. The lock is held until the slot is filled, so two callers can never claim
    // the same slot.
    if (!slot || name.empty()) return nullptr;

    int fd = open(ToNativePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not block us
    if (fd < 0) return nullptr;
    struct stat st;
    // Only regular files of 1 to UINT32_MAX bytes are mapped: a size of zero cannot be mapped, and
    // a larger size would not fit the slot's 32-bit field.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > UINT32_MAX)
    {
        close(fd);
        return nullptr;
    }
    void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd); // the mapping keeps the file alive
    if (view == MAP_FAILED) return nullptr;

    slot->view = view;
    slot->size = static_cast<uint32_t>(st.st_size);
    if (size) *size = slot->size;
    return view;
}

const void* MapFileW(const std::u16string& name, uint32_t* size)
{
    return MapFileA(WideToUtf8(name), size);
}

void UnmapFile(const void* view)
{
    if (!view) return;
    MappingTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (MappingSlot& slot : table.slots)
    {
        if (slot.view == view)
        {
            munmap(slot.view, slot.size);
            // Resetting the slot to its defaults frees it for the next MapFileA.
            slot = MappingSlot();
            return;
        }
    }
}

uint32_t GetMappedSize(const void* view)
{
    if (!view) return 0;
    MappingTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const MappingSlot& slot : table.slots)
    {
        if (slot.view == view) return slot.size;
    }
    return 0;
}

size_t GetMappedFileCount()
{
    MappingTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    size_t count = 0;
    for (const MappingSlot& slot : table.slots) count += slot.view ? 1 : 0;
    return count;
}

} // namespace core
} // namespace ko
