// What the opaque and the translucent Theora clip share: decoding on the main thread inside Draw, a clock
// summed from the application's frame deltas, nested pauses, seeking, an attached declared sound, and
// the surface and texture the picture is drawn through.
#pragma once

#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "graphics/video/VideoStreamSet.h"

#include <cstdint>
#include <memory>

namespace ko::graphics
{

class CRenderer;

class CTheoraVideo
{
public:
    virtual ~CTheoraVideo();
    CTheoraVideo(const CTheoraVideo&) = delete;
    CTheoraVideo& operator=(const CTheoraVideo&) = delete;

    // Starts the declared sound with the clip; a sound attached before is stopped.
    bool AttachSound(const char* soundId);
    void Update();
    // A negative width or height takes the surface's.
    void Draw(CRenderer& renderer, float x, float y, float width, float height);
    void Draw(CRenderer& renderer, float x, float y) { Draw(renderer, x, y, -1.0f, -1.0f); }
    virtual unsigned GetWidth() const;
    virtual unsigned GetHeight() const;
    unsigned GetTime() const { return m_ClipTime; }
    unsigned GetDuration() const { return m_Duration; }
    void Pause();
    void Resume();
    void MoveToTime(unsigned ms);
    void Release();

    bool IsLoaded() const { return m_Loaded; }
    bool IsEnded() const { return m_Ended; }
    bool IsFrameDue() const { return m_FrameDue; }
    int GetPauseCount() const { return m_PauseCount; }
    uint32_t GetSoundInstance() const { return m_Sound; }
    CSurface* GetSurface() const { return m_Surface; }
    // The start of the picture decoded last, in ms (-1 before any).
    int64_t GetDecodedTimeMs() const;

protected:
    explicit CTheoraVideo(int streamSets);

    enum class StepResult
    {
        Decoded,
        Refused,
        Ended
    };
    // One picture from every file; at the end of the colour data the clip ends (EndOfData).
    virtual StepResult DecodeStep();
    // The current pictures into the picture buffer; false when nothing was converted.
    virtual bool Convert() = 0;
    // The surface to draw into; the translucent clip makes it on first use.
    virtual bool PrepareSurface() { return m_Surface != nullptr; }
    // The repeat count the attached sound starts with.
    virtual int32_t SoundRepeatCount() const { return -2; }
    // What happens when the colour data runs out.
    virtual void EndOfData();

    // Loading's shared tail: the decoders, the duration, the first pictures.
    bool StartStreams();
    bool MakeSurface(int width, int height);
    // Everything of a loaded clip but the surface: the sound stopped, the files given back, the state
    // zeroed.
    void TearDown();
    // Decode steps until the decoded picture reaches ms or the data ends.
    void DecodeUntil(int64_t ms);

    std::unique_ptr<CVideoStreamSet> m_Sets[2];
    int m_SetCount;
    std::unique_ptr<uint32_t[]> m_Picture;
    int m_PictureWidth = 0;
    int m_PictureHeight = 0;
    uint32_t m_ClipTime = 0;
    uint32_t m_Duration = 0;
    int m_PauseCount = 0;
    bool m_FrameDue = false;
    bool m_Ended = false;
    bool m_Loaded = false;
    bool m_Cycle = false;
    uint32_t m_Sound = 0;
    CSurface* m_Surface = nullptr;
    std::unique_ptr<CTexture> m_Texture;
};

} // namespace ko::graphics
