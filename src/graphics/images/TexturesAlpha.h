// The alpha masks of textures from "properties/texturesalpha.bindump": run-length coded, searched in
// place, they tell whether a pixel of an image is opaque for pixel-exact hit tests.
#pragma once

#include "core/text/String.h"
#include "graphics/images/ImageFile.h"

#include <cstdint>

namespace ko
{
namespace graphics
{

class CTexture;

class CTexturesAlpha
{
public:
    static constexpr uint32_t kTag = 0x02504C41; // "ALP", revision 2
    static constexpr uint32_t kHeaderSize = 8;
    static constexpr uint32_t kEntrySize = 112;

    // Made and loaded on first use.
    static CTexturesAlpha& Instance();
    // Drops the instance so the next Instance() reads the file again. Tests only.
    static void ResetForTests();

    bool IsLoaded() const { return m_File.IsOpen(); }
    // Whether pixel (x, y) of the mask of that image name is opaque; false for an unknown name. A uniform
    // mask answers its value anywhere; a run-coded one answers false outside its size.
    bool HitTest(const char* name, int x, int y) const;
    bool HitTest(const StringA88& name, int x, int y) const { return HitTest(name.c_str(), x, y); }
    // The mask of the image the texture shows, by the name in its frame information; false without one.
    bool HitTest(const CTexture* texture, int x, int y) const;

    CTexturesAlpha(const CTexturesAlpha&) = delete;
    CTexturesAlpha& operator=(const CTexturesAlpha&) = delete;

private:
    CTexturesAlpha();
    // Checks every count, offset and name against the file once, so lookups can trust them.
    bool Validate() const;
    const uint8_t* Entry(uint32_t index) const { return m_File.Data() + kHeaderSize + kEntrySize * index; }

    CImageFile m_File;
    uint32_t m_Count = 0;
};

} // namespace graphics
} // namespace ko
