/*
 * Loads a sorted table of per-image alpha masks from one file and answers whether a point of a
 * named image is opaque. The constructor validates every entry once, so HitTest can trust name
 * fields and run ranges; a failed check closes the file and leaves no entries. HitTest finds the
 * entry by binary search on the name, then walks its run-length data.
 */
#include "graphics/images/TexturesAlpha.h"

#include "graphics/images/Texture.h"

#include "core/files/ByteOrder.h"
#include "core/log/Log.h"

#include <cstring>
#include <memory>

namespace ko
{
namespace graphics
{

using ko::core::ReadU16;
using ko::core::ReadU32;

namespace
{

const char* const kPath = "properties/texturesalpha.bindump";
std::unique_ptr<CTexturesAlpha> s_Instance;

// Entry layout: the stored String<char,88> name, then the mask's fields.
constexpr uint32_t kNameLength = 0;
constexpr uint32_t kNameHash = 4;
constexpr uint32_t kNameText = 8;
constexpr uint32_t kNameCapacity = 88;
constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 98;
constexpr uint32_t kRunOffset = 100;
constexpr uint32_t kRunLength = 104;
constexpr uint32_t kUniform = 108;
constexpr uint32_t kUniformValue = 109;
constexpr uint32_t kOrientation = 110;

// The order of String::compare: unsigned characters, the terminator smallest.
int CompareText(const char* a, const char* b)
{
    // Example: "ab" against "abc" differs at index 2, where the terminator 0 is below 'c', so the
    // result is -1.
    for (std::size_t i = 0;; ++i)
    {
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

} // namespace

CTexturesAlpha& CTexturesAlpha::Instance()
{
    // Created on first use; ResetForTests drops it so the next call reads the file again.
    if (!s_Instance) s_Instance.reset(new CTexturesAlpha());
    return *s_Instance;
}

void CTexturesAlpha::ResetForTests()
{
    s_Instance.reset();
}

CTexturesAlpha::CTexturesAlpha()
{
    if (!m_File.Open(kPath)) return;
    // A file shorter than four bytes gets tag 0, and the count is read only when the whole header
    // fits.
    const uint32_t tag = m_File.Size() >= 4 ? ReadU32(m_File.Data()) : 0;
    if (tag == kTag && m_File.Size() >= kHeaderSize) m_Count = ReadU32(m_File.Data() + 4);
    if (tag != kTag || !Validate())
    {
        // The high byte of the stored tag is reported as the file's revision.
        CLog::Instance().Print(
            "textures_alpha", LogError,
            "Textures alpha bindump is corrupted or has another version. Current revision: %u, "
            "bindump's revision%u",
            2u, tag >> 24);
        m_File.Close();
        m_Count = 0;
    }
}

bool CTexturesAlpha::Validate() const
{
    const uint64_t size = m_File.Size();
    // Sizes are computed in 64 bits so a huge stored count cannot wrap past the check.
    if (size < kHeaderSize || kHeaderSize + uint64_t(kEntrySize) * m_Count > size) return false;
    const char* previous = nullptr;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        const uint8_t* entry = Entry(i);
        // The name must end within its field, carry no hash but its own, and keep the sorted order that
        // the lookup relies on.
        const uint16_t length = ReadU16(entry + kNameLength);
        const char* text = reinterpret_cast<const char*>(entry + kNameText);
        if (length >= kNameCapacity || text[length] != 0 || std::memchr(text, 0, length)) return false;
        StringA88 name(text, length);
        const int16_t hash = static_cast<int16_t>(ReadU16(entry + kNameHash));
        // A stored hash of 0 is accepted as no hash.
        if (hash != 0 && hash != name.ComputeHash()) return false;
        if (previous && CompareText(previous, text) > 0) return false;
        previous = text;
        // Each run block must lie inside the file, so HitTest never reads past it.
        if (uint64_t(ReadU32(entry + kRunOffset)) + ReadU32(entry + kRunLength) > size) return false;
    }
    return true;
}

bool CTexturesAlpha::HitTest(const CTexture* texture, int x, int y) const
{
    if (!texture || !texture->GetFrameInfo()) return false;
    return HitTest(texture->GetFrameInfo()->id.c_str(), x, y);
}

bool CTexturesAlpha::HitTest(const char* name, int x, int y) const
{
    if (!name || !*name || !IsLoaded()) return false;
    uint32_t low = 0, high = m_Count;
    const uint8_t* entry = nullptr;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        const int order = CompareText(reinterpret_cast<const char*>(Entry(middle) + kNameText), name);
        if (order == 0)
        {
            entry = Entry(middle);
            break;
        }
        if (order > 0)
            high = middle;
        else
            low = middle + 1;
    }
    if (!entry) return false;

    // A uniform mask has one value everywhere, its size aside.
    if (entry[kUniform]) return entry[kUniformValue] != 0;
    const uint32_t width = ReadU16(entry + kWidth), height = ReadU16(entry + kHeight);
    if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return false;
    // Orientation 1 stores rows one after another; any other value stores columns.
    const uint32_t index =
        entry[kOrientation] == 1 ? uint32_t(y) * width + uint32_t(x) : uint32_t(x) * height + uint32_t(y);

    const uint8_t* run = m_File.Data() + ReadU32(entry + kRunOffset);
    // Each run is two bytes: the low 15 bits count pixels and the top bit is their value; an odd
    // trailing byte is ignored.
    const uint8_t* end = run + (ReadU32(entry + kRunLength) & ~1u);
    uint64_t covered = 0;
    for (; run < end; run += 2)
    {
        const uint16_t value = ReadU16(run);
        covered += value & 0x7FFF;
        // Example: runs 0x8003 then 0x0002 make indices 0 to 2 opaque and 3 to 4 transparent;
        // index 3 passes the first run (covered 3) and stops in the second (covered 5).
        if (covered > index) return (value & 0x8000) != 0;
    }
    // An index past all runs counts as transparent.
    return false;
}

} // namespace graphics
} // namespace ko
