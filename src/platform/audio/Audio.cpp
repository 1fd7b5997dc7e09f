/*
 * Implements a handle-based audio library. It covers samples decoded whole into memory, playback
 * channels drawn from a sample, push streams fed float data, and file streams read through a
 * decoder. One never-destroyed CLibrary keeps every object in generation-tagged slots guarded by a
 * mutex. Its Mix callback, run by the output, sums the playing voices in blocks into interleaved
 * stereo floats. Each public call records its outcome in a thread-local error code read by
 * ErrorGetCode and returns 0, false or all ones on failure. Init must succeed before samples or
 * streams are created, and Free destroys every object.
 */
#include "platform/audio/Audio.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace ko
{
namespace platform
{
namespace audio
{

using namespace detail;

namespace
{

// Thread-local, so each thread reads the outcome of its own last call and not one made
// concurrently elsewhere.
thread_local int t_Error = ERROR_OK;

// Fail and Ok set the code and pass the result through, so each return path is a single
// expression.
template <typename T> T Fail(int error, T result)
{
    t_Error = error;
    return result;
}

template <typename T> T Ok(T result)
{
    t_Error = ERROR_OK;
    return result;
}

constexpr uint32_t kBlockFrames = 1024;
// The slot index plus one must fit the handle's low 16 bits, so there are at most 65535 slots.
constexpr uint32_t kMaxSlots = 0xFFFF;

// Handles carry the slot index (plus one, so no handle is 0) in their low half and the slot's
// generation in their high half: a handle of a freed object never reaches its slot's next tenant.
struct Slot
{
    enum Kind
    {
        Free,
        Sample,
        Channel
    };
    Kind kind = Free;
    // Starts at 1 and skips 0 when it wraps, so the high half of a handle is never 0.
    uint16_t generation = 1;
    // Holds a sample or a voice, matching kind; a Free slot holds neither.
    std::unique_ptr<SampleData> sample;
    std::unique_ptr<Voice> voice;
};

class CLibrary : public IMixSource
{
public:
    // Init, Stop, Free and AdvanceApplicationTime come from one thread; they call the output without
    // the lock, since a device output may wait for its thread, which waits for the lock in Mix.
    std::unique_ptr<CAudioOutput> output;
    OutputStatus status;

    std::mutex lock;
    bool initialised = false;
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots; // oldest first, so a slot rests long before it is reused

    // Called by the output with an interleaved stereo buffer of frames frames. The buffer is
    // zeroed first because MixVoice adds into it. Each block runs through every playing voice
    // before the next block starts, so 2500 frames mix as 1024, 1024 and 452.
    void Mix(float* out, uint32_t frames) override
    {
        std::lock_guard<std::mutex> guard(lock);
        std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
        for (uint32_t at = 0; at < frames; at += kBlockFrames)
        {
            const uint32_t n = std::min(kBlockFrames, frames - at);
            for (Slot& slot : slots)
                if (slot.voice && slot.voice->state == VoiceState::Playing)
                    MixVoice(*slot.voice, out + 2 * size_t(at), n, kMixRate);
        }
        // Clipping runs once over the whole buffer, after all voices are summed.
        ClipMix(out, frames);
    }

    // The caller holds the lock. The oldest free index is reused first; otherwise the vector
    // grows, and 0 is returned once kMaxSlots is reached. For example, generation 3 at index 4
    // gives (3 << 16) | 5 = 196613.
    uint32_t Add(Slot::Kind kind, std::unique_ptr<SampleData> sample, std::unique_ptr<Voice> voice)
    {
        uint32_t index;
        if (!freeSlots.empty())
        {
            index = freeSlots.front();
            freeSlots.pop_front();
        }
        else
        {
            if (slots.size() >= kMaxSlots) return 0;
            index = uint32_t(slots.size());
            slots.emplace_back();
        }
        Slot& slot = slots[index];
        slot.kind = kind;
        slot.sample = std::move(sample);
        slot.voice = std::move(voice);
        return (uint32_t(slot.generation) << 16) | (index + 1);
    }

    // The index is not checked here, so only a handle that Find has accepted may be passed.
    // Raising the generation makes every remaining copy of the handle fail Find.
    void Release(uint32_t handle)
    {
        Slot& slot = slots[(handle & 0xFFFF) - 1];
        slot.kind = Slot::Free;
        slot.sample.reset();
        slot.voice.reset();
        // The 16-bit generation wraps from 65535 to 0, which is then replaced by 1.
        if (++slot.generation == 0) slot.generation = 1;
        freeSlots.push_back((handle & 0xFFFF) - 1);
    }

    // Rejects index 0, indices past the end, a wrong kind and a stale generation. For example,
    // handle 196613 looks at slots[4] and needs that slot's generation to be 3.
    Slot* Find(uint32_t handle, Slot::Kind kind)
    {
        const uint32_t index = handle & 0xFFFF;
        if (index == 0 || index > slots.size()) return nullptr;
        Slot& slot = slots[index - 1];
        if (slot.kind != kind || slot.generation != (handle >> 16)) return nullptr;
        return &slot;
    }

    SampleData* FindSample(uint32_t handle)
    {
        Slot* slot = Find(handle, Slot::Sample);
        return slot ? slot->sample.get() : nullptr;
    }

    Voice* FindVoice(uint32_t handle)
    {
        Slot* slot = Find(handle, Slot::Channel);
        return slot ? slot->voice.get() : nullptr;
    }

    // Takes the channel out of its sample's list so the count checked against maxPlaybacks drops,
    // then frees the slot. If the sample is already gone, the list step is skipped.
    void ReleasePlayback(uint32_t handle, Voice& voice)
    {
        if (SampleData* sample = FindSample(voice.sampleHandle))
            sample->playbacks.erase(std::remove(sample->playbacks.begin(), sample->playbacks.end(), handle),
                                    sample->playbacks.end());
        Release(handle);
    }

    // Clearing the vector destroys every sample and voice; Free calls this under the lock.
    void ReleaseAll()
    {
        slots.clear();
        freeSlots.clear();
    }
};

CLibrary& Library()
{
    // Never destroyed: a device thread may still be mixing while the process exits.
    static CLibrary* library = new CLibrary();
    return *library;
}

// A push stream uses 4-byte floats and other voices 2 bytes per channel value. So a stereo push
// stream has 8 bytes per frame and a mono sample has 2.
uint32_t FrameBytes(const Voice& v)
{
    return v.channels * (v.kind == VoiceKind::PushStream ? 4 : 2);
}

// Byte positions are the only mode; callers answer any other mode with ERROR_NOTAVAIL.
bool ValidMode(uint32_t mode)
{
    return mode == POS_BYTE;
}

} // namespace

// ---- library ----

bool Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid)
{
    CLibrary& lib = Library();
    if (lib.initialised) return Fail(ERROR_ALREADY, false);
    if (device < -1) return Fail(ERROR_ILLPARAM, false);
    OutputStatus status;
    std::unique_ptr<CAudioOutput> output = CreateAudioOutput(device);
    // If the device does not open, its name and error go into status.reason, and the null output
    // takes its place. Init still succeeds in that case.
    if (!output->Open(kMixRate, &lib))
    {
        status.fellBack = true;
        std::snprintf(status.reason, sizeof status.reason, "%s: %s", output->GetName(),
                      output->GetError().c_str());
        output = CreateNullAudioOutput();
        output->Open(kMixRate, &lib);
    }
    status.name = output->GetName();
    {
        std::lock_guard<std::mutex> guard(lib.lock);
        // Set under the lock because sample and stream creation read the flag there.
        lib.initialised = true;
    }
    lib.output = std::move(output);
    lib.status = status;
    return Ok(true);
}

bool Stop()
{
    CLibrary& lib = Library();
    if (!lib.initialised) return Fail(ERROR_INIT, false);
    // Pausing the output leaves all objects and handles valid.
    lib.output->SetPaused(true);
    return Ok(true);
}

bool Free()
{
    CLibrary& lib = Library();
    if (!lib.initialised) return Fail(ERROR_INIT, false);
    // Close runs before the lock is taken. Then, with Mix shut out, every slot is destroyed and
    // the status is reset.
    lib.output->Close();
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.initialised = false;
    lib.ReleaseAll();
    lib.output.reset();
    lib.status = OutputStatus();
    return Ok(true);
}

int ErrorGetCode()
{
    return t_Error;
}

void AdvanceApplicationTime(uint32_t ms)
{
    CLibrary& lib = Library();
    // Forwarded without the lock, and only while an output exists.
    if (lib.output) lib.output->AdvanceApplicationTime(ms);
}

OutputStatus GetOutputStatus()
{
    return Library().status;
}

CAudioOutput* GetAudioOutputForTests()
{
    return Library().output.get();
}

// ---- samples ----

HSAMPLE SampleLoad(bool mem, const void* file, uint64_t offset, uint32_t length, uint32_t max, uint32_t flags)
{
    CLibrary& lib = Library();
    // Only in-memory data is accepted. An offset equal to length is empty input, and an offset
    // beyond it is a bad parameter; max must be between 1 and kMaxPlaybacks.
    if (!mem) return Fail<HSAMPLE>(ERROR_NOTAVAIL, 0);
    if (offset >= length) return Fail<HSAMPLE>(offset == length ? ERROR_EMPTY : ERROR_ILLPARAM, 0);
    if (!file || max < 1 || max > kMaxPlaybacks) return Fail<HSAMPLE>(ERROR_ILLPARAM, 0);
    {
        std::lock_guard<std::mutex> guard(lib.lock);
        // Checked before the costly decode, and checked again at the end because Free may run
        // during the decode.
        if (!lib.initialised) return Fail<HSAMPLE>(ERROR_INIT, 0);
    }
    // Decoding takes a while: the mixer runs on meanwhile.
    DecodedSample decoded;
    int error = ERROR_OK;
    // Decoding is capped at kMaxSampleBytes, and any failure reports the decoder's own error code.
    if (!DecodeWholeSample(static_cast<const uint8_t*>(file) + offset, size_t(length - offset),
                           kMaxSampleBytes, decoded, error))
        return Fail<HSAMPLE>(error, 0);
    std::unique_ptr<SampleData> sample(new SampleData());
    sample->pcm.swap(decoded.pcm);
    sample->frames = uint32_t(decoded.format.frames);
    sample->rate = decoded.format.rate;
    sample->channels = decoded.format.channels;
    sample->maxPlaybacks = max;

    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail<HSAMPLE>(ERROR_INIT, 0);
    const uint32_t handle = lib.Add(Slot::Sample, std::move(sample), nullptr);
    // Add gives 0 when no slot is left, which is reported as ERROR_MEM.
    return handle ? Ok(handle) : Fail<HSAMPLE>(ERROR_MEM, 0);
}

bool SampleFree(HSAMPLE handle)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    SampleData* sample = lib.FindSample(handle);
    if (!sample) return Fail(ERROR_HANDLE, false);
    // Each channel of the sample is released with it, so those handles go stale as well.
    for (uint32_t playback : sample->playbacks) lib.Release(playback);
    lib.Release(handle);
    return Ok(true);
}

HCHANNEL SampleGetChannel(HSAMPLE handle, bool onlyNew)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    SampleData* sample = lib.FindSample(handle);
    if (!sample) return Fail<HCHANNEL>(ERROR_HANDLE, 0);
    // For example, with max 2 and two channels alive this fails with ERROR_NOCHAN until one of
    // them is stopped.
    if (sample->playbacks.size() >= sample->maxPlaybacks) return Fail<HCHANNEL>(ERROR_NOCHAN, 0);
    std::unique_ptr<Voice> voice(new Voice());
    voice->kind = VoiceKind::Playback;
    voice->rate = sample->rate;
    voice->channels = sample->channels;
    voice->sample = sample;
    voice->sampleHandle = handle;
    voice->UpdateGains(true);
    const uint32_t channel = lib.Add(Slot::Channel, nullptr, std::move(voice));
    if (!channel) return Fail<HCHANNEL>(ERROR_MEM, 0);
    // Add may have moved the slots, but the sample itself is held by pointer and stays.
    sample->playbacks.push_back(channel);
    return Ok(channel);
}

bool SampleGetInfo(HSAMPLE handle, SampleInfo* info)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    SampleData* sample = lib.FindSample(handle);
    if (!sample) return Fail(ERROR_HANDLE, false);
    if (!info) return Fail(ERROR_ILLPARAM, false);
    info->freq = sample->rate;
    info->chans = sample->channels;
    // Length in bytes at 2 bytes per channel value, clamped to UINT32_MAX; 44100 stereo frames
    // give 176400.
    info->length = uint32_t(std::min<uint64_t>(uint64_t(sample->frames) * sample->channels * 2, UINT32_MAX));
    info->max = sample->maxPlaybacks;
    return Ok(true);
}

// ---- streams ----

HSTREAM StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags, uintptr_t proc, void* user)
{
    CLibrary& lib = Library();
    // Only float push streams can be created, with 1 or 2 channels and a rate within the file
    // limits.
    if (proc != STREAMPROC_PUSH || !(flags & SAMPLE_FLOAT)) return Fail<HSTREAM>(ERROR_NOTAVAIL, 0);
    if (chans < 1 || chans > 2 || freq < kMinFileRate || freq > kMaxFileRate)
        return Fail<HSTREAM>(ERROR_FORMAT, 0);
    std::unique_ptr<Voice> voice(new Voice());
    voice->kind = VoiceKind::PushStream;
    voice->rate = freq;
    voice->channels = chans;
    voice->UpdateGains(true);
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail<HSTREAM>(ERROR_INIT, 0);
    const uint32_t handle = lib.Add(Slot::Channel, nullptr, std::move(voice));
    return handle ? Ok(handle) : Fail<HSTREAM>(ERROR_MEM, 0);
}

uint32_t StreamPutData(HSTREAM handle, const void* buffer, uint32_t length)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    // All ones marks every failure, and success returns the bytes now queued.
    if (!voice) return Fail(ERROR_HANDLE, uint32_t(-1));
    if (voice->kind != VoiceKind::PushStream) return Fail(ERROR_NOTAVAIL, uint32_t(-1));
    const uint32_t frameBytes = FrameBytes(*voice);
    // length must be whole frames, so a stereo push stream accepts 16 bytes but rejects 12. A zero
    // length with a null buffer only reports the queue size.
    if (length % frameBytes != 0 || (length && !buffer)) return Fail(ERROR_ILLPARAM, uint32_t(-1));
    // The limit counts floats, at rate times channels per second. For example, 8000 bytes are 2000
    // floats.
    const uint64_t limit = uint64_t(kMaxPushSeconds) * voice->rate * voice->channels;
    const size_t count = length / 4;
    if (voice->queue.Size() + count > limit) return Fail(ERROR_FULL, uint32_t(-1));
    if (count) voice->queue.Push(static_cast<const float*>(buffer), count);
    return Ok(uint32_t(voice->queue.Size() * 4));
}

HSTREAM StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags)
{
    CLibrary& lib = Library();
    if (!mem) return Fail<HSTREAM>(ERROR_NOTAVAIL, 0);
    if (offset >= length) return Fail<HSTREAM>(offset == length ? ERROR_EMPTY : ERROR_ILLPARAM, 0);
    if (!file) return Fail<HSTREAM>(ERROR_ILLPARAM, 0);
    int error = ERROR_OK;
    // The decoder is opened outside the lock and is kept on the voice, so the file is read as it
    // plays rather than all at once.
    std::unique_ptr<IAudioDecoder> decoder =
        OpenAudioDecoder(static_cast<const uint8_t*>(file) + offset, size_t(length - offset), error);
    if (!decoder) return Fail<HSTREAM>(error, 0);
    std::unique_ptr<Voice> voice(new Voice());
    voice->kind = VoiceKind::FileStream;
    voice->rate = decoder->GetFormat().rate;
    voice->channels = decoder->GetFormat().channels;
    voice->length = decoder->GetFormat().frames;
    voice->decoder = std::move(decoder);
    voice->UpdateGains(true);
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return Fail<HSTREAM>(ERROR_INIT, 0);
    const uint32_t handle = lib.Add(Slot::Channel, nullptr, std::move(voice));
    return handle ? Ok(handle) : Fail<HSTREAM>(ERROR_MEM, 0);
}

bool StreamFree(HSTREAM handle)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    // Playback channels are freed through ChannelStop or SampleFree, never here.
    if (voice->kind == VoiceKind::Playback) return Fail(ERROR_NOTAVAIL, false);
    lib.Release(handle);
    return Ok(true);
}

// ---- channels ----

bool ChannelGetInfo(uint32_t handle, ChannelInfo* info)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    if (!info) return Fail(ERROR_ILLPARAM, false);
    info->freq = voice->rate;
    info->chans = voice->channels;
    // A push stream reports SAMPLE_FLOAT on top of its stored flags.
    info->flags = voice->flags | (voice->kind == VoiceKind::PushStream ? SAMPLE_FLOAT : 0);
    return Ok(true);
}

double ChannelBytes2Seconds(uint32_t handle, uint64_t bytes)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, -1.0);
    // Bytes are cut to whole frames before dividing by the rate. A mono sample at 22050 Hz with
    // 44101 bytes gives 22050 frames, which is 1.0 seconds.
    return Ok(double(bytes / FrameBytes(*voice)) / double(voice->rate));
}

uint64_t ChannelSeconds2Bytes(uint32_t handle, double seconds)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, uint64_t(-1));
    // The bounds keep the product finite, and truncation keeps whole frames. For example, 0.5 s of
    // a 44100 Hz stereo sample is 22050 frames times 4, which is 88200 bytes.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9) return Fail(ERROR_ILLPARAM, uint64_t(-1));
    return Ok(uint64_t(seconds * voice->rate) * FrameBytes(*voice));
}

uint64_t ChannelGetLength(uint32_t handle, uint32_t mode)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, uint64_t(-1));
    if (!ValidMode(mode)) return Fail(ERROR_NOTAVAIL, uint64_t(-1));
    switch (voice->kind)
    {
    case VoiceKind::Playback:
        return Ok(uint64_t(voice->sample->frames) * FrameBytes(*voice));
    case VoiceKind::FileStream:
        return Ok(voice->length * FrameBytes(*voice));
    default:
        return Fail(ERROR_NOTAVAIL, uint64_t(-1)); // a push stream has no end
    }
}

// Stopping a playback frees its handle, so later calls with it get ERROR_HANDLE. A stream keeps
// its slot, goes to Stopped and can be played again.
bool ChannelStop(uint32_t handle)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    // A stopped playback gives its place back to the sample.
    if (voice->kind == VoiceKind::Playback)
        lib.ReleasePlayback(handle, *voice);
    else
        voice->state = VoiceState::Stopped;
    return Ok(true);
}

bool ChannelGetAttribute(uint32_t handle, uint32_t attribute, float* value)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    if (!value) return Fail(ERROR_ILLPARAM, false);
    switch (attribute)
    {
    // A freq of 0 means the voice's own rate, and that rate is what gets reported.
    case ATTRIB_FREQ:
        *value = voice->freq > 0 ? voice->freq : float(voice->rate);
        break;
    case ATTRIB_VOL:
        *value = voice->volume;
        break;
    case ATTRIB_PAN:
        *value = voice->pan;
        break;
    default:
        return Fail(ERROR_ILLPARAM, false);
    }
    return Ok(true);
}

bool ChannelSetAttribute(uint32_t handle, uint32_t attribute, float value)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    if (!std::isfinite(value)) return Fail(ERROR_ILLPARAM, false);
    switch (attribute)
    {
    case ATTRIB_FREQ:
        // Zero stays as "use the voice's own rate"; other values are clamped into
        // kMinFreq..kMaxFreq. The function returns before UpdateGains, which runs only after a
        // volume or pan change.
        voice->freq = value == 0 ? 0.0f : std::min(float(kMaxFreq), std::max(float(kMinFreq), value));
        return Ok(true);
    case ATTRIB_VOL:
        // Out-of-range values are clamped rather than rejected, so a volume of 1.5 becomes 1 and a
        // pan of -3 becomes -1.
        voice->volume = std::min(1.0f, std::max(0.0f, value));
        break;
    case ATTRIB_PAN:
        voice->pan = std::min(1.0f, std::max(-1.0f, value));
        break;
    default:
        return Fail(ERROR_ILLPARAM, false);
    }
    voice->UpdateGains(false);
    return Ok(true);
}

bool ChannelPlay(uint32_t handle, bool restart)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    if (restart)
    {
        // A restarted playback resets its position to 0. A stream seeks to frame 0 and fails with
        // ERROR_FILEDATA if the seek fails.
        if (voice->kind == VoiceKind::Playback)
            voice->pos = 0;
        else if (!voice->SeekStream(0))
            return Fail(ERROR_FILEDATA, false);
    }
    // Gains are recomputed only when the voice starts playing, so calling this on a playing voice
    // without restart changes nothing.
    if (voice->state != VoiceState::Playing)
    {
        voice->state = VoiceState::Playing;
        voice->UpdateGains(true);
    }
    return Ok(true);
}

bool ChannelPause(uint32_t handle)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    // Pausing a voice that is not playing fails with ERROR_NOPLAY.
    if (voice->state != VoiceState::Playing) return Fail(ERROR_NOPLAY, false);
    voice->state = VoiceState::Paused;
    return Ok(true);
}

uint32_t ChannelIsActive(uint32_t handle)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    // A bad handle reads as stopped, with ERROR_HANDLE set.
    if (!voice) return Fail(ERROR_HANDLE, ACTIVE_STOPPED);
    switch (voice->state)
    {
    case VoiceState::Playing:
        // A playing voice that IsStarved reports reports stalled instead of playing.
        return Ok(voice->IsStarved() ? ACTIVE_STALLED : ACTIVE_PLAYING);
    case VoiceState::Paused:
        return Ok(ACTIVE_PAUSED);
    default:
        return Ok(ACTIVE_STOPPED);
    }
}

uint64_t ChannelGetPosition(uint32_t handle, uint32_t mode)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, uint64_t(-1));
    if (!ValidMode(mode)) return Fail(ERROR_NOTAVAIL, uint64_t(-1));
    return Ok(voice->PositionFrames() * FrameBytes(*voice));
}

bool ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, false);
    if (!ValidMode(mode)) return Fail(ERROR_NOTAVAIL, false);
    // The byte position is truncated to whole frames first.
    const uint64_t frame = pos / FrameBytes(*voice);
    switch (voice->kind)
    {
    case VoiceKind::Playback:
        // The frame must lie before the sample's end and is stored in the high 32 bits of pos, so
        // frame 100 becomes 100 << 32.
        if (frame >= voice->sample->frames) return Fail(ERROR_POSITION, false);
        voice->pos = frame << 32;
        return Ok(true);
    case VoiceKind::FileStream:
        // A file stream may seek exactly to its end, where frame equals length.
        if (frame > voice->length) return Fail(ERROR_POSITION, false);
        return voice->SeekStream(frame) ? Ok(true) : Fail(ERROR_FILEDATA, false);
    default:
        // A push stream accepts any frame up to 2^31.
        if (frame > (uint64_t(1) << 31)) return Fail(ERROR_POSITION, false);
        voice->SeekStream(frame);
        return Ok(true);
    }
}

uint32_t ChannelFlags(uint32_t handle, uint32_t flags, uint32_t mask)
{
    CLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    Voice* voice = lib.FindVoice(handle);
    if (!voice) return Fail(ERROR_HANDLE, uint32_t(-1));
    // Looping is the only flag a channel changes.
    mask &= SAMPLE_LOOP;
    // Bits inside the mask come from flags, and the rest keep their values. So flags 0 with the
    // mask SAMPLE_LOOP turns looping off.
    voice->flags = (voice->flags & ~mask) | (flags & mask);
    return Ok(voice->flags);
}

} // namespace audio
} // namespace platform
} // namespace ko
