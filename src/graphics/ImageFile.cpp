/*
 * Reads a whole data file into a heap buffer that CImageFile holds with its size. Open first
 * releases any earlier buffer and leaves the object empty with size 0 on failure. Moves hand the
 * buffer over and empty the source, so only one object holds a given buffer.
 */
#include "graphics/ImageFile.h"

#include <cstdio>
#include <limits>
#include <new>
#include <utility>

namespace ko
{
namespace graphics
{

namespace
{

// Data names are relative to the game's folder: an absolute name or a ".." component is refused.
bool IsSafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only a component that is exactly .. is refused: a/../b fails, while a/..b passes.
        // Looping while start <= size also checks the empty piece after a trailing slash.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Loose files until the game pack takes over this pair.
const uint8_t* LoadBytes(const std::string& path, uint32_t& size)
{
    std::string name = path;
    // Backslashes become slashes first, so components written with backslashes go through the same
    // check.
    for (char& c : name)
        if (c == '\\') c = '/';
    if (!IsSafeName(name)) return nullptr;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return nullptr;
    uint8_t* bytes = nullptr;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    // The length must stay below the uint32 maximum so that it fits in size.
    if (length >= 0 && static_cast<unsigned long>(length) < std::numeric_limits<uint32_t>::max() &&
        std::fseek(f, 0, SEEK_SET) == 0)
    {
        // One spare byte so an empty file still yields a buffer.
        bytes = new (std::nothrow) uint8_t[static_cast<std::size_t>(length) + 1];
        if (bytes &&
            std::fread(bytes, 1, static_cast<std::size_t>(length), f) != static_cast<std::size_t>(length))
        {
            // A short read frees the buffer, so only a complete file is ever returned.
            delete[] bytes;
            bytes = nullptr;
        }
    }
    std::fclose(f);
    if (bytes) size = static_cast<uint32_t>(length);
    return bytes;
}

void FreeBytes(const uint8_t* bytes)
{
    delete[] bytes;
}

} // namespace

CImageFile::CImageFile(CImageFile&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)), m_Size(std::exchange(other.m_Size, 0))
{
}

CImageFile& CImageFile::operator=(CImageFile&& other) noexcept
{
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
    m_Data = LoadBytes(path, size);
    m_Size = m_Data ? size : 0;
    return m_Data != nullptr;
}

void CImageFile::Close()
{
    if (m_Data) FreeBytes(m_Data);
    m_Data = nullptr;
    m_Size = 0;
}

} // namespace graphics
} // namespace ko
