// One Flash movie hosted windowless: the control paints its current frame into a texture that the
// renderer draws like any other. A declared sound can play with the movie. The application pauses and
// resumes every movie when it loses and regains activity, and tells each through its variable
// "pause_count".
#pragma once

#include "core/app/AppServices.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "graphics/images/Texture.h"
#include "platform/flash/FlashControl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko::graphics
{

class CFlash
{
public:
    enum State
    {
        StatePaused = 0,
        StatePlaying = 1,
        StateStopped = 2
    };

    CFlash(const std::u16string& path, unsigned width, unsigned height, const StringA88& sound);
    virtual ~CFlash();
    CFlash(const CFlash&) = delete;
    CFlash& operator=(const CFlash&) = delete;

    // False without a control, for an empty path or a movie the control refuses. A relative path is
    // taken from the current folder.
    bool LoadMovie(const std::u16string& path, unsigned width, unsigned height, const StringA88& sound);
    void Play();
    void Stop();
    void SetVariable(const std::u16string& name, const std::u16string& value);
    std::u16string GetVariable(const std::u16string& name);
    misc::IntVector GetSize() const { return m_Size; }
    // The movie's texture, painted from the movie first when redraw is set; null without one.
    CTexture* GetTexture(bool redraw);
    void Update();
    // One application pause, and its undoing.
    void Pause();
    void Resume();
    void SetMute(bool mute);
    int GetTotalFrames();
    int GetCurrentFrame();
    int GetState() const { return m_State; }
    // 0 "Low", 1 "Medium", 2 "High"; other indexes are ignored.
    void SetQuality(int index);

    bool HasControl() const { return m_Control != nullptr; }
    uint32_t GetSoundInstance() const { return m_SoundInstance; }

    // Every movie, in the order they were made: Pause (or Resume), then "pause_count" up (or down) by 1.
    static void PauseAll(bool pause);
    static float GetFlashVersion();
    static std::size_t GetMovieCount();
    // Tests only: the missing-player warning may be logged again.
    static void ResetWarningForTests();

private:
    void ApplyVolume();

    std::unique_ptr<platform::IFlashControl> m_Control;
    int m_State = StateStopped;
    misc::IntVector m_Size{0, 0};
    int m_PauseCount = 0;
    std::unique_ptr<CTexture> m_Texture;
    StringA88 m_SoundId;
    uint32_t m_SoundInstance = uint32_t(-1);
    float m_Volume = 100.0f;
    bool m_Mute = false;
};

// What the application calls on deactivation and activation.
class CFlashMovies : public core::IFlashMovies
{
public:
    void PauseAll(bool pause) override { CFlash::PauseAll(pause); }
};

} // namespace ko::graphics
