// The sound code's hold on the audio library: starting and ending it, the process-wide cache of the file
// bytes that memory streams play from, and the small wrappers through which the video player feeds and
// clocks its sound on a push stream.
#pragma once

#include <cstdint>
#include <string>

namespace ko
{
namespace sound
{

// Starts the library once (later calls return at once); without a sound device it warns and plays on
// the null output.
void LoadBass();
// Stops and frees the library; a later LoadBass starts it again.
void UnloadBass();
// Each start of the library begins a new session (0 while it is unloaded). Handles belong to the session
// that made them: a later start hands the same numbers out again, so an older handle must not be used.
uint32_t GetBassSession();

// The bytes of a sound file kept for the whole run, loaded through the game pack on first use; null when
// the file cannot be read.
const void* GetStreamFileBytes(const std::string& path, uint32_t& size);
// Tests only: gives the cached bytes back to the game pack (call with the library unloaded).
void ClearStreamFileCacheForTests();

// The video player's sound: a push stream of 32-bit floats, fed from the main thread while the mixer
// plays it. Its position counts what the output consumed, so it is the video's clock: it stands still
// while the stream is paused or starved and, without a device, follows the application time.
uint32_t BassCreatePushStream(uint32_t frequency, uint32_t channels);
void BassStreamPutData(uint32_t stream, const float* buffer, uint32_t lengthBytes);
void BassChannelPlay(uint32_t handle, bool restart);
void BassChannelPause(uint32_t handle);
// volume 0..100.
void BassChannelSetVolume(uint32_t handle, float volume);
void BassStreamFree(uint32_t handle);
// May come from the video decoder's worker thread: the queued data is dropped and the position jumps.
void BassChannelSetPositionSeconds(uint32_t handle, float seconds);
float BassChannelGetPositionSeconds(uint32_t handle);

} // namespace sound
} // namespace ko
