// Plays an Ogg Theora file of the game pack through the video-playback kit and draws its current frame
// as a texture. Its sound goes to a push stream that is also its clock; the alpha may come from the
// lower half of each frame or from a second file. The most recently made player is the active one, which
// the application pauses while it is inactive.
#pragma once

#include "core/app/AppServices.h"
#include "core/time/TimerWrapper.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"

namespace ko::core
{
class CGroupTimer;
}

namespace ko::platform
{
class TheoraVideoClip;
}

namespace ko::graphics
{

class CRenderer;

class CVideoPlayer
{
public:
    // The timer runs in the group (the root group for null).
    explicit CVideoPlayer(core::CGroupTimer* group = nullptr);
    ~CVideoPlayer();
    CVideoPlayer(const CVideoPlayer&) = delete;
    CVideoPlayer& operator=(const CVideoPlayer&) = delete;

    void Release();
    bool LoadFromFile(const char* path);
    bool LoadFromFile(const char* colourPath, const char* alphaPath);
    // The alpha of each frame is in its lower half; the picture is the upper half.
    bool LoadFromFileAlpha(const char* path);

    // Advances this player's clips by its timer's frame delta and shows the frame that is due.
    void Update();
    void Draw(CRenderer& renderer, float x, float y, float width, float height) const;
    void Draw(CRenderer& renderer, float x, float y) const;

    int GetWidth() const;
    int GetHeight() const;
    // A translucent video whose pixel there has alpha 0.
    bool IsTransparent(int column, int row) const;
    // Milliseconds.
    float GetTime() const;
    float GetDuration() const;

    platform::TheoraVideoClip* GetClip() const { return m_Clip; }
    platform::TheoraVideoClip* GetAlphaClip() const { return m_AlphaClip; }
    CSurface* GetSurface() const { return m_Surface; }
    // Null once the timer was removed (a script may remove the player's group): never read after.
    core::CTimer* GetTimer() const { return m_Timer.GetIfOwn(); }
    // Had a timer that has been removed since.
    bool HasLostTimer() const { return m_Timer.Expired(); }
    static CVideoPlayer* GetActivePlayer();

private:
    bool MakeSurface(int width, int height);

    core::CTimerWrapper m_Timer; // removed with the player, unless it went before
    CSurface* m_Surface = nullptr;
    CTexture m_Texture;
    platform::TheoraVideoClip* m_Clip = nullptr;
    bool m_LowerHalfAlpha = false;
    platform::TheoraVideoClip* m_AlphaClip = nullptr;
};

// Pause and play the clock of the active player's clip.
void PauseActiveVideo();
void ResumeActiveVideo();
// Percent 0..100, applied to the sound of every playing video; 0 until the game sets it.
void SetVideoVolume(float volume);
float GetVideoVolume();

// What the application calls on deactivation and activation.
class CVideoPlayback : public core::IVideoPlayback
{
public:
    void PauseActiveVideo() override { graphics::PauseActiveVideo(); }
    void ResumeActiveVideo() override { graphics::ResumeActiveVideo(); }
};

} // namespace ko::graphics
