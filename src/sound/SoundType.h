// A declared sound: its default parameters, the decoded sample (or, for a sound that plays one instance
// at a time, the file bytes its streams play from) and its concurrency limits. The audio manager keeps
// one per sound id.
#pragma once

#include "core/time/TimerWrapper.h"
#include "sound/BaseSound.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace ko
{
namespace sound
{

class CSoundType : public CBaseSound
{
public:
    CSoundType();
    // Copies every field and clones the timers; the audio library's handle is shared, not copied.
    CSoundType(const CSoundType& other);
    CSoundType& operator=(const CSoundType& other);
    ~CSoundType() override;

    // Max concurrent 1 reads the file once and plays it from memory streams; otherwise the file decodes
    // into a sample now, or at the first start when loading on demand.
    bool Load(const std::string& path, int32_t maxConcurrent, bool onDemand);
    // A new channel to play on, or 0: a playback of the sample, or a stream of its own over the file's
    // bytes for a one-at-a-time sound.
    uint32_t GetChannel();
    bool IsStreamType() const { return m_MaxConcurrent == 1; }
    void Unload();
    void UnloadIfOnDemand();
    bool IsOnDemand() const { return !m_DeferredPath.empty(); }
    bool IsLoaded() const { return m_Handle != 0; }
    uint32_t GetHandle() const { return m_Handle; }

    // Room under the limit of playing instances, and the delay passed since the last start.
    bool CanPlay() const;
    // Room under the limit of playing instances only (what a resumed instance needs).
    bool HasRoom() const;
    void OnStarted();
    // A paused instance playing again: counted, without moving the last start.
    void OnResumed();
    void OnStopped();

    double GetLength() const { return m_Length; }
    int32_t GetMaxConcurrent() const { return m_MaxConcurrent; }
    int32_t GetPlaying() const { return m_Playing; }
    void SetDelay(float delay)
    {
        if (std::isfinite(delay)) m_Delay = delay;
    }
    float GetDelay() const { return m_Delay; }
    float GetBaseFrequency() const { return m_BaseFrequency; }

private:
    bool LoadSample(const std::string& path);
    int32_t TimerTime() const;
    // A timer in the audio manager's group, for the delay between starts.
    static core::CTimer* NewTimer();

    uint32_t m_Handle = 0;
    std::string m_DeferredPath;
    std::string m_StreamPath; // one-at-a-time sounds: the file in the stream file cache
    double m_Length = -1;
    int32_t m_Playing = 0;
    int32_t m_MaxConcurrent = -1;
    float m_LastStart = 0;
    float m_Delay = -1;
    core::CTimerWrapper m_Timer;
};

} // namespace sound
} // namespace ko
