#include "graphics/video/OpaqueVideo.h"

#include <algorithm>

namespace ko::graphics
{

COpaqueVideo::COpaqueVideo() : CTheoraVideo(1) {}

bool COpaqueVideo::LoadFromFile(const char* path)
{
    // Loading over a clip that still holds one would keep its surface of the old size.
    Release();
    if (!m_Sets[0]->Load(path) || !StartStreams())
    {
        Release();
        return false;
    }
    Convert();
    m_FrameDue = true;
    // Without a surface there is nothing to draw into: the load fails.
    if (!MakeSurface(m_PictureWidth, m_PictureHeight))
    {
        Release();
        return false;
    }
    return true;
}

bool COpaqueVideo::Convert()
{
    platform::YuvPicture picture;
    if (!m_Sets[0]->GetPicture(picture)) return false;
    if (!m_Picture)
    {
        const size_t count = size_t(picture.width) * size_t(picture.height);
        m_Picture.reset(new uint32_t[count]);
        std::fill(m_Picture.get(), m_Picture.get() + count, 0xFFFFFFFFu);
        m_PictureWidth = picture.width;
        m_PictureHeight = picture.height;
    }
    if (picture.width != m_PictureWidth || picture.height != m_PictureHeight) return false;
    platform::ConvertYuvToBgra(picture, 0, 0, picture.width, picture.height, m_Picture.get(), picture.width);
    return true;
}

} // namespace ko::graphics
