// One particle emitter made from a declared template: spawns small textured quads with random start
// values, moves them under their accelerations, turns, scales and recolours them over their life, and
// draws them through the renderer's batcher. Runs on its own timer.
#pragma once

#include "anim/particles/ParticleTemplate.h"
#include "core/time/TimerWrapper.h"

#include <cstdint>
#include <vector>

namespace ko::graphics
{

class CRenderer;
class CTexture;

// Two 16-bit coordinates: a particle's birth point, kept in whole units.
struct ShortPoint
{
    int16_t x = 0;
    int16_t y = 0;

    void Clear() { x = y = 0; }
    void Set(const misc::FloatVector& v);
    misc::FloatVector ToFloat() const { return misc::FloatVector(float(x), float(y)); }
    void Add(const misc::FloatVector& v);
};

struct Particle
{
    float angle;
    float spinRate1; // first half of life, per ms
    float spinRate2; // second half
    float size;
    float sizeRate1;
    float sizeRate2;
    float gravity;
    float wind;
    float radial;
    float tangential;
    uint16_t life;         // ms
    uint16_t age;          // ms
    uint8_t startColor[4]; // red, green, blue, alpha
    uint8_t midColor[4];
    uint8_t endColor[4];
    misc::FloatVector position;
    misc::FloatVector velocity;
    ShortPoint origin;
};
static_assert(sizeof(Particle) == 76, "the pool's record");

class CParticleSystem
{
public:
    static constexpr int32_t kMaxCapacity = 512;
    // What a declaration may ask for, beyond which it is held: a particle's life (its age is 16-bit);
    // births a second, 512 a millisecond, more than any system holds; a size factor that lets a one-pixel
    // picture span the virtual screen; an emitter box within four screens.
    static constexpr float kMaxLifeMs = 65500.0f;
    static constexpr float kMaxEmission = 512000.0f;
    static constexpr float kMaxSize = 1024.0f;
    static constexpr float kMaxReach = 4096.0f;
    // The pixels one system's particles may cover in a frame, eight times a 1024 x 768 window: about a
    // quarter of a frame at 60 a second in the raster (a smoke of 40 puffs of 256 x 256 covers three).
    static constexpr float kMaxFramePixels = 8.0f * 1024.0f * 768.0f;

    // The system steps on the timer it is given, and owns it; null gives a system that never steps.
    explicit CParticleSystem(core::CTimer* timer = nullptr);
    // Copies own a clone of the timer.
    CParticleSystem(const CParticleSystem&) = default;
    CParticleSystem& operator=(const CParticleSystem&) = default;

    // Takes the template of that id (the particles already alive stay); false when there is none.
    bool LoadById(const StringA88& id);
    void Reset();
    // One step of the timer's frame delta.
    void Update();
    void Step(uint32_t ms);
    // Runs forward by total ms in steps of step ms, moving the timer along.
    void Advance(uint32_t total, uint32_t step);
    // The part of a pre-run of total ms a player could tell from a shorter one: past the longest
    // particle life (and, for a timed system, its own life) more steps change nothing to be seen.
    // Never beyond kMaxPreRunMs.
    uint32_t VisiblePreRun(uint32_t total, uint32_t step) const;
    static constexpr uint32_t kMaxPreRunMs = 600000;
    void Render(CRenderer& renderer) const;

    int GetLifeParticlesCount() const { return m_LiveCount; }
    bool IsDead() const;

    void SetLocation(float x, float y);
    misc::FloatVector GetLocation() const { return m_Template.position; }
    void SetRotation(float radians) { m_Rotation = radians; }
    float GetRotation() const { return m_Rotation; }
    void SetScale(const misc::FloatVector& scale) { m_Scale = scale; }
    const misc::FloatVector& GetScale() const { return m_Scale; }
    void DropOldPos() { m_HasPreviousPosition = false; }
    bool HasOldPos() const { return m_HasPreviousPosition; }
    float GetOrientation() const { return m_Orientation; }

    int GetFlags() const { return m_Template.flags; }
    void SetFlags(int flags) { m_Template.flags = flags; }
    float GetEmission() const { return m_Template.emission; }
    // Held as a declaration's is (NaN and below 0 give 0).
    void SetEmission(float emission);
    misc::FloatVector GetEmiterSize() const { return m_Template.emitterSize; }
    // Each side held within kMaxReach either way, as a declaration's is; NaN gives 0.
    void SetEmiterSize(const misc::FloatVector& size) { SetEmiterSize(size.x, size.y); }
    void SetEmiterSize(float width, float height);

    void SetTimer(core::CTimer* timer) { m_Timer.Reset(timer); }
    // Null once the timer was removed (by a script, or with its group): it is never read after.
    core::CTimer* GetTimer() { return m_Timer.GetIfOwn(); }
    const core::CTimer* GetTimer() const { return m_Timer.GetIfOwn(); }
    // Given a timer that has been removed since.
    bool HasLostTimer() const { return m_Timer.Expired(); }
    void PauseTimer(bool pause);
    bool IsTimerPaused() const;

    bool SetTextureById(const StringA88& id);
    const CTexture* GetTexture() const { return m_Texture; }

    // Setters that store into the template; directions in degrees.
    void SetDirection(float degrees);
    void SetSpread(float degrees);
    void SetLifeMax(float ms);
    void SetLifeMin(float ms);
    void SetSizes(float birth, float half, float death, float variation, float addition);
    void SetStartColor(const Color& c) { m_Template.startColor = c; }
    void SetMidColor(const Color& c) { m_Template.midColor = c; }
    void SetEndColor(const Color& c) { m_Template.endColor = c; }
    void SetEmiterAngle(float radians) { m_Template.emitterAngle = radians; }
    void RestartBurst() { m_BurstPending = true; }
    void SetWindDirection(float radians);
    void SetMaxParticles(int32_t count);
    int32_t GetMaxParticles() const { return m_Template.maxParticles; }

    const ParticleTemplate& GetTemplate() const { return m_Template; }
    const Particle* GetParticles() const { return m_Pool.data(); }
    size_t GetPoolSize() const { return m_Pool.size(); }
    uint32_t GetElapsed() const { return m_Elapsed; }
    float GetCapacityFactor() const { return m_CapacityFactor; }

private:
    void UpdateParticles(uint32_t dt);
    void Emit(uint32_t dt);
    void Spawn(Particle& p, float t, int i, int n, const misc::FloatVector& move);
    misc::FloatVector EmitterOffset() const;

    std::vector<Particle> m_Pool; // slots 0 .. live count - 1 are alive
    ParticleTemplate m_Template;
    core::CTimerWrapper m_Timer;
    CTexture* m_Texture = nullptr;
    float m_Orientation = 0;
    uint32_t m_Elapsed = 0;
    misc::FloatVector m_PreviousPosition;
    float m_CapacityFactor = -1;
    float m_Accumulator = 0;
    float m_Rotation = 0;
    misc::FloatVector m_Scale{1.0f, 1.0f};
    bool m_BurstPending = true;
    bool m_HasPreviousPosition = false;
    uint16_t m_LiveCount = 0;
};

} // namespace ko::graphics
