// One playing instance of a declared sound on one channel of the audio library; the audio manager keeps
// them by sound instance id.
#pragma once

#include "sound/BaseSound.h"

#include <cstdint>

namespace ko
{
namespace sound
{

class CSoundType;

class CSound : public CBaseSound
{
public:
    // Takes every parameter, fade and the group of the type; no channel yet.
    explicit CSound(CSoundType* type);
    ~CSound() override;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void AdjustVolume(float delta, float duration, float delay) override;
    void SetPriority(int32_t priority) override;
    void SetBalance(float balance, float duration, float delay) override;
    void SetSpeed(float speed) override;

    // Plays from the beginning with the parameters (-2 keeps each). False, and the instance finished
    // without having counted as playing, when it gets no channel or the channel does not play.
    bool Start(float balance, float volume, int32_t priority, int32_t repeatCount, float speed);
    // Pauses nest; the instance stops counting as playing at the first and counts again when the last
    // is undone, if its sound has room then (else it stops).
    void Pause();
    void Resume();
    // At once for 0 (the channel is freed and the instance finished), else when fade ms have passed.
    void Stop(float fade);
    bool IsPaused() const { return m_PauseCounter != 0; }
    // A channel that stopped playing: the next repeat, or the end.
    void CheckEnded();
    void UpdateFades();
    void ApplyAttributes();
    void FreeChannel();

    // ms.
    double GetPosition() const;
    bool SetPosition(float seconds);
    double GetLength() const;
    CSoundType* GetType() const { return m_Type; }
    uint32_t GetChannel() const { return m_Channel; }

private:
    void OnEnded();

    CSoundType* m_Type;
    uint32_t m_Channel = 0;
    int32_t m_PauseCounter = 0;
};

} // namespace sound
} // namespace ko
