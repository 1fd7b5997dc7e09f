/*
 * Owns a buffer from the game pack's LoadFile and returns it through FreeFile on Close, Open,
 * move-assignment or destruction. A move leaves the source empty, so the buffer is freed only
 * once.
 */
#include "graphics/images/ImageFile.h"

#include "core/files/GamePack.h"

#include <utility>

namespace ko
{
namespace graphics
{

CImageFile::CImageFile(CImageFile&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)), m_Size(std::exchange(other.m_Size, 0))
{
}

CImageFile& CImageFile::operator=(CImageFile&& other) noexcept
{
    // Without this test, self-assignment would free the buffer it is meant to keep.
    if (this != &other)
    {
        Close();
        m_Data = std::exchange(other.m_Data, nullptr);
        m_Size = std::exchange(other.m_Size, 0);
    }
    return *this;
}

bool CImageFile::Open(const std::string& path)
{
    Close();
    uint32_t size = 0;
    m_Data = static_cast<const uint8_t*>(core::CGamePack::Instance().LoadFile(path, &size));
    m_Size = m_Data ? size : 0;
    return m_Data != nullptr;
}

void CImageFile::Close()
{
    if (m_Data) core::CGamePack::Instance().FreeFile(m_Data);
    m_Data = nullptr;
    m_Size = 0;
}

} // namespace graphics
} // namespace ko
