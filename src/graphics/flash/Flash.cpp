/*
 * Each CFlash adds itself to a shared list when built and leaves it when destroyed. The first
 * movie opens the platform Flash library, and the destructor closes it once the list is empty.
 * Without a control, every call either does nothing or returns a fixed default. Loading resolves
 * the path, stops current playback, hands the movie to the control, starts playing and makes the
 * texture that GetTexture has the control paint into. Play, Stop, Pause and Resume move m_State
 * between stopped, playing and paused and keep the declared sound in step.
 */
#include "graphics/flash/Flash.h"

#include "core/log/Log.h"
#include "core/text/NumberText.h"
#include "core/text/String.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/video/MediaSounds.h"
#include "platform/flash/FlashProvider.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

namespace ko::graphics
{

namespace
{

// A function-local static, so the list exists on first use, before any movie registers, whatever
// order other statics start in.
std::vector<CFlash*>& Movies()
{
    static std::vector<CFlash*> movies;
    return movies;
}

// True from a successful Open until the Close after the last movie goes; a failed Open is tried
// again by the next construction.
bool g_LibraryOpen = false;
// Keeps the missing-control warning to one log line until ResetWarningForTests clears it.
bool g_Warned = false;

// A decimal number at the start of the text (blanks and a sign first), held to 32 bits; 0 without digits.
int32_t ParseCount(const std::u16string& text)
{
    return core::ReadLeadingInt32(ko::WideToAnsi(text));
}

// Digits and '-' are ASCII, so widening each char gives the same text in UTF-16.
std::u16string Decimal(int32_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Only a leading slash or backslash counts as absolute, so a drive-letter path such as "C:\x" is
// joined to the current folder.
bool IsRelative(const std::u16string& path)
{
    return path.empty() || (path[0] != u'/' && path[0] != u'\\');
}

// Empty when the folder cannot be read, which turns "a.swf" into "/a.swf" in LoadMovie.
std::u16string CurrentFolder()
{
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    return error ? std::u16string() : Utf8ToWide(folder);
}

} // namespace

CFlash::CFlash(const std::u16string& path, unsigned width, unsigned height, const StringA88& sound)
{
    // Registered before any early return, so the destructor's unconditional removal also matches a
    // movie without a control.
    Movies().push_back(this);
    platform::IFlashProvider& provider = platform::GetFlashProvider();
    if (!g_LibraryOpen) g_LibraryOpen = provider.Open();
    // The registered control stands in only when the library is missing, not when it gives no control.
    m_Control = g_LibraryOpen ? provider.CreateControl() : provider.CreateRegisteredControl();
    if (!m_Control)
    {
        const char* warning = provider.GetMissingControlWarning();
        if (warning && !g_Warned)
        {
            CLog::Instance().Print("platform", LogWarning, "%s", warning);
            g_Warned = true;
        }
        return;
    }
    m_Control->PutWMode(u"Transparent");
    m_Control->PutScaleMode(2);
    LoadMovie(path, width, height, sound);
}

CFlash::~CFlash()
{
    // Texture and control are released while the library is still open, before a possible Close
    // below.
    m_Texture.reset();
    m_Control.reset();
    auto& movies = Movies();
    movies.erase(std::remove(movies.begin(), movies.end(), this), movies.end());
    if (movies.empty() && g_LibraryOpen)
    {
        platform::GetFlashProvider().Close();
        g_LibraryOpen = false;
    }
}

bool CFlash::LoadMovie(const std::u16string& path, unsigned width, unsigned height, const StringA88& sound)
{
    if (!m_Control || path.empty()) return false;
    std::u16string full = path;
    // For example, "intro.swf" run from "/game" becomes "/game/intro.swf".
    if (IsRelative(path)) full = CurrentFolder() + u"/" + path;
    // Stopped first, so a movie the control refuses leaves the old one stopped, with its size and
    // texture unchanged.
    Stop();
    if (!m_Control->PutMovie(full)) return false;
    // Sizes past INT_MAX are held at 0x7FFFFFFF so the int conversion cannot wrap.
    m_Size = misc::IntVector(int(std::min<unsigned>(width, 0x7FFFFFFF)),
                             int(std::min<unsigned>(height, 0x7FFFFFFF)));
    m_SoundId = sound;
    Play();
    m_Texture.reset();
    // A surface side must fit 16 bits, so 0 or more than 65535 leaves no texture and GetTexture
    // returns null. The control still gets the held size.
    if (width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF)
        if (CSurface* surface =
                core::CTextureManager::Instance().CreateSurface(uint16_t(width), uint16_t(height)))
            m_Texture = std::make_unique<CTexture>(surface);
    m_Control->SetObjectRects(m_Size.x, m_Size.y);
    return true;
}

void CFlash::ApplyVolume()
{
    // Mute sends 0 but keeps m_Volume, so unmuting restores the earlier level.
    GetMediaSounds().SetVolume(m_SoundInstance, m_Mute ? 0.0f : m_Volume, 0.0f, 0.0f);
}

void CFlash::Play()
{
    // Only a stopped movie starts here; a paused one restarts through Resume. Clearing the count
    // lets an unmatched earlier Pause not hold the new playback.
    if (m_State != StateStopped || !m_Control) return;
    m_PauseCount = 0;
    m_Control->Play();
    IMediaSounds& sounds = GetMediaSounds();
    m_SoundInstance = sounds.Play(m_SoundId.c_str(), -2);
    // The level read back from the new instance is what ApplyVolume restores after unmuting.
    m_Volume = sounds.GetVolume(m_SoundInstance);
    ApplyVolume();
    m_State = StatePlaying;
}

void CFlash::Stop()
{
    if (!m_Control || m_State == StateStopped) return;
    // Rewinding to frame 0 makes the next Play start from the beginning.
    m_Control->GotoFrame(0);
    m_Control->StopPlay();
    GetMediaSounds().Stop(m_SoundInstance, 0.0f);
    m_State = StateStopped;
}

void CFlash::SetVariable(const std::u16string& name, const std::u16string& value)
{
    if (m_Control) m_Control->SetVariable(name, value);
}

std::u16string CFlash::GetVariable(const std::u16string& name)
{
    std::u16string value;
    // A missing control and a failed read both give an empty string, the same as an empty value.
    if (!m_Control || !m_Control->GetVariable(name, value)) return std::u16string();
    return value;
}

CTexture* CFlash::GetTexture(bool redraw)
{
    if (!m_Texture) return nullptr;
    CSurface* surface = m_Texture->GetSurface();
    if (redraw && m_Control && surface)
    {
        // The control paints over last frame's pixels: a transparent movie leaves them where it is clear.
        platform::CDirect3DTexture9* texture = surface->GetD3DTexture();
        platform::LockedRect locked;
        if (texture && texture->LockRect(0, &locked, nullptr, 0) == platform::D3D_OK)
        {
            m_Control->Draw(static_cast<uint32_t*>(locked.pBits), surface->GetWidth(), surface->GetHeight(),
                            locked.Pitch);
            texture->UnlockRect(0);
        }
    }
    return m_Texture.get();
}

void CFlash::Update()
{
    // When the control ends playback itself, Stop also stops the sound and returns to stopped, so
    // Play can start again.
    if (m_State == StatePlaying && m_Control && !m_Control->IsPlaying()) Stop();
}

void CFlash::Pause()
{
    if (!m_Control) return;
    // Counted even when not playing, so every Pause needs its own Resume.
    ++m_PauseCount;
    if (m_State != StatePlaying) return;
    m_Control->StopPlay();
    GetMediaSounds().Pause(m_SoundInstance, true);
    m_State = StatePaused;
}

void CFlash::Resume()
{
    if (!m_Control) return;
    --m_PauseCount;
    // Nested pauses: a count of 2 drops to 1 and stays paused. An extra Resume is held at 0 rather
    // than going negative.
    if (m_PauseCount >= 1) return;
    m_PauseCount = 0;
    // A movie that was stopped, not paused, stays stopped.
    if (m_State != StatePaused) return;
    m_Control->Play();
    GetMediaSounds().Pause(m_SoundInstance, false);
    m_State = StatePlaying;
}

void CFlash::SetMute(bool mute)
{
    m_Mute = mute;
    ApplyVolume();
}

int CFlash::GetTotalFrames()
{
    return m_Control ? m_Control->GetTotalFrames() : -1;
}

int CFlash::GetCurrentFrame()
{
    return m_Control ? m_Control->CurrentFrame() : -1;
}

void CFlash::SetQuality(int index)
{
    static const char16_t* const kQualities[] = {u"Low", u"Medium", u"High"};
    if (!m_Control || index < 0 || index > 2) return;
    m_Control->PutQuality2(kQualities[index]);
}

void CFlash::PauseAll(bool pause)
{
    // A copy: a movie's own calls cannot change whom the pass reaches.
    const std::vector<CFlash*> movies = Movies();
    for (CFlash* movie : movies)
    {
        if (pause)
            movie->Pause();
        else
            movie->Resume();
        // Widened to 64 bits so adding or subtracting 1 at the int32 limits cannot overflow, and
        // the clamp keeps the result in range. A missing or non-numeric value reads as 0, so the
        // first pause writes "1".
        const int64_t count = int64_t(ParseCount(movie->GetVariable(u"pause_count"))) + (pause ? 1 : -1);
        movie->SetVariable(u"pause_count",
                           Decimal(int32_t(std::clamp<int64_t>(count, std::numeric_limits<int32_t>::min(),
                                                               std::numeric_limits<int32_t>::max()))));
    }
}

float CFlash::GetFlashVersion()
{
    return platform::GetFlashProvider().GetFlashVersion();
}

std::size_t CFlash::GetMovieCount()
{
    return Movies().size();
}

void CFlash::ResetWarningForTests()
{
    g_Warned = false;
}

} // namespace ko::graphics
