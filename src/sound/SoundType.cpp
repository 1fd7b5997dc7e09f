/*
 * A declared sound plays either from a memory stream over cached file bytes, when at most one may
 * play at a time, or from a sample. The sample is loaded at once or on its first channel request.
 * GetChannel hands out one channel per start. The type counts its playing instances through
 * OnStarted, OnResumed and OnStopped, and stamps each start on a timer in the audio manager's
 * group. HasRoom and CanPlay check these counts and stamps.
 */
#include "sound/SoundType.h"

#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/text/String.h"
#include "core/time/TimeManager.h"
#include "platform/audio/Audio.h"
#include "sound/AudioManager.h"
#include "sound/SoundLibrary.h"

namespace ko
{
namespace sound
{

namespace audio = platform::audio;

namespace
{

void LogCannotCreate(const std::string& path, int error)
{
    CLog::Instance().PrintW("sound", LogError, u"Cannot create sound from file \"%ls\", error=%d",
                            Utf8ToWide(path).c_str(), error);
}

// Length in ms from the library's byte length of a channel or sample's data.
double LengthMs(uint32_t handle, uint64_t bytes)
{
    return audio::ChannelBytes2Seconds(handle, bytes) * 1000.0;
}

} // namespace

CSoundType::CSoundType() : m_Timer(NewTimer()) {}

core::CTimer* CSoundType::NewTimer()
{
    return core::CTimeManager::Instance().AttachTimer(core::CAudioManager::Instance().GetTimer());
}

CSoundType::CSoundType(const CSoundType& other)
    : CBaseSound(other), m_Handle(other.m_Handle), m_DeferredPath(other.m_DeferredPath),
      m_StreamPath(other.m_StreamPath), m_Length(other.m_Length), m_Playing(other.m_Playing),
      m_MaxConcurrent(other.m_MaxConcurrent), m_LastStart(other.m_LastStart), m_Delay(other.m_Delay),
      m_Timer(other.m_Timer)
{
}

CSoundType& CSoundType::operator=(const CSoundType& other)
{
    if (this == &other) return *this;
    CBaseSound::operator=(other);
    m_Handle = other.m_Handle;
    m_DeferredPath = other.m_DeferredPath;
    m_StreamPath = other.m_StreamPath;
    m_Length = other.m_Length;
    m_Playing = other.m_Playing;
    m_MaxConcurrent = other.m_MaxConcurrent;
    m_LastStart = other.m_LastStart;
    m_Delay = other.m_Delay;
    core::CopyTimerHandle(m_Timer, other.m_Timer);
    return *this;
}

// The handle is not freed here: copies share it, and the audio manager frees it when it drops the type.
CSoundType::~CSoundType() = default;

bool CSoundType::Load(const std::string& path, int32_t maxConcurrent, bool onDemand)
{
    // A type that is already loaded is not loaded again.
    if (m_Handle) return false;
    m_MaxConcurrent = maxConcurrent;
    // For one at a time, the type's own stream supplies the rate and length, and each start opens
    // another stream over the same cached bytes.
    if (maxConcurrent == 1)
    {
        // Read once, even when loading on demand: every start plays from these bytes.
        uint32_t size = 0;
        const void* bytes = GetStreamFileBytes(path, size);
        if (!bytes) return false;
        m_Handle = audio::StreamCreateFile(true, bytes, 0, size, 0);
        if (!m_Handle)
        {
            LogCannotCreate(path, audio::ErrorGetCode());
            return false;
        }
        m_StreamPath = path;
        audio::ChannelInfo info;
        const bool ok = audio::ChannelGetInfo(m_Handle, &info);
        if (ok) m_BaseFrequency = float(info.freq);
        m_Length = LengthMs(m_Handle, audio::ChannelGetLength(m_Handle, audio::POS_BYTE));
        return ok;
    }
    // The file must exist even on demand, so a wrong path fails at load time.
    if (!core::CGamePack::Instance().IsFileExist(path)) return false;
    if (onDemand)
    {
        m_DeferredPath = path;
        return true;
    }
    return LoadSample(path);
}

bool CSoundType::LoadSample(const std::string& path)
{
    if (m_Handle) return false;
    const core::CGamePack& pack = core::CGamePack::Instance();
    uint32_t size = 0;
    const void* bytes = pack.LoadFile(path, &size);
    if (!bytes) return false;
    m_Handle = audio::SampleLoad(true, bytes, 0, size, audio::kMaxPlaybacks, 0);
    // The error code is taken right after the load, before the bytes are freed.
    const int error = audio::ErrorGetCode();
    pack.FreeFile(bytes); // the library keeps its own decoded copy
    if (!m_Handle)
    {
        LogCannotCreate(path, error);
        return false;
    }
    audio::SampleInfo info;
    audio::SampleGetInfo(m_Handle, &info);
    m_BaseFrequency = float(info.freq);
    // The length comes from the decoded byte count: 176400 bytes in 2 channels at 44100 Hz gives
    // 176400 / 4 / 44100 * 1000 = 1000 ms.
    m_Length = double(info.length) / (2.0 * info.chans) / info.freq * 1000.0;
    return true;
}

uint32_t CSoundType::GetChannel()
{
    // An on-demand sample is loaded here on first use, and again after UnloadIfOnDemand.
    if (!m_Handle && !m_DeferredPath.empty()) LoadSample(m_DeferredPath);
    if (!m_Handle) return 0;
    if (IsStreamType())
    {
        uint32_t size = 0;
        const void* bytes = GetStreamFileBytes(m_StreamPath, size);
        // Each start gets a new stream over the cached bytes, or 0 when they cannot be read.
        return bytes ? audio::StreamCreateFile(true, bytes, 0, size, 0) : 0;
    }
    return audio::SampleGetChannel(m_Handle, false);
}

void CSoundType::Unload()
{
    if (!m_Handle) return;
    if (IsStreamType())
        audio::StreamFree(m_Handle);
    else
        audio::SampleFree(m_Handle);
    m_Handle = 0;
}

void CSoundType::UnloadIfOnDemand()
{
    // This applies only to on-demand types, whose kept path lets GetChannel load them again.
    if (!m_DeferredPath.empty()) Unload();
}

// Only through the checked handle: the timer goes when a script removes the manager's group.
int32_t CSoundType::TimerTime() const
{
    const core::CTimer* timer = m_Timer.GetIfOwn();
    return timer ? timer->GetTime() : 0;
}

bool CSoundType::HasRoom() const
{
    // A negative maximum means no limit; with 2 allowed and 2 playing there is no room.
    return m_MaxConcurrent < 0 || m_Playing < m_MaxConcurrent;
}

// A negative delay means no delay: with the last start at 1000 and a delay of 250, the sound may
// play again from timer time 1250.
bool CSoundType::CanPlay() const
{
    // The start a delay counts from was on a timer that is gone: nothing holds the sound back.
    return HasRoom() && (m_Delay < 0 || !m_Timer.GetIfOwn() || float(TimerTime()) >= m_LastStart + m_Delay);
}

void CSoundType::OnStarted()
{
    ++m_Playing;
    // The timer is renewed when the manager's group was removed, so later delays count again.
    if (!m_Timer.GetIfOwn()) m_Timer.Reset(NewTimer());
    m_LastStart = float(TimerTime());
}

void CSoundType::OnResumed()
{
    ++m_Playing;
}

void CSoundType::OnStopped()
{
    // The count never goes below 0, so an extra stop does not unbalance it.
    if (m_Playing > 0) --m_Playing;
}

} // namespace sound
} // namespace ko
