/*
 * Plays a clip from two files, one for colour and one for alpha, decoded in step and merged into
 * one BGRA picture whose alpha comes from the second file's Y plane. Unlike the opaque clip it
 * makes its surface at first draw. With cycling on, the end of the colour data only marks the clip
 * ended, so Draw seeks back to 0 without releasing anything.
 */
#include "graphics/video/TranslucentVideo.h"

#include "graphics/video/MediaSounds.h"

namespace ko::graphics
{

CTranslucentVideo::CTranslucentVideo() : CTheoraVideo(2) {}

bool CTranslucentVideo::LoadFromFile(const char* colourPath, const char* alphaPath)
{
    Release();
    // Convert must succeed here, unlike in the opaque load, since no surface exists yet and the
    // picture size it sets is what PrepareSurface later uses.
    if (!m_Sets[0]->Load(colourPath) || !m_Sets[1]->Load(alphaPath) || !StartStreams() || !Convert())
    {
        Release();
        return false;
    }
    m_FrameDue = true;
    return true;
}

void CTranslucentVideo::CycleAfterEnd(bool cycle)
{
    m_Cycle = cycle;
    // m_Cycle also decides EndOfData, so the change takes effect at the next end of the colour
    // data.
    if (m_Sound) GetMediaSounds().SetRepeatCount(m_Sound, cycle ? -1 : 1);
}

unsigned CTranslucentVideo::GetWidth() const
{
    if (m_Surface) return m_Surface->GetWidth();
    // Before the first draw there is no surface, so the loaded picture's size is reported.
    return m_Loaded ? unsigned(m_PictureWidth) : 0u;
}

unsigned CTranslucentVideo::GetHeight() const
{
    if (m_Surface) return m_Surface->GetHeight();
    return m_Loaded ? unsigned(m_PictureHeight) : 0u;
}

CTheoraVideo::StepResult CTranslucentVideo::DecodeStep()
{
    const CVideoStreamSet::Step colour = m_Sets[0]->DecodeStep();
    if (colour == CVideoStreamSet::Step::Ended)
    {
        EndOfData();
        return StepResult::Ended;
    }
    // The alpha file running out only fails the step.
    const CVideoStreamSet::Step alpha = m_Sets[1]->DecodeStep();
    // Both sets must decode for the step to count; a Refused from either makes the whole step
    // Refused.
    return colour == CVideoStreamSet::Step::Decoded && alpha == CVideoStreamSet::Step::Decoded
               ? StepResult::Decoded
               : StepResult::Refused;
}

void CTranslucentVideo::EndOfData()
{
    if (m_Cycle)
        m_Ended = true;
    else
        CTheoraVideo::EndOfData();
}

bool CTranslucentVideo::Convert()
{
    platform::YuvPicture colour, alpha;
    if (!m_Sets[0]->GetPicture(colour) || !m_Sets[1]->GetPicture(alpha)) return false;
    // The two pictures must match in size, since the alpha plane's values are merged into the
    // colour picture's pixels.
    if (colour.width != alpha.width || colour.height != alpha.height) return false;
    if (!m_Picture)
    {
        // The trailing () zero-fills the new buffer.
        m_Picture.reset(new uint32_t[size_t(colour.width) * size_t(colour.height)]());
        m_PictureWidth = colour.width;
        m_PictureHeight = colour.height;
    }
    if (colour.width != m_PictureWidth || colour.height != m_PictureHeight) return false;
    platform::ConvertYuvToBgra(colour, 0, 0, colour.width, colour.height, m_Picture.get(), colour.width,
                               &alpha.y);
    return true;
}

bool CTranslucentVideo::PrepareSurface()
{
    // A failed MakeSurface leaves m_Surface null, so Draw returns early and the next draw tries
    // again.
    if (!m_Surface) MakeSurface(m_PictureWidth, m_PictureHeight);
    return m_Surface != nullptr;
}

} // namespace ko::graphics
