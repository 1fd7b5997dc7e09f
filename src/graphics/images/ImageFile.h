// The bytes of one data file (image, texture or mask), read through the game pack and held for as long
// as the object lives; every image reader gets its input through this one place.
#pragma once

#include <cstdint>
#include <string>

namespace ko
{
namespace graphics
{

class CImageFile
{
public:
    CImageFile() = default;
    explicit CImageFile(const std::string& path) { Open(path); }
    ~CImageFile() { Close(); }
    CImageFile(CImageFile&& other) noexcept;
    CImageFile& operator=(CImageFile&& other) noexcept;
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    // False when the file is missing, empty or its name is refused; the object then holds nothing.
    bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return m_Data != nullptr; }
    const uint8_t* Data() const { return m_Data; }
    uint32_t Size() const { return m_Size; }

private:
    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};

} // namespace graphics
} // namespace ko
