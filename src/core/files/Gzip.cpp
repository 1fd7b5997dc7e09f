#include "core/files/Gzip.h"

#include "core/files/Files.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace ko
{
namespace core
{

namespace
{

constexpr unsigned kBlock = 32768;

} // namespace

bool Compress(const std::u16string& source, const std::u16string& destination)
{
    std::FILE* in = OpenFileW(source, u"rb");
    if (!in) return false;
    int fd = open(ToNativePath(destination).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    gzFile out = fd >= 0 ? gzdopen(fd, "wb6") : nullptr;
    if (!out)
    {
        if (fd >= 0) close(fd);
        std::fclose(in);
        return false;
    }
    std::vector<char> buffer(kBlock);
    bool ok = true;
    for (;;)
    {
        size_t got = std::fread(buffer.data(), 1, kBlock, in);
        if (got > 0 && gzwrite(out, buffer.data(), static_cast<unsigned>(got)) != static_cast<int>(got))
        {
            ok = false;
            break;
        }
        if (got < kBlock)
        {
            ok = !std::ferror(in);
            break;
        }
    }
    // Closing flushes what zlib still holds, so a full disk often shows only here.
    if (gzclose(out) != Z_OK) ok = false;
    std::fclose(in);
    return ok;
}

bool Uncompress(const std::u16string& source, const std::u16string& destination)
{
    gzFile in = gzopen(ToNativePath(source).c_str(), "rb");
    if (!in) return false;
    std::FILE* out = OpenFileW(destination, u"wb");
    if (!out)
    {
        gzclose(in);
        return false;
    }
    std::vector<char> buffer(kBlock);
    bool ok = true;
    for (;;)
    {
        int got = gzread(in, buffer.data(), kBlock);
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got))
        {
            ok = false;
            break;
        }
    }
    if (std::fclose(out) != 0) ok = false;
    // A truncated stream reads as a short end; zlib keeps the error for the close.
    if (gzclose(in) != Z_OK) ok = false;
    return ok;
}

} // namespace core
} // namespace ko
