// The abstract object inside a clip: its key-point animation (clock, type, direction, state,
// interpolation, path following) and its sound points. The kinds supply drawing and the visual
// properties through the virtual operations, which keep their slot order for the script bindings.
#pragma once

#include "anim/ClipRecords.h"
#include "core/math/Color.h"
#include "core/math/Location.h"
#include "core/math/Poly4.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "core/time/TimerWrapper.h"

#include <cstdint>
#include <vector>

namespace ko::graphics
{
class CRenderer;
}

namespace ko::misc::anim
{

class CPathObject;

class CClipObject
{
public:
    using KeyPoint = ClipObjectBase::KeyPoint;
    using SoundPoint = ClipObjectBase::SoundPoint;

    // Finds the clip's path objects by id while objects load.
    class LoadPathHelper
    {
    public:
        virtual ~LoadPathHelper() = default;
        virtual CPathObject* GetPath(const StringA88& id) const = 0;
    };

    enum AnimationStates
    {
        AnimationStatePlaying = 0,
        AnimationStatePaused = 1,
        AnimationStateStopped = 2
    };
    enum AnimationTypes
    {
        AnimationTypeOnce = 0,
        AnimationTypeLoop = 1,
        AnimationTypePingPong = 2
    };
    enum AnimationDirections
    {
        AnimationDirectionForward = 0,
        AnimationDirectionBackward = 1
    };
    enum FlipFlags
    {
        FlipHorizontal = 1,
        FlipVertical = 2
    };

    CClipObject();
    CClipObject& operator=(const CClipObject&) = delete;

    // The virtual operations, in slot order.
    virtual ~CClipObject();
    virtual void Draw(graphics::CRenderer& renderer) = 0;
    virtual void Update();
    virtual StringA88 GetResourceId() const;
    virtual FloatVector GetPos() const = 0;
    virtual void SetPoly(const Poly4& poly) = 0;
    virtual Poly4 GetPoly() const = 0;
    virtual void ResetPoly() = 0;
    virtual void SetAngle(float angle) = 0;
    virtual float GetAngle() const = 0;
    virtual void SetColor(const graphics::Color& color) = 0;
    virtual graphics::Color GetColor() const = 0;
    virtual void SetAdditiveBlend(bool additive) = 0;
    virtual bool IsAdditiveBlend() const = 0;
    virtual int GetFlipFlags() const = 0;
    virtual void SetFlipFlags(int flags) = 0;
    virtual void AddFlipFlags(int flags);
    virtual void RemFlipFlags(int flags);
    virtual int GetCustomFlags() const = 0;
    virtual void SetCustomFlags(int flags) = 0;
    virtual void AddCustomFlags(int flags);
    virtual void RemCustomFlags(int flags);
    // Snapping comes from the record only.
    virtual void SnapToPath(bool snap);
    virtual void SetPath(CPathObject* path);
    virtual Location GetLocation() const;
    virtual bool IsContains(const FloatVector& point) const;
    virtual void Reload();
    virtual void Load(const ClipObjectBase* record, const LoadPathHelper& paths);
    virtual const char* GetType() const = 0;
    virtual CClipObject* Clone() const = 0;
    virtual void DisableSounds(bool disable);
    virtual void StopAllSounds();
    virtual void SetTime(int32_t time, bool apply);
    virtual void MoveTime(int32_t time, bool apply);
    virtual void Play();
    virtual void Pause();
    virtual void Stop();
    // Places the object without projecting onto its path.
    virtual void SetPosDirect(const FloatVector& pos) = 0;

    const StringA88& GetId() const;
    const ClipObjectBase* GetRecord() const { return m_Record; }
    // Projected onto the path first when the record snaps to one.
    void SetPos(const FloatVector& pos);
    bool IsSnapToPath() const { return m_Record && m_Record->snap; }
    CPathObject* GetPath() const { return m_Path; }
    int32_t GetUserFlags() const { return m_UserFlags; }
    void SetUserFlags(int32_t flags) { m_UserFlags = flags; }
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible) { m_Visible = visible; }
    bool IsSoundsDisabled() const { return m_SoundsDisabled; }

    // The current look as a key point; its time and interpolate fields mean nothing.
    KeyPoint GetState() const;
    // The sound of the first sound point at that time; empty when none.
    StringA88 GetSound(int32_t time) const;
    // The animation time shown to scripts, from the clock, type and direction.
    int32_t GetTime() const;
    // The time of the last key point, doubled for ping-pong.
    int32_t GetPeriodTime() const;
    void SetAnimationType(int32_t type);
    void SetAnimationDirection(int32_t direction);
    uint8_t GetAnimationType() const { return m_AnimationType; }
    uint8_t GetAnimationDirection() const { return m_AnimationDirection; }
    uint8_t GetAnimationState() const { return m_AnimationState; }

    // The first key point at that time, or null; the object first takes its own copy of its key points
    // so that the caller may change it.
    KeyPoint* FindKeyPoint(int32_t time);
    int GetKeyPointCount() const;
    const KeyPoint* GetKeyPoints() const { return m_KeyPoints; }
    void MakeOwnKeyPoints();
    bool OwnsKeyPoints() const { return m_OwnsKeyPoints; }
    // The last interpolated state and the key points it came from (-1 before any).
    const KeyPoint& GetCurrent() const { return m_Current; }
    int GetSegmentStart() const { return m_SegmentStart; }
    int GetSegmentEnd() const { return m_SegmentEnd; }
    const core::CTimerWrapper& GetTimer() const { return m_Timer; }
    core::CTimerWrapper& GetTimer() { return m_Timer; }

    // The object's clock: its timer's time, else the application time since its start. Never below 0:
    // a clock set before the start shows the start.
    int32_t GetElapsed() const;
    // Applies the key points due since the last application when the clock moved.
    void UpdateKeyPoints();
    void ApplyTime();

    // Interpolation between two key points into the current state; x is held to 0..1.
    void Interpolate(float x, int start, int end);
    // The distance between two path distances the shorter way round a closed path.
    static float InterpolatePathDistance(float x, float start, float end, bool closedPath);

protected:
    // The base copy used by the kinds' Clone: a timer of its own and, when the source owned its key
    // points, its own copy of them.
    CClipObject(const CClipObject& other);

    void ApplyKeyPoint(const KeyPoint& keyPoint, bool fireSound, int32_t soundKey);
    int32_t GetRawElapsed() const;
    // Loop and ping-pong need a period that moves the walk on; without one the object plays once.
    int EffectiveAnimationType() const;
    void EnsureTimer();

    CPathObject* m_Path = nullptr;
    const ClipObjectBase* m_Record = nullptr;
    int32_t m_UserFlags = 0;
    bool m_SoundsDisabled = false;
    bool m_Visible = true;
    bool m_OwnsKeyPoints = false;
    uint8_t m_AnimationState = AnimationStateStopped;
    uint8_t m_AnimationType = AnimationTypeOnce;
    uint8_t m_AnimationDirection = AnimationDirectionForward;
    int32_t m_LastApplied = -1;
    const KeyPoint* m_KeyPoints = nullptr;
    int m_SegmentStart = -1;
    int m_SegmentEnd = -1;
    KeyPoint m_Current;
    core::CTimerWrapper m_Timer;
    int32_t m_StartTime = 0;
    std::vector<KeyPoint> m_OwnKeyPoints;
};

} // namespace ko::misc::anim
