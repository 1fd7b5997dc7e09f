#include "core/files/Crc.h"

#include "core/files/Files.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ko
{
namespace core
{

namespace
{

std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

const std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Update(uint32_t crc, const unsigned char* p, size_t count)
{
    for (size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

} // namespace

uint32_t CalcCRC(const void* bytes, size_t count)
{
    return Update(0, static_cast<const unsigned char*>(bytes), count);
}

bool CalcFileCRC(const std::u16string& name, uint32_t& crc)
{
    // Read rather than mapped: a read error is reported, where a mapping would fault.
    int fd = open(ToNativePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return false;
    }
    uint32_t value = 0;
    uint64_t total = 0;
    // Off the native stack: a script's finalizer may check a file with little stack left.
    const size_t size = 32768;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    bool ok = true;
    for (;;)
    {
        ssize_t got = read(fd, buffer.get(), size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0) break;
        value = Update(value, buffer.get(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    close(fd);
    if (!ok || total == 0) return false; // an empty file has no checksum, as it cannot be mapped either
    crc = value;
    return true;
}

int32_t CalcFileCRC(const std::u16string& name)
{
    uint32_t crc = 0;
    if (!CalcFileCRC(name, crc)) return -1;
    return static_cast<int32_t>(crc);
}

} // namespace core
} // namespace ko
