/*
 * Serves reads and seeks from a game-pack file loaded whole into memory, and gives the block back
 * to the pack when it is freed or replaced.
 */
#include "graphics/video/MemMapDataSource.h"

#include "core/files/GamePack.h"

#include <algorithm>
#include <cstring>

namespace ko::graphics
{

CMemMapDataSource::~CMemMapDataSource()
{
    Free();
}

void CMemMapDataSource::Free()
{
    if (m_Data) core::CGamePack::Instance().FreeFile(m_Data);
    m_Data = nullptr;
    m_Size = 0;
    m_Position = 0;
}

bool CMemMapDataSource::Open(const std::string& path)
{
    Free();
    uint32_t size = 0;
    m_Data = static_cast<const uint8_t*>(core::CGamePack::Instance().LoadFile(path, &size));
    if (!m_Data) return false;
    m_Size = size;
    return true;
}

int CMemMapDataSource::Read(void* output, int bytes)
{
    if (bytes <= 0 || !m_Data) return 0;
    // Seek keeps the position at most the size, so the remainder cannot wrap: with size 10 and
    // position 8, asking for 5 copies 2.
    const uint32_t n = std::min(uint32_t(bytes), m_Size - m_Position);
    std::memcpy(output, m_Data + m_Position, n);
    m_Position += n;
    return int(n);
}

void CMemMapDataSource::Seek(uint64_t position)
{
    m_Position = uint32_t(std::min<uint64_t>(position, m_Size));
}

} // namespace ko::graphics
