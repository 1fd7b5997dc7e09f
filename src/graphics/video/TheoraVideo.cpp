/*
 * Drives one or two stream sets as a clip whose clock advances by frame deltas in Update and whose
 * decoding happens inside Draw. Loading ends in StartStreams, which starts the decoders, reads the
 * duration from the first set, consumes three header steps and decodes the first picture. Update
 * marks a frame due once the clock passes the decoded picture; Draw then converts and uploads the
 * picture decoded before and decodes forward to the clock. TearDown stops the sound and clears the
 * clip state, and Release also drops the surface.
 */
#include "graphics/video/TheoraVideo.h"

#include "core/math/Rect.h"
#include "core/time/TimeManager.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/video/MediaSounds.h"
#include "graphics/video/VideoFrameLimit.h"
#include "platform/video/TheoraStreamInfo.h"

namespace ko::graphics
{

CTheoraVideo::CTheoraVideo(int streamSets) : m_SetCount(streamSets), m_Texture(std::make_unique<CTexture>())
{
    for (int i = 0; i < m_SetCount; ++i) m_Sets[i] = std::make_unique<CVideoStreamSet>();
}

CTheoraVideo::~CTheoraVideo()
{
    Release();
}

int64_t CTheoraVideo::GetDecodedTimeMs() const
{
    return m_Loaded ? m_Sets[0]->GetDecodedTimeMs() : -1;
}

void CTheoraVideo::TearDown()
{
    // The sound is stopped before the sets are freed, and m_Sound is zeroed last so later Pause or
    // AttachSound calls do not reach the stopped instance.
    if (m_Sound) GetMediaSounds().Stop(m_Sound, 0.0f);
    for (int i = 0; i < m_SetCount; ++i) m_Sets[i]->Free();
    m_Picture.reset();
    m_PictureWidth = m_PictureHeight = 0;
    m_ClipTime = m_Duration = 0;
    m_PauseCount = 0;
    m_FrameDue = m_Ended = m_Loaded = m_Cycle = false;
    m_Sound = 0;
}

void CTheoraVideo::Release()
{
    TearDown();
    // The texture lets go of the surface before the manager's sweep of unreferenced surfaces runs.
    if (m_Surface)
    {
        *m_Texture = CTexture();
        m_Surface = nullptr;
        core::CTextureManager::Instance().DeleteUnreferencedSurfaces();
    }
}

bool CTheoraVideo::MakeSurface(int width, int height)
{
    // The manager takes 16-bit sizes: zero, negatives and anything above 65535 fail rather than
    // wrap, so 70000 never becomes 4464.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    CSurface* surface = core::CTextureManager::Instance().CreateSurface(uint16_t(width), uint16_t(height));
    if (!surface) return false;
    *m_Texture = CTexture(surface);
    m_Surface = surface;
    return true;
}

void CTheoraVideo::EndOfData()
{
    TearDown();
    m_Ended = true;
}

CTheoraVideo::StepResult CTheoraVideo::DecodeStep()
{
    // Only the first set decides here; the translucent clip overrides this to step both.
    switch (m_Sets[0]->DecodeStep())
    {
    case CVideoStreamSet::Step::Ended:
        EndOfData();
        return StepResult::Ended;
    case CVideoStreamSet::Step::Refused:
        return StepResult::Refused;
    default:
        return StepResult::Decoded;
    }
}

void CTheoraVideo::DecodeUntil(int64_t ms)
{
    // A step may end the clip and free its decoders: the loop looks at that before anything else.
    while (m_Loaded && !m_Ended && GetDecodedTimeMs() < ms)
        if (DecodeStep() == StepResult::Ended) break;
}

bool CTheoraVideo::AttachSound(const char* soundId)
{
    if (!m_Loaded || !soundId) return false;
    // The instance started before would play on unreachable.
    if (m_Sound) GetMediaSounds().Stop(m_Sound, 0.0f);
    m_Sound = GetMediaSounds().Play(soundId, SoundRepeatCount());
    return m_Sound != 0;
}

void CTheoraVideo::Update()
{
    if (!m_Loaded || m_PauseCount != 0) return;
    const int32_t delta = core::CTimeManager::Instance().GetFrameDelta();
    // A zero or negative delta is skipped, so the clock never runs backwards.
    if (delta > 0) m_ClipTime = platform::AddSaturating(m_ClipTime, uint32_t(delta));
    // With the clock at 120 ms and the last picture decoded at 100 ms, the next Draw must bring a
    // new frame.
    if (!m_Ended && int64_t(m_ClipTime) > GetDecodedTimeMs()) m_FrameDue = true;
}

void CTheoraVideo::Draw(CRenderer& renderer, float x, float y, float width, float height)
{
    if (!m_Loaded || !PrepareSurface()) return;
    if (m_FrameDue && m_Picture)
    {
        // The picture decoded before is converted and uploaded first, then decoding catches up to
        // the clock for the next due frame; a size that no longer matches the surface skips the
        // upload.
        Convert();
        if (m_PictureWidth == m_Surface->GetWidth() && m_PictureHeight == m_Surface->GetHeight())
            m_Surface->UploadPixels(m_Picture.get());
        DecodeUntil(m_ClipTime);
        m_FrameDue = false;
        // Only a clip whose EndOfData kept it loaded gets here with m_Ended set; with cycling on
        // it seeks back to 0.
        if (m_Loaded && m_Cycle && m_Ended) MoveToTime(0);
    }
    if (width < 0) width = m_Surface->GetWidth();
    if (height < 0) height = m_Surface->GetHeight();
    renderer.RenderTexture(m_Texture.get(), misc::FloatRect(x, y, width, height), 0, Color());
}

unsigned CTheoraVideo::GetWidth() const
{
    return m_Surface ? m_Surface->GetWidth() : 0;
}

unsigned CTheoraVideo::GetHeight() const
{
    return m_Surface ? m_Surface->GetHeight() : 0;
}

void CTheoraVideo::Pause()
{
    // Pauses nest: only the first Pause and the matching last Resume reach the sound, so two
    // Pauses need two Resumes before Update moves the clock again.
    if (++m_PauseCount == 1 && m_Sound) GetMediaSounds().Pause(m_Sound, true);
}

void CTheoraVideo::Resume()
{
    if (--m_PauseCount == 0 && m_Sound) GetMediaSounds().Pause(m_Sound, false);
}

void CTheoraVideo::MoveToTime(unsigned ms)
{
    // A target equal to the clock does nothing, so seeking to 0 at the start decodes nothing.
    if (!m_Loaded || ms > m_Duration || ms == m_ClipTime) return;
    if (m_Sound) GetMediaSounds().SetPosition(m_Sound, float(ms) / 1000.0f);
    if (ms < m_ClipTime)
    {
        // Backwards: from the start of every file, past the three header packets.
        for (int i = 0; i < m_SetCount; ++i)
        {
            m_Sets[i]->Rewind();
            // The three header steps return each set to where StartStreams stood before its first
            // picture; DecodeUntil then decodes forward to the target.
            for (int h = 0; h < 3; ++h) m_Sets[i]->DecodeStep();
        }
        m_Ended = false;
    }
    m_ClipTime = ms;
    DecodeUntil(ms);
    // DecodeUntil may run into the end and, on the opaque clip, tear it down, which clears
    // m_Loaded.
    if (!m_Loaded) return;
    m_FrameDue = true;
    // A cycling clip that ran into the end of its data restarts at its next draw.
    m_Ended = false;
}

bool CTheoraVideo::StartStreams()
{
    const VideoFrameLimit limit = GetVideoFrameLimit();
    for (int i = 0; i < m_SetCount; ++i)
        if (!m_Sets[i]->StartDecoder(limit.width, limit.height)) return false;
    m_Duration = m_Sets[0]->ComputeDurationMs();
    m_ClipTime = 0;
    // These first three steps consume the header packets; their results are not looked at.
    for (int h = 0; h < 3; ++h) m_Sets[0]->DecodeStep();
    // The first picture: a file whose data ends here has nothing to show.
    m_Loaded = true;
    // m_Loaded is raised before the step so that an EndOfData inside it can clear it again.
    if (DecodeStep() == StepResult::Ended || !m_Loaded) return false;
    return true;
}

} // namespace ko::graphics
