// The audio library the sound code plays through: the operations of the library the game was written
// against, named without its prefix and keeping its numeric codes, over our own mixer (44,100 Hz stereo
// float). Samples are decoded whole to 16-bit; streams over memory decode while they play; push streams
// queue float data fed by their owner. The mix goes to the output chosen in AudioOutput.h.
// Every operation may be called from any thread; one lock guards the library and the mixer.
#pragma once

#include <cstdint>

namespace ko
{
namespace platform
{
namespace audio
{

typedef uint32_t HSAMPLE;
typedef uint32_t HSTREAM;
typedef uint32_t HCHANNEL; // a sample's playback or a stream

// Attributes (ChannelGetAttribute, ChannelSetAttribute).
constexpr uint32_t ATTRIB_FREQ = 1; // Hz; 0 sets the channel's default rate
constexpr uint32_t ATTRIB_VOL = 2;  // 0..1
constexpr uint32_t ATTRIB_PAN = 3;  // -1 (left) .. 1 (right)

// Flags.
constexpr uint32_t SAMPLE_LOOP = 4;      // ChannelFlags: play again from the start at the end
constexpr uint32_t SAMPLE_FLOAT = 0x100; // StreamCreate: the pushed data are 32-bit floats
constexpr uint32_t POS_BYTE = 0;         // positions and lengths in bytes of the channel's data
constexpr uintptr_t STREAMPROC_PUSH = uintptr_t(-1);

// ChannelIsActive.
constexpr uint32_t ACTIVE_STOPPED = 0;
constexpr uint32_t ACTIVE_PLAYING = 1;
constexpr uint32_t ACTIVE_STALLED = 2; // a push stream that ran out of data
constexpr uint32_t ACTIVE_PAUSED = 3;

// ErrorGetCode. The codes are this library's own.
enum Error
{
    ERROR_OK = 0,
    ERROR_INIT = 1,      // not initialised
    ERROR_ALREADY = 2,   // already initialised
    ERROR_HANDLE = 3,    // no such handle (never made, freed, or of another kind)
    ERROR_ILLPARAM = 4,  // an argument out of its range
    ERROR_NOTAVAIL = 5,  // the operation does not apply to this handle
    ERROR_FORMAT = 6,    // not WAV or Ogg Vorbis, or a layout or rate we do not play
    ERROR_FILEDATA = 7,  // damaged or truncated file data
    ERROR_EMPTY = 8,     // no sound in the file
    ERROR_TOOLARGE = 9,  // the decoded sample would pass the size limit
    ERROR_NOCHAN = 10,   // every playback of the sample is in use
    ERROR_NOPLAY = 11,   // the channel is not playing
    ERROR_POSITION = 12, // a position beyond the end
    ERROR_FULL = 13,     // a push stream's queue is full
    ERROR_MEM = 14,
};

struct SampleInfo
{
    uint32_t freq = 0; // default rate
    uint32_t chans = 0;
    uint32_t length = 0; // bytes of 16-bit data
    uint32_t max = 0;    // simultaneous playbacks
};

struct ChannelInfo
{
    uint32_t freq = 0; // default rate
    uint32_t chans = 0;
    uint32_t flags = 0;
};

// Limits.
constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kMaxPlaybacks = 8;                 // per sample
constexpr uint64_t kMaxSampleBytes = 512ull << 20;    // decoded 16-bit data of one sample
constexpr uint32_t kMaxPushSeconds = 60;              // queued data of one push stream
constexpr uint32_t kMinFreq = 100, kMaxFreq = 705600; // ATTRIB_FREQ range
constexpr uint32_t kMinFileRate = 1, kMaxFileRate = 192000;

// device -1 or 1 and above: the output chosen in AudioOutput.h; 0: no sound (the null output). freq,
// flags, window and clsid are accepted as the sound code passes them; the mixer always runs at
// kMixRate. Without a device the library still starts, on the null output (see GetOutputStatus).
bool Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid);
// Stops the output; Free then releases everything.
bool Stop();
bool Free();

// Only memory is supported (mem true); the bytes are copied and decoded at once.
HSAMPLE SampleLoad(bool mem, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                   uint32_t flags);
bool SampleFree(HSAMPLE sample);
// A new playback of the sample, or 0 when all of its playbacks are in use: a playback keeps its place
// from this call until ChannelStop, so a running or finished one is never taken over.
HCHANNEL SampleGetChannel(HSAMPLE sample, bool onlyNew);
bool SampleGetInfo(HSAMPLE sample, SampleInfo* info);

// A push stream (proc STREAMPROC_PUSH, flags SAMPLE_FLOAT): its owner queues float frames with
// StreamPutData. Its position counts the frames the output consumed: it stands still while the
// stream is paused or starved, and follows the application time under the null output.
HSTREAM StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags, uintptr_t proc, void* user);
// Queues whole frames (length a multiple of chans x 4 bytes); refused beyond kMaxPushSeconds of queued
// data. Returns the bytes queued after the call, or uint32_t(-1) on failure.
uint32_t StreamPutData(HSTREAM stream, const void* buffer, uint32_t length);
bool StreamFree(HSTREAM stream);
// A stream decoding the bytes while it plays; the bytes must stay valid until StreamFree.
HSTREAM StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags);

int ErrorGetCode();

bool ChannelGetInfo(uint32_t handle, ChannelInfo* info);
// Byte counts are of the channel's data as the position and length give them: 16-bit for samples and
// file streams, 32-bit float for push streams.
double ChannelBytes2Seconds(uint32_t handle, uint64_t bytes);
uint64_t ChannelSeconds2Bytes(uint32_t handle, double seconds);
uint64_t ChannelGetLength(uint32_t handle, uint32_t mode);
bool ChannelStop(uint32_t handle);
bool ChannelGetAttribute(uint32_t handle, uint32_t attribute, float* value);
bool ChannelSetAttribute(uint32_t handle, uint32_t attribute, float value);
bool ChannelPlay(uint32_t handle, bool restart);
bool ChannelPause(uint32_t handle);
uint32_t ChannelIsActive(uint32_t handle);
uint64_t ChannelGetPosition(uint32_t handle, uint32_t mode);
// On a push stream the queued data is dropped and the position becomes the given one, so its owner
// can seek and feed from there.
bool ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode);
// The new flags, or uint32_t(-1) on failure.
uint32_t ChannelFlags(uint32_t handle, uint32_t flags, uint32_t mask);

// Not of the original library: the application time that passed, in ms. The null and capture outputs
// mix exactly that many frames, so sounds end on time without a device; the device output ignores it.
void AdvanceApplicationTime(uint32_t ms);

struct OutputStatus
{
    const char* name = "none"; // "sdl", "null", "capture" or a test output's name
    bool fellBack = false;     // the chosen output could not open; the null output took its place
    char reason[256] = {0};    // why, when it fell back
};
OutputStatus GetOutputStatus();

} // namespace audio
} // namespace platform
} // namespace ko
