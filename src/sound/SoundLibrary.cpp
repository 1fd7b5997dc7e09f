/*
 * The audio library's start state is kept in a loaded flag and a session counter. Sound file bytes
 * are cached by path in a map that is allocated once and never deleted. The file also wraps the
 * library calls the video player uses. UnloadBass acts only after LoadBass, and each LoadBass
 * after an unload moves to the next session.
 */
#include "sound/SoundLibrary.h"

#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "platform/audio/Audio.h"

#include <map>

namespace ko
{
namespace sound
{

namespace audio = platform::audio;

namespace
{

bool g_Loaded = false;
uint32_t g_Session = 0;

struct CachedFile
{
    const void* bytes;
    uint32_t size;
};

std::map<std::string, CachedFile>& StreamFiles()
{
    static std::map<std::string, CachedFile>* files = new std::map<std::string, CachedFile>();
    return *files;
}

} // namespace

void LoadBass()
{
    if (g_Loaded) return;
    // The flag is set before the library is started, so later calls do not try a failed start
    // again.
    g_Loaded = true;
    // The counter skips 0 when it wraps around, because 0 means unloaded.
    if (++g_Session == 0) g_Session = 1;
    if (!audio::Init(1, 44100, 0, nullptr, nullptr))
    {
        CLog::Instance().Print("sound", LogError, "The audio library did not start, error=%d",
                               audio::ErrorGetCode());
        return;
    }
    const audio::OutputStatus status = audio::GetOutputStatus();
    if (status.fellBack)
        CLog::Instance().Print("sound", LogWarning, "No sound device (%s); sounds play without output",
                               status.reason);
    else
        CLog::Instance().Print("sound", LogInfo, "Sound output: %s", status.name);
}

void UnloadBass()
{
    if (!g_Loaded) return;
    g_Loaded = false;
    audio::Stop();
    audio::Free();
}

uint32_t GetBassSession()
{
    return g_Loaded ? g_Session : 0;
}

const void* GetStreamFileBytes(const std::string& path, uint32_t& size)
{
    auto it = StreamFiles().find(path);
    // A file that cannot be read is not cached, so the next call asks the game pack again.
    if (it == StreamFiles().end())
    {
        uint32_t n = 0;
        const void* bytes = core::CGamePack::Instance().LoadFile(path, &n);
        if (!bytes) return nullptr;
        it = StreamFiles().emplace(path, CachedFile{bytes, n}).first;
    }
    size = it->second.size;
    return it->second.bytes;
}

void ClearStreamFileCacheForTests()
{
    // This is the only place where the cached bytes go back to the game pack.
    for (auto& entry : StreamFiles()) core::CGamePack::Instance().FreeFile(entry.second.bytes);
    StreamFiles().clear();
}

uint32_t BassCreatePushStream(uint32_t frequency, uint32_t channels)
{
    return audio::StreamCreate(frequency, channels, audio::SAMPLE_FLOAT, audio::STREAMPROC_PUSH, nullptr);
}

void BassStreamPutData(uint32_t stream, const float* buffer, uint32_t lengthBytes)
{
    audio::StreamPutData(stream, buffer, lengthBytes);
}

void BassChannelPlay(uint32_t handle, bool restart)
{
    audio::ChannelPlay(handle, restart);
}

void BassChannelPause(uint32_t handle)
{
    audio::ChannelPause(handle);
}

void BassChannelSetVolume(uint32_t handle, float volume)
{
    // The 0..100 volume becomes the library's 0..1 scale: 50 sets 0.5.
    audio::ChannelSetAttribute(handle, audio::ATTRIB_VOL, volume / 100.0f);
}

void BassStreamFree(uint32_t handle)
{
    audio::StreamFree(handle);
}

void BassChannelSetPositionSeconds(uint32_t handle, float seconds)
{
    audio::ChannelSetPosition(handle, audio::ChannelSeconds2Bytes(handle, seconds), audio::POS_BYTE);
}

float BassChannelGetPositionSeconds(uint32_t handle)
{
    // The position is in seconds here, unlike CSound::GetPosition, which gives ms.
    return float(audio::ChannelBytes2Seconds(handle, audio::ChannelGetPosition(handle, audio::POS_BYTE)));
}

} // namespace sound
} // namespace ko
