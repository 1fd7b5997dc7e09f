/*
 * An instance copies its type's parameters when it is built, but gets a channel only in Start,
 * which counts it as playing on the type through OnStarted; the stop paths uncount it through
 * OnStopped. Each frame the manager calls UpdateFades, which advances the fades and writes the
 * channel attributes. ApplyAttributes ends with CheckEnded, which either restarts a repeating
 * instance or finishes it. The channel is freed on stop and on destruction.
 */
#include "sound/Sound.h"

#include "platform/audio/Audio.h"
#include "sound/SoundType.h"

#include <cmath>

namespace ko
{
namespace sound
{

namespace audio = platform::audio;

CSound::CSound(CSoundType* type) : CBaseSound(*type), m_Type(type) {}

CSound::~CSound()
{
    FreeChannel();
}

void CSound::AdjustVolume(float delta, float duration, float delay)
{
    CBaseSound::AdjustVolume(delta, duration, delay);
    ApplyAttributes();
}

void CSound::SetPriority(int32_t priority)
{
    CBaseSound::SetPriority(priority);
    ApplyAttributes();
}

void CSound::SetBalance(float balance, float duration, float delay)
{
    CBaseSound::SetBalance(balance, duration, delay);
    ApplyAttributes();
}

void CSound::SetSpeed(float speed)
{
    CBaseSound::SetSpeed(speed);
    ApplyAttributes();
}

bool CSound::Start(float balance, float volume, int32_t priority, int32_t repeatCount, float speed)
{
    // A restart through OnEnded keeps its channel; only a first start asks the type for one.
    if (!m_Channel) m_Channel = m_Type->GetChannel();
    if (!m_Channel)
    {
        // Never counted as playing, so it must not be restarted or uncounted later.
        m_Finished = true;
        return false;
    }
    // The instance counts as paused while it is set up, and CheckEnded returns early for a paused
    // instance.
    m_PauseCounter = 1;
    // The file's own rate, so a repeat does not compound the speed.
    audio::ChannelInfo info;
    if (audio::ChannelGetInfo(m_Channel, &info)) m_BaseFrequency = float(info.freq);

    // These are the base setters, because the overrides would write the attributes after each one;
    // here they are written once below.
    CBaseSound::SetBalance(balance, 0, 0);
    SetVolumeValue(volume);
    CBaseSound::SetPriority(priority);
    CBaseSound::SetRepeatCount(repeatCount);
    CBaseSound::SetSpeed(speed);
    m_Type->OnStarted();

    audio::ChannelSetAttribute(m_Channel, audio::ATTRIB_FREQ, m_Speed * m_BaseFrequency);
    audio::ChannelSetAttribute(m_Channel, audio::ATTRIB_VOL, float(GetEffectiveVolume()) / 100.0f);
    audio::ChannelSetAttribute(m_Channel, audio::ATTRIB_PAN, m_Balance);
    // Looping follows this start's repeat count, also on a channel that looped before.
    audio::ChannelFlags(m_Channel, m_RepeatCount == -1 ? audio::SAMPLE_LOOP : 0, audio::SAMPLE_LOOP);
    // This undoes the count taken by OnStarted, so a failed start leaves the type's playing count
    // as it was.
    if (!audio::ChannelPlay(m_Channel, true))
    {
        m_Type->OnStopped();
        FreeChannel();
        m_PauseCounter = 0;
        m_Finished = true;
        return false;
    }
    m_PauseCounter = 0;
    return true;
}

void CSound::ApplyAttributes()
{
    audio::ChannelSetAttribute(m_Channel, audio::ATTRIB_FREQ, m_Speed * m_BaseFrequency);
    audio::ChannelSetAttribute(m_Channel, audio::ATTRIB_VOL, float(GetEffectiveVolume()) / 100.0f);
    audio::ChannelSetAttribute(m_Channel, audio::ATTRIB_PAN, m_Balance);
    CheckEnded();
}

void CSound::Pause()
{
    if (!m_Channel) return;
    for (SoundFade& fade : m_VolumeFades) fade.Pause(true);
    m_BalanceFade.Pause(true);
    // Only the first of nested pauses uncounts the instance and pauses the channel.
    if (++m_PauseCounter == 1)
    {
        m_Type->OnStopped();
        audio::ChannelPause(m_Channel);
    }
}

void CSound::Resume()
{
    if (!m_Channel || m_PauseCounter == 0) return;
    // Only the count is checked: a resumed sound is not a new start, so its delay does not apply.
    if (m_PauseCounter == 1 && !m_Type->HasRoom())
    {
        // Stop(0) does not uncount the instance again here, because the pause counter is not 0.
        Stop(0);
        return;
    }
    for (SoundFade& fade : m_VolumeFades) fade.Pause(false);
    m_BalanceFade.Pause(false);
    if (--m_PauseCounter == 0)
    {
        m_Type->OnResumed();
        audio::ChannelPlay(m_Channel, false);
    }
}

void CSound::Stop(float fade)
{
    if (!std::isfinite(fade)) return;
    if (fade == 0)
    {
        FreeChannel();
        // Only an instance that is still counted, meaning not finished and not paused, is
        // uncounted.
        if (!m_Finished && m_PauseCounter == 0) m_Type->OnStopped();
        m_Finished = true;
        CBaseSound::SetRepeatCount(0);
        return;
    }
    // The delta is 0, so this fade only measures time; UpdateFades stops the instance once it is
    // done, and a later Stop with a fade replaces it.
    m_StopFade = SoundFade(0, fade, 0);
}

void CSound::CheckEnded()
{
    if (m_PauseCounter != 0) return;
    if (audio::ChannelIsActive(m_Channel) == audio::ACTIVE_PLAYING) return;
    OnEnded();
}

void CSound::OnEnded()
{
    if (m_Finished)
    {
        Stop(0);
        return;
    }
    // A repeat count of 3 plays three times: it drops to 2 and then 1 with a restart each time,
    // then to 0, which stops it. The count -1, which the library loops, is never counted down.
    if (m_RepeatCount != -1)
    {
        --m_RepeatCount;
        if (m_RepeatCount < 1)
        {
            Stop(0);
            return;
        }
    }
    // The instance is uncounted before Start counts it again, so the type's count stays the same
    // across a repeat.
    m_Type->OnStopped();
    Start(-2, -2, -2, -2, -2); // a failure leaves the instance finished
}

void CSound::UpdateFades()
{
    bool processed = false;
    if (!m_VolumeFades.empty())
    {
        float sum = 0;
        for (auto it = m_VolumeFades.begin(); it != m_VolumeFades.end();)
        {
            // The steps of all volume fades are summed and applied as one immediate change, and
            // fades that are done are dropped.
            sum += it->Step();
            it = it->IsDone() ? m_VolumeFades.erase(it) : std::next(it);
        }
        AdjustVolume(sum, 0, 0);
        processed = true;
    }
    if (!m_BalanceFade.IsIdle())
    {
        const float step = m_BalanceFade.Step();
        // Done is read before SetBalance, which writes the balance at once; the fade is then reset
        // to idle.
        const bool done = m_BalanceFade.IsDone();
        SetBalance(m_Balance + step, 0, 0);
        if (done) m_BalanceFade = SoundFade();
        processed = true;
    }
    bool stopped = false;
    if (!m_StopFade.IsIdle())
    {
        m_StopFade.Step();
        if (m_StopFade.IsDone())
        {
            Stop(0);
            stopped = true;
        }
    }
    // This is skipped after a stop, because that stop freed the channel.
    if (processed && !stopped) ApplyAttributes();
}

void CSound::FreeChannel()
{
    if (!m_Channel) return;
    audio::ChannelStop(m_Channel);
    // A one-at-a-time sound plays on a stream of its own.
    if (m_Type->IsStreamType()) audio::StreamFree(m_Channel);
    // The channel is zeroed so that Stop, Pause and the destructor find nothing more to free.
    m_Channel = 0;
}

double CSound::GetPosition() const
{
    if (!m_Channel) return 0;
    return audio::ChannelBytes2Seconds(m_Channel, audio::ChannelGetPosition(m_Channel, audio::POS_BYTE)) *
           1000.0;
}

bool CSound::SetPosition(float seconds)
{
    return audio::ChannelSetPosition(m_Channel, audio::ChannelSeconds2Bytes(m_Channel, seconds),
                                     audio::POS_BYTE);
}

double CSound::GetLength() const
{
    return m_Type->GetLength();
}

} // namespace sound
} // namespace ko
