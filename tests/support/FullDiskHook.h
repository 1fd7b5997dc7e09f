// A full disk for tests, through the file layer's write hook: while full, every write of a stream the layer
// opened while the hook stood (the log's, the files written whole) fails as on a full disk (ENOSPC).
#pragma once

#include "core/files/Files.h"

#include <cerrno>
#include <unistd.h>

namespace ko::test
{

class FullDiskHook
{
public:
    FullDiskHook()
    {
        core::SetWriteHookForTests(
            [this](int fd, const char* data, size_t size) -> long
            {
                if (!m_Full) return static_cast<long>(::write(fd, data, size));
                errno = ENOSPC;
                return -1;
            });
    }
    ~FullDiskHook() { core::SetWriteHookForTests(nullptr); }
    FullDiskHook(const FullDiskHook&) = delete;
    FullDiskHook& operator=(const FullDiskHook&) = delete;

    void SetFull(bool full) { m_Full = full; }

private:
    bool m_Full = false;
};

} // namespace ko::test
