/*
 * Plays clips of the video-playback kit. Loading opens a memory-mapped file, caps frames at the
 * device's texture limits and makes a surface of the picture size. Update advances the clips by
 * the player's own timer and writes the due frame into the surface, merging alpha from a second
 * clip or from the frame's lower half. Draw hands the surface's texture to the renderer. The kit's
 * manager is made on first need, and the active player and the volume are file-wide values.
 */
#include "graphics/video/VideoPlayer.h"

#include "core/log/Log.h"
#include "core/math/Rect.h"
#include "core/time/TimeManager.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/video/BassInterface.h"
#include "graphics/video/MemMapDataSource.h"
#include "graphics/video/VideoFrameLimit.h"
#include "platform/video/TheoraVideoManager.h"

#include <memory>
#include <vector>

namespace ko::graphics
{

namespace
{

// Set by each constructor and cleared by any destructor; the pause and resume functions act only
// through it.
CVideoPlayer* g_ActivePlayer = nullptr;
float g_VideoVolume = 0.0f;

// Creates the kit's manager on the first call, so the sound factory and log hook are installed
// once, before any clip is made.
platform::TheoraVideoManager& Manager()
{
    platform::TheoraVideoManager* manager = platform::TheoraVideoManager::GetInstance();
    if (!manager)
    {
        manager = &platform::TheoraVideoManager::Create();
        manager->SetAudioInterfaceFactory(std::make_unique<CBassInterfaceFactory>());
        // The kit would print on the standard output at every clip; the game's log is the place.
        manager->SetLogFunction([](const std::string& line)
                                { CLog::Instance().Print("video", LogInfo, "%s", line.c_str()); });
    }
    return *manager;
}

// Null for a null path or a file that cannot be opened; the source is moved into the manager's
// clip.
platform::TheoraVideoClip* OpenClip(const char* path)
{
    if (!path) return nullptr;
    auto source = std::make_unique<CMemMapDataSource>();
    if (!source->Open(path)) return nullptr;
    platform::TheoraVideoManager& manager = Manager();
    // Read on every open, so a device made since the last clip replaces the 4096 fallback.
    const VideoFrameLimit limit = GetVideoFrameLimit();
    manager.SetMaxFrameSize(limit.width, limit.height);
    return manager.CreateVideoClip(std::move(source));
}

} // namespace

CVideoPlayer::CVideoPlayer(core::CGroupTimer* group)
{
    m_Timer.Reset(core::CTimeManager::Instance().AttachTimer(group));
    Manager();
    g_ActivePlayer = this;
}

CVideoPlayer::~CVideoPlayer()
{
    g_ActivePlayer = nullptr;
    Release();
}

CVideoPlayer* CVideoPlayer::GetActivePlayer()
{
    return g_ActivePlayer;
}

// Clips are destroyed only while the manager exists, but the pointers are cleared either way, so
// Release can be called repeatedly and before any load.
void CVideoPlayer::Release()
{
    if (platform::TheoraVideoManager* manager = platform::TheoraVideoManager::GetInstance())
    {
        if (m_Clip) manager->DestroyVideoClip(m_Clip);
        if (m_AlphaClip) manager->DestroyVideoClip(m_AlphaClip);
    }
    m_Clip = nullptr;
    m_AlphaClip = nullptr;
    if (m_Surface)
    {
        // The CPU buffer and the texture go before the player's own reference, taken by AddRef in
        // MakeSurface, is released.
        m_Surface->DropBuffer();
        m_Texture = CTexture();
        m_Surface->Release();
        m_Surface = nullptr;
    }
    m_LowerHalfAlpha = false;
}

bool CVideoPlayer::MakeSurface(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    CSurface* surface = core::CTextureManager::Instance().CreateSurface(uint16_t(width), uint16_t(height));
    if (!surface) return false;
    // The surface starts transparent black until the first frame arrives.
    const std::vector<uint32_t> clear(size_t(width) * size_t(height), 0u);
    surface->UploadPixels(clear.data());
    m_Texture = CTexture(surface);
    surface->AddRef();
    m_Surface = surface;
    return true;
}

// Any earlier clip and surface are released first; a surface failure releases the new clip too,
// which leaves the player empty.
bool CVideoPlayer::LoadFromFile(const char* path)
{
    Release();
    m_Clip = OpenClip(path);
    if (!m_Clip) return false;
    if (!MakeSurface(m_Clip->GetWidth(), m_Clip->GetHeight()))
    {
        Release();
        return false;
    }
    return true;
}

// The colour file is loaded as a plain clip first, so a failed or mismatched alpha file releases
// both and returns false.
bool CVideoPlayer::LoadFromFile(const char* colourPath, const char* alphaPath)
{
    if (!LoadFromFile(colourPath)) return false;
    m_AlphaClip = OpenClip(alphaPath);
    // The alpha file's frames are read pixel for pixel beside the colour frames: they must match.
    if (!m_AlphaClip || m_AlphaClip->GetWidth() != m_Clip->GetWidth() ||
        m_AlphaClip->GetHeight() != m_Clip->GetHeight())
    {
        Release();
        return false;
    }
    return true;
}

bool CVideoPlayer::LoadFromFileAlpha(const char* path)
{
    Release();
    m_Clip = OpenClip(path);
    if (!m_Clip) return false;
    // The surface is the upper half only: a 480-high frame gives a 240-high surface, and the lower
    // 240 rows are alpha.
    if (!MakeSurface(m_Clip->GetWidth(), m_Clip->GetHeight() / 2))
    {
        Release();
        return false;
    }
    m_LowerHalfAlpha = true;
    return true;
}

void CVideoPlayer::Update()
{
    // Each player advances its own clips, so two players do not speed each other up.
    const core::CTimer* timer = GetTimer();
    // The timer's frame delta in milliseconds becomes seconds; without a timer the step is 0 and
    // the clips stand still.
    const float step = timer ? float(timer->GetFrameDelta()) / 1000.0f : 0.0f;
    if (m_Clip) m_Clip->Update(step);
    if (m_AlphaClip) m_AlphaClip->Update(step);
    if (!m_Surface || !m_Clip) return;
    platform::TheoraVideoFrame* frame = m_Clip->GetNextFrame();
    if (!frame) return;
    const uint32_t* colour = frame->GetBuffer();
    if (m_AlphaClip)
    {
        if (platform::TheoraVideoFrame* alphaFrame = m_AlphaClip->GetNextFrame())
        {
            if (!m_Surface->GetBuffer()) m_Surface->CreateBuffer();
            uint32_t* out = m_Surface->GetBuffer();
            const uint32_t* alpha = alphaFrame->GetBuffer();
            const size_t count = size_t(frame->GetWidth()) * size_t(frame->GetHeight());
            // Colour keeps its low 24 bits, and bits 16-23 of the alpha pixel (its red byte) move
            // to the top byte.
            for (size_t i = 0; i < count; ++i)
                out[i] = (colour[i] & 0x00FFFFFFu) | ((alpha[i] << 8) & 0xFF000000u);
            m_Surface->CommitBits();
            m_AlphaClip->PopFrame();
        }
    }
    else if (m_LowerHalfAlpha)
    {
        if (!m_Surface->GetBuffer()) m_Surface->CreateBuffer();
        uint32_t* out = m_Surface->GetBuffer();
        // The surface's rows take their alpha from the red byte of the same column in the lower half,
        // which for an odd height starts one row below the middle.
        const int width = m_Surface->GetWidth(), rows = m_Surface->GetHeight();
        // For a 5-high frame the surface has 5/2 = 2 rows and lower is 5 - 2 = 3, so rows 0 and 1
        // take their alpha from rows 3 and 4; a 4-high frame pairs rows 0 and 1 with rows 2 and 3.
        const int lower = frame->GetHeight() - frame->GetHeight() / 2;
        for (int r = 0; r < rows; ++r)
        {
            const uint32_t* top = colour + size_t(r) * size_t(width);
            const uint32_t* bottom = colour + size_t(r + lower) * size_t(width);
            uint32_t* row = out + size_t(r) * size_t(width);
            for (int c = 0; c < width; ++c)
                row[c] = (top[c] & 0x00FFFFFFu) | ((bottom[c] << 8) & 0xFF000000u);
        }
        m_Surface->CommitBits();
    }
    else
        m_Surface->UploadPixels(colour);
    // Popped last, because the buffers read above belong to this frame.
    m_Clip->PopFrame();
}

void CVideoPlayer::Draw(CRenderer& renderer, float x, float y, float width, float height) const
{
    if (!m_Surface || !m_Clip) return;
    renderer.RenderTexture(&m_Texture, misc::FloatRect(x, y, width, height), 0, Color());
}

void CVideoPlayer::Draw(CRenderer& renderer, float x, float y) const
{
    if (!m_Clip) return;
    Draw(renderer, x, y, float(GetWidth()), float(GetHeight()));
}

int CVideoPlayer::GetWidth() const
{
    return m_Clip ? m_Clip->GetWidth() : 0;
}

int CVideoPlayer::GetHeight() const
{
    if (!m_Clip) return 0;
    return m_LowerHalfAlpha ? m_Clip->GetHeight() / 2 : m_Clip->GetHeight();
}

bool CVideoPlayer::IsTransparent(int column, int row) const
{
    // False for an opaque video, and false until a merged frame has made the surface's CPU buffer.
    if (!(m_LowerHalfAlpha || m_AlphaClip) || !m_Surface || !m_Surface->GetBuffer()) return false;
    if (column < 0 || row < 0 || column >= m_Surface->GetWidth() || row >= m_Surface->GetHeight())
        return false;
    return (m_Surface->GetBuffer()[size_t(row) * m_Surface->GetWidth() + size_t(column)] >> 24) == 0;
}

float CVideoPlayer::GetTime() const
{
    return m_Clip ? m_Clip->GetTimePosition() * 1000.0f : 0.0f;
}

float CVideoPlayer::GetDuration() const
{
    return m_Clip ? m_Clip->GetDuration() * 1000.0f : 0.0f;
}

void PauseActiveVideo()
{
    if (g_ActivePlayer && g_ActivePlayer->GetClip()) g_ActivePlayer->GetClip()->GetTimer()->Pause();
}

void ResumeActiveVideo()
{
    if (g_ActivePlayer && g_ActivePlayer->GetClip()) g_ActivePlayer->GetClip()->GetTimer()->Play();
}

void SetVideoVolume(float volume)
{
    g_VideoVolume = volume;
}

float GetVideoVolume()
{
    return g_VideoVolume;
}

} // namespace ko::graphics
