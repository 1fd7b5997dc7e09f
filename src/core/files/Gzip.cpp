#include "core/files/Gzip.h"

#include "core/files/Files.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

// The source as a descriptor, only when it is a regular file: a device or a pipe (/dev/zero, a FIFO)
// would be read without end, or block.
int OpenRegularSource(const std::u16string& source)
{
    const int fd = open(ToNativePath(source).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Both write through a temporary file renamed over the destination, so a bad stream, a full disk or
// the source named as the destination never loses the file that was there.
bool Compress(const std::u16string& source, const std::u16string& destination)
{
    const int fd = OpenRegularSource(source);
    std::FILE* in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!in)
    {
        if (fd >= 0) close(fd);
        return false;
    }
    const bool ok =
        WriteFileAtomic(destination,
                        [in](std::FILE* file)
                        {
                            const int fd = dup(fileno(file));
                            gzFile out = fd >= 0 ? gzdopen(fd, "wb6") : nullptr;
                            if (!out)
                            {
                                if (fd >= 0) close(fd);
                                return false;
                            }
                            std::vector<char> buffer(kBlock);
                            bool written = true;
                            for (;;)
                            {
                                const size_t got = std::fread(buffer.data(), 1, kBlock, in);
                                if (got > 0 && gzwrite(out, buffer.data(), static_cast<unsigned>(got)) !=
                                                   static_cast<int>(got))
                                {
                                    written = false;
                                    break;
                                }
                                if (got < kBlock)
                                {
                                    written = !std::ferror(in);
                                    break;
                                }
                            }
                            // Closing flushes what zlib still holds, so a full disk often shows here.
                            return gzclose(out) == Z_OK && written;
                        });
    std::fclose(in);
    return ok;
}

bool Uncompress(const std::u16string& source, const std::u16string& destination)
{
    const int fd = OpenRegularSource(source);
    gzFile in = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (!in)
    {
        if (fd >= 0) close(fd);
        return false;
    }
    bool ok = WriteFileAtomic(destination,
                              [in](std::FILE* out)
                              {
                                  std::vector<char> buffer(kBlock);
                                  for (;;)
                                  {
                                      const int got = gzread(in, buffer.data(), kBlock);
                                      if (got < 0) return false;
                                      if (got == 0)
                                      {
                                          // A truncated stream reads as a short end with the error kept.
                                          int error = Z_OK;
                                          gzerror(in, &error);
                                          return error == Z_OK;
                                      }
                                      if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out) !=
                                          static_cast<size_t>(got))
                                          return false;
                                  }
                              });
    if (gzclose(in) != Z_OK) ok = false;
    return ok;
}

} // namespace core
} // namespace ko
