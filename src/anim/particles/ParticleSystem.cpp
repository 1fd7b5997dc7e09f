/*
 * Runs one particle emitter from a loaded template, using a pool whose first m_LiveCount entries
 * are the live particles. Each Step first ages and moves the live particles, then emits new ones.
 * Births are spread across the step in age and along the emitter's travel since the previous
 * SetLocation. Setters edit the system's own copy of the template, and several of them hold values
 * within fixed limits. Render turns each live particle into a textured, tinted quad in the
 * renderer's batcher, within a per-frame pixel budget, and feeds the optional cost statistics.
 */
#include "anim/particles/ParticleSystem.h"

#include "anim/particles/ParticleStatistics.h"
#include "anim/particles/ParticlesLoader.h"
#include "core/app/Application.h"
#include "core/log/Log.h"
#include "core/math/FloatMatrix.h"
#include "core/math/Geometry.h"
#include "core/math/HeldNumbers.h"
#include "core/math/Random.h"
#include "core/time/Timer.h"
#include "graphics/device/PixelShader.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace ko::graphics
{

using misc::FloatMatrix;
using misc::FloatVector;
using misc::RandFloat;

namespace
{

constexpr const char* kChannel = "particle";

// The one float-to-integer conversion of the particle code: truncation toward zero, held at the
// target's bounds, NaN giving 0 (data and scripts can produce any float).
template <class T> T Saturate(double v)
{
    // v == v fails only for NaN; e.g. Saturate<int16_t>(40000.7) gives 32767 and
    // Saturate<int16_t>(-3.9) gives -3.
    if (!(v == v)) return 0;
    if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// a + RandFloat x (b - a).
float RR(float a, float b)
{
    return a + RandFloat() * (b - a);
}

// A colour channel at birth: 255 and above (or NaN) give 255, the rest is truncated to a byte.
uint8_t ChannelByte(float v)
{
    // Negative values reach Saturate and give 0.
    if (!(v < 255.0f)) return 255;
    return Saturate<uint8_t>(v);
}

// The channels of a Color in the order red, green, blue, alpha, as the particle keeps them.
int Channel(const Color& c, int i)
{
    switch (i)
    {
    case 0:
        return c.red;
    case 1:
        return c.green;
    case 2:
        return c.blue;
    default:
        return c.alpha;
    }
}

} // namespace

void ShortPoint::Set(const FloatVector& v)
{
    x = Saturate<int16_t>(v.x);
    y = Saturate<int16_t>(v.y);
}

void ShortPoint::Add(const FloatVector& v)
{
    // The offset is truncated to a whole number first, then the sum is held to int16; e.g. x =
    // 32760 plus 20.9 gives 32767.
    x = Saturate<int16_t>(double(x) + double(Saturate<int32_t>(v.x)));
    y = Saturate<int16_t>(double(y) + double(Saturate<int32_t>(v.y)));
}

CParticleSystem::CParticleSystem(core::CTimer* timer) : m_Timer(timer)
{
    m_PreviousPosition = m_Template.position;
}

bool CParticleSystem::LoadById(const StringA88& id)
{
    if (id.empty()) return false;
    const ParticleTemplate* t = CParticlesLoader::Instance().FindParticle(id);
    if (!t)
    {
        CLog::Instance().Print(kChannel, LogError, "cannot load particle: %s (%s)", id.c_str(),
                               CParticlesLoader::Instance().GetMissReason().c_str());
        return false;
    }
    m_Template = *t;
    // The first SetLocation after a load then takes its own position as the previous one, so the
    // jump to it is not treated as travel.
    m_HasPreviousPosition = false;
    SetWindDirection(m_Template.windDirection);

    if (!m_Template.textureId.empty() && !SetTextureById(m_Template.textureId))
        CLog::Instance().Print(kChannel, LogWarning, "texture not found: %s", m_Template.textureId.c_str());

    const int flags = m_Template.flags;
    float factor;
    // The factor estimates how many seconds of emission can be alive at once, with a 1.5 margin; a
    // burst lives from a single emission. E.g. a continuous template emitting 100 per second with
    // lifeMax 2000 ms gives 1.5 x 2 x 100 = 300 particles.
    if (flags & ParticleBurst)
        factor = 1.0f;
    else if (flags & ParticleContinuous)
        factor = 1.5f * m_Template.lifeMax / 1000.0f;
    else
        factor = 1.5f * std::min(m_Template.lifeMax, m_Template.systemLife) / 1000.0f;
    int32_t n = Saturate<int32_t>(factor * m_Template.emission);
    if (m_Template.maxParticles < n)
    {
        n = m_Template.maxParticles;
        // A factor of -1 marks the capacity as set by the template's own limit, so SetEmission
        // never grows it.
        factor = -1.0f;
    }
    // Compared unsigned, so a negative count also gives the limit.
    if (uint32_t(n) > uint32_t(kMaxCapacity)) n = kMaxCapacity;
    SetMaxParticles(n);
    m_CapacityFactor = factor;
    return true;
}

void CParticleSystem::Reset()
{
    // Timer time, elapsed time, the pending burst and the live count return to their starting
    // values; the pool slots stay allocated.
    if (core::CTimer* timer = GetTimer()) timer->SetTime(0);
    m_Elapsed = 0;
    m_BurstPending = true;
    m_LiveCount = 0;
}

void CParticleSystem::Update()
{
    const core::CTimer* timer = GetTimer();
    if (!timer) return;
    // A timer running backwards (a negative speed factor) gives no step.
    const int delta = timer->GetFrameDelta();
    if (delta < 0) return;
    Step(uint32_t(delta));
}

void CParticleSystem::Step(uint32_t ms)
{
    // Particles born in this step are not moved in it; their age already counts the part of the
    // step since their birth.
    UpdateParticles(ms);
    Emit(ms);
}

void CParticleSystem::Advance(uint32_t total, uint32_t step)
{
    core::CTimer* timer = GetTimer();
    if (total == 0 || !timer) return;
    // The timer is set to the end time of each step before the step runs, so time read during a
    // step matches it. E.g. total 50 with step 20 runs steps of 20, 20 and 10; total 40 runs 20
    // and 20, so the last step is never 0.
    const int32_t t0 = timer->GetTime();
    uint64_t done = 0;
    // A step of 0 would never end: the whole span is one step then.
    if (step > 0)
        while (done + step < total)
        {
            timer->SetTime(core::detail::AddTime(t0, int64_t(done + step)));
            Step(step);
            done += step;
        }
    // The last step covers what the loop left: between 1 and step ms, or the whole span when step
    // is 0.
    timer->SetTime(core::detail::AddTime(t0, int64_t(total)));
    Step(uint32_t(total - done));
}

uint32_t CParticleSystem::VisiblePreRun(uint32_t total, uint32_t step) const
{
    // Particles born before the last lifeMax have died by the end, so only that last stretch plus
    // two steps is run; e.g. lifeMax 3000 ms with 20 ms steps gives 3040 ms for a continuous
    // system.
    const double life = m_Template.lifeMax > 0 ? double(m_Template.lifeMax) : 0.0;
    const double margin = 2.0 * double(step);
    double visible = life + margin;
    const int flags = m_Template.flags;
    // A timed system emits until its own life ends, which a shorter pre-run would move.
    if (!(flags & (ParticleBurst | ParticleContinuous)))
        visible += std::max(double(m_Template.systemLife), 0.0);
    // The span is capped by kMaxPreRunMs; a total at or below the visible span is returned
    // unchanged.
    visible = std::min(visible, double(kMaxPreRunMs));
    return double(total) <= visible ? total : uint32_t(visible);
}

bool CParticleSystem::IsDead() const
{
    const int flags = m_Template.flags;
    // A burst system is dead once its particles are gone, a continuous one never is, and a timed
    // one is dead after its life has passed and its particles are gone.
    if (flags & ParticleBurst) return m_LiveCount == 0;
    if (flags & ParticleContinuous) return false;
    return float(m_Elapsed) > m_Template.systemLife && m_LiveCount == 0;
}

// ---- Particle update --------------------------------------------------------------------------------

void CParticleSystem::UpdateParticles(uint32_t dt)
{
    const float s = float(dt) / 1000.0f;
    const int flags = m_Template.flags;
    const FloatVector windVector = m_Template.windVector;
    for (int i = 0; i < m_LiveCount;)
    {
        Particle& p = m_Pool[i];
        // The age stops at its limit: wrapping would bring a long-lived particle back to life.
        p.age = uint16_t(std::min<uint32_t>(uint32_t(p.age) + std::min<uint32_t>(dt, 65535u), 65535u));
        // A particle lives while its age is at most its life. Removal moves the last live particle
        // into this slot and leaves i unchanged, so the moved particle is still updated in this
        // pass; pool order is not kept.
        if (p.life < p.age)
        {
            --m_LiveCount;
            p = m_Pool[m_LiveCount];
            continue;
        }
        // The halves use the life truncated to whole milliseconds; the rates switch at that point.
        const bool secondHalf = p.age >= p.life / 2;
        p.angle += float(dt) * (secondHalf ? p.spinRate2 : p.spinRate1);
        p.size += float(dt) * (secondHalf ? p.sizeRate2 : p.sizeRate1);

        // Radial and tangential pulls act about the emitter's current position for centred
        // templates, and otherwise about the particle's birth point.
        const FloatVector centre = (flags & ParticleCentred) ? m_Template.position : p.origin.ToFloat();
        FloatVector r = p.position - centre;
        // A particle at the centre keeps its tiny offset unnormalized, so its radial and
        // tangential pulls stay near zero.
        if (std::fabs(r.x) > 0.0001f || std::fabs(r.y) > 0.0001f)
        {
            const float length = std::sqrt(r.x * r.x + r.y * r.y);
            r = FloatVector(r.x / length, r.y / length);
        }
        // The tangential direction is r turned a quarter turn.
        FloatVector a = r * p.radial + FloatVector(-r.y, r.x) * p.tangential;

        if (flags & ParticleWind)
        {
            // Wind by size is multiplied or divided by the particle's size; sizes near zero get no
            // wind, which avoids dividing by zero.
            if (flags & ParticleWindBySize)
            {
                if (p.size > 0.00001f)
                {
                    if (flags & ParticleWindDivided)
                        a += windVector * p.wind / p.size;
                    else
                        a += (windVector * p.size) * p.wind;
                }
            }
            else
                a += windVector * p.wind;
        }
        // Velocity is updated before position, so this step's acceleration already moves the
        // particle.
        p.velocity += a * s;

        // Gravity acts on y only and is scaled by size the same way as the wind.
        if (flags & ParticleGravityBySize)
        {
            if (p.size > 0.00001f)
                p.velocity.y +=
                    (flags & ParticleGravityDivided) ? p.gravity * s / p.size : s * p.gravity * p.size;
        }
        else
            p.velocity.y += p.gravity * s;
        p.position += p.velocity * s;
        ++i;
    }
    m_Elapsed += dt;
    // An empty system empties its pool; Emit sizes it again at the next birth.
    if (m_LiveCount == 0) m_Pool.clear();
}

// ---- Emission ---------------------------------------------------------------------------------------

FloatVector CParticleSystem::EmitterOffset() const
{
    // Offsets are in the emitter's unrotated frame and centred on it: type 0 is a rectangle, type
    // 1 an ellipse, and any other type emits from the centre.
    const float w = m_Template.emitterSize.x, h = m_Template.emitterSize.y;
    const bool outline = m_Template.flags & ParticleOutline;
    FloatVector o;
    switch (m_Template.emitterType)
    {
    case 0:
        if (!outline)
        {
            o.y = RandFloat() * h - h / 2;
            o.x = RandFloat() * w - w / 2;
        }
        else
        {
            // An outline point lies a distance d along the perimeter, walked from corner (w/2,
            // -h/2); e.g. w = 100, h = 50 and d = 120 give (50, 5) on the right edge. The last
            // case holds only d equal to the full perimeter.
            const float d = RandFloat() * (2 * h + 2 * w);
            if (d < w)
                o = FloatVector(w / 2 - d, -h / 2);
            else if (d < w + h)
                o = FloatVector(w / 2, -h / 2 + (w + h - d));
            else if (d < 2 * w + h)
                o = FloatVector(d - 3 * w / 2 - h, h / 2);
            else if (d < 2 * w + 2 * h)
                o = FloatVector(-w / 2, d - 2 * w - 3 * h / 2);
            else
                o = FloatVector(-w / 2, -h / 2);
        }
        break;
    case 1:
        if (outline)
        {
            // The 6.29 bound makes the angle range a full turn.
            const float a = RandFloat() * 6.29f;
            o = FloatVector(misc::Cos(a) * w / 2, misc::Sin(a) * h / 2);
        }
        else
        {
            // Three tries pick a point of the bounding box inside the ellipse. If all miss, x is
            // taken on the ellipse at a random angle and y uniformly between the ellipse's two
            // edges at that x.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                o.y = RandFloat() * h - h / 2;
                o.x = RandFloat() * w - w / 2;
                if (o.x * o.x / ((w / 2) * (w / 2)) + o.y * o.y / ((h / 2) * (h / 2)) <= 1.0f) return o;
            }
            const float a = RandFloat() * 3.145f;
            o.x = misc::Cos(a) * w / 2;
            const float y = std::fabs(misc::Sin(a) * h / 2);
            o.y = y - RandFloat() * 2 * y;
        }
        break;
    default:
        break;
    }
    return o;
}

void CParticleSystem::Spawn(Particle& p, float t, int i, int n, const FloatVector& move)
{
    const ParticleTemplate& tp = m_Template;
    // The age is the part of the step since birth, so the particles of one step start at different
    // ages.
    p.age = Saturate<uint16_t>(t);

    FloatVector o = EmitterOffset();
    if (std::fabs(o.x) > 0.0001f || std::fabs(o.y) > 0.0001f)
    {
        // Rotates the offset by the emitter angle less the travel orientation and rotation,
        // keeping its length.
        const float theta = tp.emitterAngle - m_Orientation - m_Rotation;
        const float length = std::sqrt(o.x * o.x + o.y * o.y);
        const float ux = o.x / length, uy = o.y / length;
        const float c = misc::Cos(theta), s = misc::Sin(theta);
        o = FloatVector((ux * c + uy * s) * length, (uy * c - ux * s) * length);
    }
    p.position = tp.position + o;
    // Birth i of n is moved i/n of the way back toward the previous position; later births in i
    // are also older, so each is placed where the emitter was when it was born.
    if (m_HasPreviousPosition)
        p.position += FloatVector(move.x * float(i) / float(n), move.y * float(i) / float(n));
    p.origin.Set(p.position);

    p.radial = RR(tp.radialMin, tp.radialMax);
    p.gravity = RR(tp.gravityMin, tp.gravityMax);
    p.wind = (tp.flags & ParticleWind) ? RR(tp.windMin, tp.windMax) : 0.0f;
    p.tangential = RR(tp.tangentialMin, tp.tangentialMax);

    // Direction 0 points toward negative y, and the spread is centred on the direction.
    const float a = RandFloat() * tp.spread + (tp.direction + m_Orientation + m_Rotation - tp.spread / 2);
    const float speed = RR(tp.speedMin, tp.speedMax);
    p.velocity = FloatVector(misc::Sin(a) * speed, -misc::Cos(a) * speed);

    // Lives from any range of the data stay within 0 .. 65500 ms.
    const float life = RR(tp.lifeMin, tp.lifeMax);
    p.life = life >= kMaxLifeMs ? uint16_t(kMaxLifeMs) : Saturate<uint16_t>(life);
    // Half a life of at least half a millisecond keeps the rates finite for lives of 0 and 1.
    const float h2 = std::max(float(p.life) / 2.0f, 0.5f);

    // Channels are drawn alpha first, then red, green and blue.
    static const int kOrder[4] = {3, 0, 1, 2};
    float base[4];
    // Each channel gets one random base offset that is added to all three key colours, so a
    // particle's colours shift together.
    for (int c : kOrder) base[c] = RandFloat() * float(Channel(tp.baseColorVariation, c));
    for (int c : kOrder)
    {
        const int from = Channel(tp.startColor, c), mid = Channel(tp.midColor, c);
        // The start colour is drawn between startColor and a point toward midColor that
        // colorVariation sets; e.g. from 0, mid 200 and variation 128 give a start between 0 and
        // about 100.
        const float to = float(from) + float((mid - from) * Channel(tp.colorVariation, c)) / 255.0f;
        p.startColor[c] = ChannelByte(RR(float(from), to) + base[c]);
        p.midColor[c] = ChannelByte(float(mid) + base[c]);
        p.endColor[c] = ChannelByte(float(Channel(tp.endColor, c)) + base[c]);
    }

    const float* size = tp.size;
    float r = RandFloat() * size[4];
    // size holds birth, half, death, variation and addition. With r the random addition, the rates
    // bring the size to half + r at half life and to death + r at the end.
    p.size = RR(size[0], size[0] + (size[1] - size[0]) * size[3]) + r;
    p.sizeRate1 = (r + size[1] - p.size) / h2;
    p.sizeRate2 = (size[2] - size[1]) / h2;

    const float* spin = tp.spin;
    const float turn = m_Orientation + m_Rotation;
    r = RandFloat() * spin[4];
    // Spin follows the same scheme, offset by the emitter's turn.
    p.angle = RR(spin[0] + turn, spin[0] + (spin[1] - spin[0]) * spin[3] + turn) + r;
    p.spinRate1 = (r + spin[1] + turn - p.angle) / h2;
    p.spinRate2 = (spin[2] - spin[1]) / h2;
    // With random spin, half the particles turn the other way.
    if ((tp.flags & ParticleRandomSpin) && RandFloat() > 0.5f)
    {
        p.spinRate1 = -p.spinRate1;
        p.spinRate2 = -p.spinRate2;
    }
}

void CParticleSystem::Emit(uint32_t dt)
{
    const int flags = m_Template.flags;
    // Without the orient flag, the travel direction never turns the births.
    if (!(flags & ParticleOrient)) m_Orientation = 0;

    int32_t n = 0;
    if (flags & ParticleBurst)
    {
        // A burst emits its whole emission once per Reset.
        if (m_BurstPending)
        {
            n = Saturate<int32_t>(m_Template.emission);
            m_BurstPending = false;
        }
    }
    else if ((flags & ParticleContinuous) || float(m_Elapsed) < m_Template.systemLife)
    {
        // The accumulator keeps the milliseconds not yet spent on births, and k is the interval
        // between births; e.g. 30 per second gives k = 33.3, so a 50 ms step emits 1 and keeps
        // 16.7 ms.
        m_Accumulator += float(dt);
        // With no positive emission, or with emission stopped, unspent time is dropped rather than
        // saved up.
        if (!(m_Template.emission > 0.0f) || (flags & ParticleStopEmit))
            m_Accumulator = 0;
        else
        {
            const float k = 1000.0f / m_Template.emission;
            n = Saturate<int32_t>(m_Accumulator / k);
            m_Accumulator -= k * float(n);
        }
    }
    if (n <= 0) return;

    const FloatVector move = m_PreviousPosition - m_Template.position;
    const uint32_t capacity = uint32_t(std::max(m_Template.maxParticles, 0));
    // The pool only grows here, to the template's current capacity.
    if (m_Pool.size() < capacity) m_Pool.resize(capacity);

    for (int i = 0; i < n; ++i)
    {
        const float t = float(i) / float(n) * float(dt);
        // t only grows with i, so once past the longest life no later birth of this step can happen.
        if (t > m_Template.lifeMax) break;
        // A template loaded with a smaller capacity may leave more particles alive than it allows.
        if (m_LiveCount >= capacity || m_LiveCount >= m_Pool.size()) break;
        Particle& p = m_Pool[m_LiveCount++];
        Spawn(p, t, i, n, move);
    }
}

// ---- Movement and settings ----------------------------------------------------------------------------

void CParticleSystem::SetEmiterSize(float width, float height)
{
    const core::HeldRange reach{-kMaxReach, kMaxReach};
    // Each side is held within plus and minus kMaxReach.
    m_Template.emitterSize = misc::FloatVector(core::Held(width, reach), core::Held(height, reach));
}

void CParticleSystem::SetLocation(float x, float y)
{
    // A position within a screen position's reach, as every position is; NaN gives 0.
    x = core::Held(x, core::kReachRange);
    y = core::Held(y, core::kReachRange);
    const FloatVector move = FloatVector(x, y) - m_Template.position;
    const bool drag = m_Template.flags & ParticleDrag;
    // Every slot's birth point follows the move, so pulls about the birth point move with the
    // emitter; with drag, the particles themselves move too.
    for (Particle& p : m_Pool)
    {
        p.origin.Add(move);
        if (drag) p.position += move;
    }

    if ((m_Template.flags & ParticleOrient) && (std::fabs(move.x) > 0.0001f || std::fabs(move.y) > 0.0001f))
    {
        const float length = std::sqrt(move.x * move.x + move.y * move.y);
        // The orientation is the travel's angle from the positive y direction, negative for travel
        // toward positive x; e.g. a move of (0, 10) gives 0 and a move of (10, 0) gives about
        // -1.57.
        const FloatVector u(move.x / length, -move.y / length);
        const float product = std::sqrt(u.x * u.x + u.y * u.y);
        float c = product < 0.0001f ? 0.0f : -u.y / product;
        // Rounding can take the cosine just past 1, where Acos gives NaN.
        c = std::clamp(c, -1.0f, 1.0f);
        m_Orientation = misc::Acos(c);
        if (-u.x < 0) m_Orientation = -m_Orientation;
    }
    else
        m_Orientation = 0;

    // The first placement has no travel, because its previous position is the new one.
    m_PreviousPosition = m_HasPreviousPosition ? m_Template.position : FloatVector(x, y);
    m_HasPreviousPosition = true;
    m_Template.position = FloatVector(x, y);
}

void CParticleSystem::SetEmission(float emission)
{
    emission = core::Held(emission, core::HeldRange{0, kMaxEmission});
    if (emission == 0.0f)
    {
        m_Template.emission = 0;
        return;
    }
    // When the capacity was sized by the rate, it grows with the rate and never shrinks; e.g.
    // factor 3 with emission 200 lifts a capacity of 300 to 600, up to kMaxCapacity.
    if (m_CapacityFactor > 0)
    {
        const int32_t n = Saturate<int32_t>(emission * m_CapacityFactor);
        if (m_Template.maxParticles < n) m_Template.maxParticles = std::min(n, kMaxCapacity);
    }
    m_Template.emission = emission;
}

void CParticleSystem::PauseTimer(bool pause)
{
    if (core::CTimer* timer = GetTimer()) timer->Pause(pause);
}

bool CParticleSystem::IsTimerPaused() const
{
    const core::CTimer* timer = GetTimer();
    return timer && timer->IsPaused();
}

bool CParticleSystem::SetTextureById(const StringA88& id)
{
    CTexture* texture = core::CTextureManager::Instance().GetItem(id.c_str());
    // A missing texture still clears the current one, so Render then draws nothing; the template's
    // id changes only on success.
    m_Texture = texture;
    if (!texture) return false;
    // Skips assigning the id to itself when called with the template's own field.
    if (&id != &m_Template.textureId) m_Template.textureId = id;
    return true;
}

void CParticleSystem::SetDirection(float degrees)
{
    // Converts degrees to radians, with 6.29 taken as the full turn as elsewhere in this file.
    m_Template.direction = degrees / 360.0f * 6.29f;
}

void CParticleSystem::SetSpread(float degrees)
{
    m_Template.spread = degrees / 360.0f * 6.29f;
}

void CParticleSystem::SetLifeMax(float ms)
{
    m_Template.lifeMax = ms > 0 ? ms : 0.0f;
}

void CParticleSystem::SetLifeMin(float ms)
{
    m_Template.lifeMin = ms > 0 ? ms : 0.0f;
}

void CParticleSystem::SetSizes(float birth, float half, float death, float variation, float addition)
{
    const float values[5] = {birth, half, death, variation, addition};
    // Negative birth, half, death and variation values are held at 0; the addition may be
    // negative.
    for (int i = 0; i < 4; ++i) m_Template.size[i] = values[i] < 0 ? 0.0f : values[i];
    m_Template.size[4] = addition;
}

void CParticleSystem::SetWindDirection(float radians)
{
    m_Template.windDirection = radians;
    m_Template.windVector = FloatVector(misc::Cos(radians), misc::Sin(radians));
}

void CParticleSystem::SetMaxParticles(int32_t count)
{
    m_Template.maxParticles = count < 0 ? 0 : count;
}

// ---- Drawing ------------------------------------------------------------------------------------------

void CParticleSystem::Render(CRenderer& renderer) const
{
    if (!m_Texture) return;
    // Particle positions are mapped by the renderer's current matrix together with the aspect
    // transform.
    const FloatMatrix m = renderer.GetMatrix().Multiply(renderer.GetRenderState().GetAspect());
    CRenderBatcher& batcher = renderer.GetBatcher();
    batcher.SetBlendMode((m_Template.flags & ParticleAdditive) ? BlendAdditive : BlendNormal);
    CSurface* surface = m_Texture->GetSurface();
    batcher.SetTexture(0, surface ? surface->GetD3DTexture() : nullptr);
    const CPixelShader* shader = renderer.GetRenderState().GetPixelShader();
    batcher.SetPixelShader(shader ? shader->GetHandle() : nullptr);

    const core::CApplication* app = core::CApplication::Instance();
    // Costs are sampled only at the light debug level or above.
    const bool sample = app && app->GetDebugLevel() >= core::CApplication::DebugLight;
    CParticleStatistics* statistics = sample ? &CParticleStatistics::Instance() : nullptr;

    const Color& tint = renderer.GetColor();
    // This is checked after the batcher state is set; a fully transparent tint draws nothing.
    if (tint.alpha == 0) return;
    const float factor[4] = {float(tint.red) / 255.0f, float(tint.green) / 255.0f, float(tint.blue) / 255.0f,
                             float(tint.alpha) / 255.0f};

    const float width = float(m_Texture->GetWidth()), height = float(m_Texture->GetHeight());
    // These are the half extents of a quad of size 1: the texture's size times the system's scale.
    const float hx = width * m_Scale.x / 2, hy = height * m_Scale.y / 2;
    const bool animated = m_Texture->IsAnimated();
    const UVRect& still = m_Texture->GetSurfaceRect();
    CRenderState& state = renderer.GetRenderState();
    // The pixels the particles cover, each quad's box cut to the window: past the budget the rest are
    // not drawn, so that no declaration, script or scale holds the frame in the raster.
    const float windowWidth = float(renderer.GetWidth()), windowHeight = float(renderer.GetHeight());
    double covered = 0;

    for (int i = 0; i < m_LiveCount; ++i)
    {
        const Particle& p = m_Pool[i];
        // Sizes below 0.1, and NaN sizes, are skipped.
        if (!(p.size >= 0.1f)) continue;
        if (statistics)
        {
            // Fill rate counts the quad's scaled area, and source pixels count the whole texture
            // read once.
            statistics->AddFillRate(m_Template.id,
                                    p.size * p.size * (width * m_Scale.x) * (height * m_Scale.y), 1);
            statistics->AddSourcePixels(m_Template.id, width * height, 1);
        }
        const float x0 = p.position.x - hx * p.size, y0 = p.position.y - hy * p.size;
        const float x1 = p.position.x + hx * p.size, y1 = p.position.y + hy * p.size;
        const UVRect& uv =
            animated ? m_Texture->GetFrameSurfaceRect(unsigned(m_Texture->GetFrameByTime(p.age))) : still;

        FloatMatrix t = m;
        // Rotation turns the quad about the particle's position, and the renderer's matrix applies
        // after it.
        if (std::fabs(p.angle) > 0.01f)
            t = misc::MatrixTranslation(-p.position.x, -p.position.y)
                    .Multiply(misc::MatrixRotation(p.angle))
                    .Multiply(misc::MatrixTranslation(p.position.x, p.position.y))
                    .Multiply(m);

        // Colours run from start to mid over the first half of life and from mid to end over the
        // second; half is at least 1, which avoids dividing by zero for lives of 0 and 1.
        const int half = std::max(p.life / 2, 1);
        const uint8_t* from;
        const uint8_t* to;
        float k;
        if (p.age < half)
        {
            from = p.startColor, to = p.midColor;
            k = float(p.age) / float(half);
        }
        else
        {
            from = p.midColor, to = p.endColor;
            k = float(p.age - half) / float(half);
        }
        uint32_t channel[4];
        for (int c = 0; c < 4; ++c)
            channel[c] = Saturate<uint8_t>((float(from[c]) + float(to[c] - from[c]) * k) * factor[c]);
        // Packed as alpha, red, green, blue from the high byte to the low.
        const uint32_t color = (channel[3] << 24) | (channel[0] << 16) | (channel[1] << 8) | channel[2];

        const FloatVector c00 = FloatVector(x0, y0) * t, c10 = FloatVector(x1, y0) * t;
        const FloatVector c01 = FloatVector(x0, y1) * t, c11 = FloatVector(x1, y1) * t;
        // The transformed quad's bounding box, cut to the window, adds to the frame's covered
        // pixels.
        const float left = std::max(std::min({c00.x, c10.x, c01.x, c11.x}), 0.0f);
        const float right = std::min(std::max({c00.x, c10.x, c01.x, c11.x}), windowWidth);
        const float top = std::max(std::min({c00.y, c10.y, c01.y, c11.y}), 0.0f);
        const float bottom = std::min(std::max({c00.y, c10.y, c01.y, c11.y}), windowHeight);
        if (right > left && bottom > top) covered += double(right - left) * double(bottom - top);
        // The quad that passes the budget is not drawn either, and the warning is printed once per
        // id.
        if (covered > kMaxFramePixels)
        {
            if (CLog::Instance().IsFirstReport("particle frame budget", m_Template.id.c_str()))
                CLog::Instance().Print(
                    kChannel, LogWarning,
                    "particle \"%s\" covers more than %g pixels in a frame; the rest of its "
                    "particles are not drawn",
                    m_Template.id.c_str(), double(kMaxFramePixels));
            break;
        }
        // Room for what clipping may make of the two triangles.
        Vertex v[CRenderState::kMaxClippedVertices];
        v[0] = Vertex{c00.x, c00.y, 0, 1, color, 0, uv.u1, uv.v1};
        v[1] = Vertex{c10.x, c10.y, 0, 1, color, 0, uv.u2, uv.v1};
        v[2] = Vertex{c01.x, c01.y, 0, 1, color, 0, uv.u1, uv.v2};
        // The two triangles share the c01-c10 diagonal.
        v[3] = v[2];
        v[4] = v[1];
        v[5] = Vertex{c11.x, c11.y, 0, 1, color, 0, uv.u2, uv.v2};
        int count = 6;
        state.ClipVertices(v, count, CRenderState::kMaxClippedVertices);
        // Clipping can drop the quad entirely; fewer than 3 vertices draw nothing.
        if (count >= 3) batcher.AddPrimitives(platform::D3DPT_TRIANGLELIST, v, uint32_t(count));
    }
}

} // namespace ko::graphics
