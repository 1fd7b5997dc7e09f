#include "platform/audio/Mixer.h"

#include "platform/audio/Audio.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ko
{
namespace platform
{
namespace audio
{
namespace detail
{

// ---- push queue ----

void FloatQueue::Push(const float* data, size_t count)
{
    if (m_Size + count > m_Data.size())
    {
        std::vector<float> grown(std::max(m_Data.size() * 2, m_Size + count));
        const size_t n = Pop(grown.data(), m_Size);
        m_Data.swap(grown);
        m_Head = 0;
        m_Size = n;
    }
    const size_t cap = m_Data.size();
    size_t tail = (m_Head + m_Size) % cap;
    const size_t first = std::min(count, cap - tail);
    std::memcpy(m_Data.data() + tail, data, first * sizeof(float));
    std::memcpy(m_Data.data(), data + first, (count - first) * sizeof(float));
    m_Size += count;
}

size_t FloatQueue::Pop(float* out, size_t count)
{
    count = std::min(count, m_Size);
    if (count == 0) return 0;
    const size_t cap = m_Data.size();
    const size_t first = std::min(count, cap - m_Head);
    std::memcpy(out, m_Data.data() + m_Head, first * sizeof(float));
    std::memcpy(out + first, m_Data.data(), (count - first) * sizeof(float));
    m_Head = (m_Head + count) % cap;
    m_Size -= count;
    return count;
}

size_t FloatQueue::Drop(size_t count)
{
    count = std::min(count, m_Size);
    if (count) m_Head = (m_Head + count) % m_Data.size();
    m_Size -= count;
    return count;
}

// ---- voice state ----

void Voice::UpdateGains(bool immediate)
{
    target[0] = volume * std::min(1.0f, 1.0f - pan);
    target[1] = volume * std::min(1.0f, 1.0f + pan);
    if (immediate || state != VoiceState::Playing)
    {
        gain[0] = target[0];
        gain[1] = target[1];
        rampLeft = 0;
        return;
    }
    rampDelta[0] = (target[0] - gain[0]) / float(kRampFrames);
    rampDelta[1] = (target[1] - gain[1]) / float(kRampFrames);
    rampLeft = kRampFrames;
}

uint64_t Voice::Step(uint32_t mixRate) const
{
    const double f = freq > 0 ? double(freq) : double(rate);
    return uint64_t(f * 4294967296.0 / double(mixRate) + 0.5);
}

uint64_t Voice::PositionFrames() const
{
    const uint64_t frames = pos >> 32;
    if (kind == VoiceKind::Playback) return std::min<uint64_t>(frames, sample ? sample->frames : 0);
    if (kind == VoiceKind::FileStream) return std::min(frames, length);
    return frames;
}

bool Voice::SeekStream(uint64_t frame)
{
    if (kind == VoiceKind::FileStream && !decoder->Seek(frame)) return false;
    if (kind == VoiceKind::PushStream) queue.Clear();
    pos = frame << 32;
    bufStart = int64_t(frame);
    bufFrames = 0;
    sourceDone = false;
    passEnd = -1;
    return true;
}

bool Voice::IsStarved() const
{
    return kind == VoiceKind::PushStream && int64_t(pos >> 32) >= bufStart + int64_t(bufFrames) &&
           queue.Size() == 0;
}

namespace
{

constexpr float kFraction = 1.0f / 4294967296.0f;

// The gains of a ramping voice are a function of the frames left in the ramp, so that mixing in pieces
// gives the same samples as one mix.
inline float RampGain(const Voice& v, int side, uint32_t left)
{
    return v.target[side] - float(left) * v.rampDelta[side];
}

// n frames from src (frame 0 of the data in reach) at relative position p; every frame read, and the one
// after it, lies in the data.
template <typename T, int C, bool Ramp>
void Kernel(const T* src, uint64_t p, uint64_t step, float* out, uint32_t n, const Voice& v, float scale)
{
    float gl = v.gain[0] * scale, gr = v.gain[1] * scale;
    for (uint32_t k = 0; k < n; ++k)
    {
        if (Ramp)
        {
            gl = RampGain(v, 0, v.rampLeft - k - 1) * scale;
            gr = RampGain(v, 1, v.rampLeft - k - 1) * scale;
        }
        const size_t i = size_t(p >> 32);
        const float f = float(uint32_t(p)) * kFraction;
        if (C == 1)
        {
            const float a = float(src[i]), b = float(src[i + 1]);
            const float s = a + (b - a) * f;
            out[2 * k] += s * gl;
            out[2 * k + 1] += s * gr;
        }
        else
        {
            const float al = float(src[2 * i]), bl = float(src[2 * i + 2]);
            const float ar = float(src[2 * i + 1]), br = float(src[2 * i + 3]);
            out[2 * k] += (al + (bl - al) * f) * gl;
            out[2 * k + 1] += (ar + (br - ar) * f) * gr;
        }
        p += step;
    }
}

#ifdef __SSE2__
// The kernel of 16-bit data, four frames (mono) or two (stereo) at a time. A short run fills its
// unused lanes with its last frame and stores only its own, so every frame gets the same arithmetic
// wherever a run starts or ends (mixing in pieces must equal one mix).
template <int C, bool Ramp>
void KernelPcm16(const int16_t* src, uint64_t p, uint64_t step, float* out, uint32_t n, const Voice& v,
                 float scale)
{
    constexpr uint32_t kLanes = C == 1 ? 4 : 2;
    const __m128 fraction = _mm_set1_ps(1.0f / 16777216.0f);
    const float gl = v.gain[0] * scale, gr = v.gain[1] * scale;
    __m128 gains = C == 1 ? _mm_setr_ps(gl, gl, gl, gl) : _mm_setr_ps(gl, gr, gl, gr);
    __m128 gainsRight = _mm_set1_ps(gr);
    for (uint32_t k = 0; k < n; k += kLanes)
    {
        const uint32_t m = std::min(kLanes, n - k);
        uint64_t q[4];
        for (uint32_t j = 0; j < kLanes; ++j) q[j] = p + step * std::min(j, m - 1);
        p += step * m;
        if (Ramp)
        {
            float l[4], r[4];
            for (uint32_t j = 0; j < kLanes; ++j)
            {
                const uint32_t left = v.rampLeft - (k + std::min(j, m - 1)) - 1;
                l[j] = RampGain(v, 0, left) * scale;
                r[j] = RampGain(v, 1, left) * scale;
            }
            gains = C == 1 ? _mm_setr_ps(l[0], l[1], l[2], l[3]) : _mm_setr_ps(l[0], r[0], l[1], r[1]);
            gainsRight = _mm_setr_ps(r[0], r[1], r[2], r[3]);
        }
        __m128 mixed[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
        if (C == 1)
        {
            // Each lane loads a frame and the one after it in one 32-bit word.
            int32_t w[4], f[4];
            for (uint32_t j = 0; j < 4; ++j)
            {
                std::memcpy(&w[j], src + (q[j] >> 32), 4);
                f[j] = int32_t(uint32_t(q[j]) >> 8);
            }
            const __m128i pairs = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
            const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
            const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
            const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(f[0], f[1], f[2], f[3])), fraction);
            const __m128 s = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
            const __m128 l = _mm_mul_ps(s, gains), r = _mm_mul_ps(s, gainsRight);
            mixed[0] = _mm_unpacklo_ps(l, r);
            mixed[1] = _mm_unpackhi_ps(l, r);
        }
        else
        {
            // Each lane pair loads a frame and the one after it (left, right, left, right) in 64 bits.
            int64_t w[2];
            std::memcpy(&w[0], src + 2 * (q[0] >> 32), 8);
            std::memcpy(&w[1], src + 2 * (q[1] >> 32), 8);
            const __m128i words = _mm_set_epi64x(w[1], w[0]);
            const __m128i first = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
            const __m128i second = _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16);
            const __m128 a = _mm_cvtepi32_ps(_mm_unpacklo_epi64(first, second));
            const __m128 b = _mm_cvtepi32_ps(_mm_unpackhi_epi64(first, second));
            const int32_t f0 = int32_t(uint32_t(q[0]) >> 8), f1 = int32_t(uint32_t(q[1]) >> 8);
            const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(f0, f0, f1, f1)), fraction);
            mixed[0] = _mm_mul_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)), gains);
        }
        float* o = out + 2 * size_t(k);
        if (m == kLanes)
        {
            _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), mixed[0]));
            if (C == 1) _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), mixed[1]));
        }
        else
        {
            float lanes[8];
            _mm_storeu_ps(lanes, mixed[0]);
            _mm_storeu_ps(lanes + 4, mixed[1]);
            for (uint32_t j = 0; j < 2 * m; ++j) o[j] += lanes[j];
        }
    }
}
#endif

template <typename T, int C, bool Ramp>
void Run(const T* src, uint64_t p, uint64_t step, float* out, uint32_t n, const Voice& v, float scale)
{
#ifdef __SSE2__
    if constexpr (std::is_same<T, int16_t>::value)
    {
        KernelPcm16<C, Ramp>(src, p, step, out, n, v, scale);
        return;
    }
#endif
    Kernel<T, C, Ramp>(src, p, step, out, n, v, scale);
}

template <typename T, int C>
void Emit(Voice& v, const T* src, uint64_t p, uint64_t step, float* out, uint32_t n, float scale)
{
    if (v.rampLeft)
    {
        const uint32_t m = std::min(n, v.rampLeft);
        Run<T, C, true>(src, p, step, out, m, v, scale);
        v.rampLeft -= m;
        if (v.rampLeft == 0)
        {
            v.gain[0] = v.target[0];
            v.gain[1] = v.target[1];
        }
        else
        {
            v.gain[0] = RampGain(v, 0, v.rampLeft);
            v.gain[1] = RampGain(v, 1, v.rampLeft);
        }
        p += step * m;
        out += 2 * m;
        n -= m;
    }
    if (n) Run<T, C, false>(src, p, step, out, n, v, scale);
}

template <typename T>
void EmitFrames(Voice& v, const T* src, uint64_t p, uint64_t step, float* out, uint32_t n, float scale)
{
    if (v.channels == 1)
        Emit<T, 1>(v, src, p, step, out, n, scale);
    else
        Emit<T, 2>(v, src, p, step, out, n, scale);
    v.pos += step * n;
}

// How many frames from relative position p keep the frame after each one inside avail frames.
inline uint64_t FastCount(uint64_t p, uint64_t avail, uint64_t step)
{
    if (avail < 2) return 0;
    const uint64_t limit = (avail - 1) << 32;
    if (p >= limit) return 0;
    return (limit - 1 - p) / step + 1;
}

// One frame between a and b (each channels values) for the places where the frame after is not in reach.
template <typename T> void EmitEdge(Voice& v, const T* a, const T* b, uint64_t step, float* out, float scale)
{
    T pair[4];
    for (uint32_t c = 0; c < v.channels; ++c)
    {
        pair[c] = a[c];
        pair[v.channels + c] = b[c];
    }
    EmitFrames(v, pair, v.pos & 0xFFFFFFFFull, step, out, 1, scale);
}

void MixPlayback(Voice& v, float* out, uint32_t frames, uint64_t step)
{
    const SampleData& s = *v.sample;
    const uint32_t c = s.channels;
    const float scale = 1.0f / 32768.0f;
    static const int16_t silence[2] = {0, 0};
    uint32_t done = 0;
    while (done < frames)
    {
        uint64_t idx = v.pos >> 32;
        if (idx >= s.frames)
        {
            if (!(v.flags & SAMPLE_LOOP))
            {
                v.state = VoiceState::Stopped;
                return;
            }
            v.pos = ((idx % s.frames) << 32) | (v.pos & 0xFFFFFFFFull);
            idx = v.pos >> 32;
        }
        const uint64_t fast = FastCount(v.pos, s.frames, step);
        if (fast)
        {
            const uint32_t n = uint32_t(std::min<uint64_t>(fast, frames - done));
            EmitFrames(v, s.pcm.data(), v.pos, step, out + 2 * done, n, scale);
            done += n;
            continue;
        }
        // The last frame leads into the first one when looping, else into silence.
        const int16_t* next = (v.flags & SAMPLE_LOOP) ? s.pcm.data() : silence;
        EmitEdge(v, s.pcm.data() + idx * c, next, step, out + 2 * done, scale);
        ++done;
    }
    // A playback that played its last frame has ended now, not at the next mix.
    if ((v.pos >> 32) >= s.frames && !(v.flags & SAMPLE_LOOP)) v.state = VoiceState::Stopped;
}

// Reads up to count frames of the stream's source into dst.
uint32_t ReadSource(Voice& v, float* dst, uint32_t count)
{
    if (v.kind == VoiceKind::PushStream)
        return uint32_t(v.queue.Pop(dst, size_t(count) * v.channels) / v.channels);

    if (v.sourceDone)
    {
        // A loop goes on with the first frame right after the last one.
        if (!(v.flags & SAMPLE_LOOP) || v.passEnd >= 0 || !v.decoder->Seek(0)) return 0;
        v.passEnd = v.bufStart + int64_t(v.bufFrames);
        v.sourceDone = false;
    }
    const uint32_t n = v.decoder->Read(dst, count);
    if (n < count) v.sourceDone = true;
    return n;
}

// Keeps the frames from the current one on and fills the buffer up behind them.
void Refill(Voice& v)
{
    const int64_t idx = int64_t(v.pos >> 32);
    const int64_t end = v.bufStart + int64_t(v.bufFrames);
    const uint32_t c = v.channels;
    if (v.buffer.empty()) v.buffer.resize(size_t(kStreamBufferFrames) * c);
    if (idx >= end)
    {
        // Frames passed over without being in the buffer are read and dropped.
        v.bufStart = end;
        v.bufFrames = 0;
        while (v.bufStart < idx)
        {
            const uint32_t n = ReadSource(v, v.buffer.data(),
                                          uint32_t(std::min<int64_t>(idx - v.bufStart, kStreamBufferFrames)));
            if (n == 0) break;
            v.bufStart += n;
        }
    }
    else if (idx > v.bufStart)
    {
        const uint32_t keep = uint32_t(end - idx);
        std::memmove(v.buffer.data(), v.buffer.data() + size_t(idx - v.bufStart) * c,
                     size_t(keep) * c * sizeof(float));
        v.bufStart = idx;
        v.bufFrames = keep;
    }
    while (v.bufFrames < kStreamBufferFrames)
    {
        const uint32_t n =
            ReadSource(v, v.buffer.data() + size_t(v.bufFrames) * c, kStreamBufferFrames - v.bufFrames);
        if (n == 0) break;
        v.bufFrames += n;
    }
}

// The next pass of a loop: positions start again from the file's first frame.
void RenumberPass(Voice& v)
{
    if (v.passEnd < 0 || int64_t(v.pos >> 32) < v.passEnd) return;
    v.pos -= uint64_t(v.passEnd) << 32;
    v.bufStart -= v.passEnd;
    v.passEnd = -1;
}

void MixStream(Voice& v, float* out, uint32_t frames, uint64_t step)
{
    static const float silence[2] = {0, 0};
    uint32_t done = 0;
    while (done < frames)
    {
        RenumberPass(v);
        const int64_t idx = int64_t(v.pos >> 32);
        if (idx + 1 >= v.bufStart + int64_t(v.bufFrames)) Refill(v);
        if (idx >= v.bufStart + int64_t(v.bufFrames))
        {
            // A file stream has ended; a push stream waits for data, its position standing still.
            if (v.kind == VoiceKind::FileStream) v.state = VoiceState::Stopped;
            break;
        }
        const uint64_t rel = v.pos - (uint64_t(v.bufStart) << 32);
        const uint64_t fast = FastCount(rel, v.bufFrames, step);
        if (fast)
        {
            const uint32_t n = uint32_t(std::min<uint64_t>(fast, frames - done));
            EmitFrames(v, v.buffer.data(), rel, step, out + 2 * done, n, 1.0f);
            done += n;
            continue;
        }
        // The last frame in reach: a finished file leads into silence, a starved push stream holds it.
        const float* a = v.buffer.data() + size_t(idx - v.bufStart) * v.channels;
        EmitEdge(v, a, v.kind == VoiceKind::PushStream ? a : silence, step, out + 2 * done, 1.0f);
        ++done;
    }
    RenumberPass(v);
    if (v.kind == VoiceKind::FileStream && v.sourceDone && !(v.flags & SAMPLE_LOOP) &&
        int64_t(v.pos >> 32) >= v.bufStart + int64_t(v.bufFrames))
        v.state = VoiceState::Stopped;
}

} // namespace

void MixVoice(Voice& voice, float* out, uint32_t frames, uint32_t mixRate)
{
    if (voice.state != VoiceState::Playing) return;
    const uint64_t step = voice.Step(mixRate);
    if (voice.kind == VoiceKind::Playback)
        MixPlayback(voice, out, frames, step);
    else
        MixStream(voice, out, frames, step);
}

void ClipMix(float* out, uint32_t frames)
{
    for (size_t i = 0; i < size_t(frames) * 2; ++i) out[i] = std::min(1.0f, std::max(-1.0f, out[i]));
}

} // namespace detail
} // namespace audio
} // namespace platform
} // namespace ko
