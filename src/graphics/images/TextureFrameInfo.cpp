/*
 * Allocates, copies and frees frame-information blocks as raw heap memory sized for the header
 * plus the rectangles, so blocks from Allocate, Duplicate and MakeWholeSurface must go back
 * through Free.
 */
#include "graphics/images/TextureFrameInfo.h"

#include <cstring>
#include <new>

namespace ko::graphics
{

TextureFrameInfo* TextureFrameInfo::Allocate(uint16_t rectCount)
{
    const uint32_t size = BlockSize(rectCount);
    void* memory = ::operator new(size);
    // Zeroes the rectangles too, which placement new does not touch.
    std::memset(memory, 0, size);
    TextureFrameInfo* info = new (memory) TextureFrameInfo();
    info->rectCount = rectCount;
    return info;
}

TextureFrameInfo* TextureFrameInfo::Duplicate(const TextureFrameInfo& other)
{
    TextureFrameInfo* info = Allocate(other.rectCount);
    std::memcpy(static_cast<void*>(info), &other, other.BlockSize());
    return info;
}

TextureFrameInfo* TextureFrameInfo::MakeWholeSurface(uint16_t width, uint16_t height)
{
    TextureFrameInfo* info = Allocate(1);
    info->width = width;
    info->height = height;
    info->cellCount = 1;
    // Sequence length 0 does no harm here: GetFrameByTime returns cell 0 for any one-cell block
    // before reading it.
    info->sequenceLength = 0;
    info->delays[0] = 0;
    for (int i = 1; i < kMaxCells; ++i) info->delays[i] = -1;
    for (int i = 0; i < kMaxCells; ++i) info->frameMap[i] = -1;
    info->Rects()[0] = UVRect{0.0f, 0.0f, 1.0f, 1.0f};
    return info;
}

void TextureFrameInfo::Free(TextureFrameInfo* info)
{
    ::operator delete(static_cast<void*>(info));
}

} // namespace ko::graphics
