/*
 * Keyframe animation for one clip object. A record from the clip data supplies the key points,
 * which stay shared until MakeOwnKeyPoints makes a private copy for editing, along with the sound
 * points and the starting state. Elapsed time is the application clock minus m_StartTime until the
 * object is first paused or stopped; from then on an attached timer holds it. UpdateKeyPoints
 * calls ApplyTime whenever the elapsed time differs from m_LastApplied. ApplyTime interpolates
 * directly while stopped; while playing, it walks the key points passed since the last
 * application, applying each and starting its sound, then interpolates toward the next one.
 */
#include "anim/ClipObject.h"

#include "anim/ClipSoundList.h"
#include "anim/PathObject.h"
#include "core/time/TimeManager.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace ko::misc::anim
{

namespace
{

// Holds 64-bit time differences to the int32 range. For example, a clock of 2,000,000,000 minus a
// time of -500,000,000 gives 2,500,000,000, which is held at 2,147,483,647.
int32_t SaturateInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t AppTime()
{
    return core::CTimeManager::Instance().GetTime();
}

// num / den held to 0..1; equal times (den 0) give the segment's start.
float Fraction(int64_t num, int64_t den)
{
    if (den == 0) return 0.0f;
    const double x = double(num) / double(den);
    return x > 0 ? (x < 1 ? float(x) : 1.0f) : 0.0f;
}

int16_t SaturateChannel(double v)
{
    // Truncates toward zero, then clamps. For NaN both comparisons fail, so it returns 0; -40000.7
    // becomes -40000, then -32768.
    v = std::trunc(v);
    if (!(v >= -32768.0)) return v != v ? 0 : -32768;
    if (v > 32767.0) return 32767;
    return static_cast<int16_t>(v);
}

// |d| without its whole part when it is past 1.001; a negative distance counts from the end.
float NormalizeDistance(float d)
{
    float r = std::fabs(d);
    if (r > 1.001f) r -= std::floor(r);
    if (d < 0) r = 1.0f - r;
    return r;
}

const StringA88& EmptyId()
{
    static const StringA88 empty;
    return empty;
}

} // namespace

// Elapsed time counts from construction until SetTime or MoveTime moves the start.
CClipObject::CClipObject() : m_StartTime(AppTime()) {}

// The key point pointer is shared with the source unless the source owns a copy. In that case the
// copy takes its own vector and points at it, since the copied pointer would still point into the
// source's vector.
CClipObject::CClipObject(const CClipObject& other)
    : m_Path(other.m_Path), m_Record(other.m_Record), m_UserFlags(other.m_UserFlags),
      m_SoundsDisabled(other.m_SoundsDisabled), m_Visible(other.m_Visible), m_OwnsKeyPoints(false),
      m_AnimationState(other.m_AnimationState), m_AnimationType(other.m_AnimationType),
      m_AnimationDirection(other.m_AnimationDirection), m_LastApplied(other.m_LastApplied),
      m_KeyPoints(other.m_KeyPoints), m_SegmentStart(other.m_SegmentStart), m_SegmentEnd(other.m_SegmentEnd),
      m_Current(other.m_Current), m_Timer(other.m_Timer), m_StartTime(other.m_StartTime)
{
    if (other.m_OwnsKeyPoints)
    {
        m_OwnKeyPoints = other.m_OwnKeyPoints;
        m_KeyPoints = m_OwnKeyPoints.data();
        m_OwnsKeyPoints = true;
    }
}

CClipObject::~CClipObject()
{
    // CClipSoundList tracks sounds by object pointer, so the sounds this object started are
    // stopped before its address goes away.
    CClipSoundList::StopAll(this);
}

void CClipObject::Update() {}

StringA88 CClipObject::GetResourceId() const
{
    return StringA88();
}

void CClipObject::AddFlipFlags(int flags)
{
    SetFlipFlags(GetFlipFlags() | flags);
}

void CClipObject::RemFlipFlags(int flags)
{
    SetFlipFlags(GetFlipFlags() & ~flags);
}

void CClipObject::AddCustomFlags(int flags)
{
    SetCustomFlags(GetCustomFlags() | flags);
}

void CClipObject::RemCustomFlags(int flags)
{
    SetCustomFlags(GetCustomFlags() & ~flags);
}

void CClipObject::SnapToPath(bool) {}

void CClipObject::SetPath(CPathObject* path)
{
    m_Path = path;
}

Location CClipObject::GetLocation() const
{
    Location location;
    location.pos = GetPos();
    location.contour = GetPoly();
    location.angle = GetAngle();
    return location;
}

bool CClipObject::IsContains(const FloatVector& point) const
{
    return GetLocation().IsContains(point);
}

void CClipObject::Reload() {}

void CClipObject::Load(const ClipObjectBase* record, const LoadPathHelper& paths)
{
    // Owned key points are dropped and m_KeyPoints points back into the record. A record with no
    // key points gives null, which makes GetKeyPointCount 0.
    m_OwnKeyPoints.clear();
    m_OwnsKeyPoints = false;
    StopAllSounds();
    m_KeyPoints = record->keyPointCount ? record->KeyPoints() : nullptr;
    m_Record = record;
    m_SegmentStart = m_SegmentEnd = -1;

    // On a new object no path is set yet, so the record's position is not snapped; the path is
    // attached last.
    SetPos(record->pos);
    SetPoly(record->poly);
    SetAngle(record->angle);
    SetColor(record->color);
    SetAdditiveBlend(record->additive != 0);
    SetFlipFlags(record->flipFlags);
    m_UserFlags = record->userFlags;
    m_Visible = record->visible != 0;
    // Both setters ignore out-of-range values, so an invalid type or direction in the record
    // leaves the previous value.
    SetAnimationType(record->animationType);
    SetAnimationDirection(record->animationDirection);

    // An empty id skips the lookup and leaves m_Path as it was; an id with no matching path sets
    // null.
    if (!record->path.empty()) SetPath(paths.GetPath(record->path));
}

void CClipObject::DisableSounds(bool disable)
{
    if (disable == m_SoundsDisabled) return;
    m_SoundsDisabled = disable;
    CClipSoundList::DropFinished(this);
    CClipSoundList::SetSilenced(this, disable);
}

void CClipObject::StopAllSounds()
{
    CClipSoundList::StopAll(this);
}

// The timer is made only once and is seeded with the raw elapsed time, so switching from the
// application clock to the timer does not make the object's clock jump.
void CClipObject::EnsureTimer()
{
    if (m_Timer) return;
    const int32_t clock = GetRawElapsed();
    m_Timer.Reset(core::CTimeManager::Instance().AttachTimer());
    m_Timer->SetTime(clock);
}

void CClipObject::SetTime(int32_t time, bool apply)
{
    if (GetKeyPointCount() == 0) return;
    if (m_Timer)
        m_Timer->SetTime(time);
    else
        m_StartTime = SaturateInt32(int64_t(AppTime()) - time);
    // One below the new time means the next application fires only a key point lying exactly at
    // that time. MoveTime keeps m_LastApplied, so a forward move walks every key point in between
    // and fires their sounds.
    m_LastApplied = GetElapsed() - 1;
    if (apply) ApplyTime();
}

void CClipObject::MoveTime(int32_t time, bool apply)
{
    if (GetKeyPointCount() == 0) return;
    if (m_Timer)
        m_Timer->SetTime(time);
    else
        m_StartTime = SaturateInt32(int64_t(AppTime()) - time);
    if (apply) ApplyTime();
}

void CClipObject::Play()
{
    // Sounds are resumed only on leaving a pause; after a stop there is nothing paused to resume.
    if (m_AnimationState == AnimationStatePaused)
    {
        CClipSoundList::DropFinished(this);
        CClipSoundList::Pause(this, false);
    }
    // The timer stays attached: play continues from where Pause left it, or from 0 after Stop.
    if (m_Timer && m_Timer->IsPaused()) m_Timer->Pause(false);
    m_LastApplied = GetElapsed() - 1;
    m_AnimationState = AnimationStatePlaying;
}

void CClipObject::Pause()
{
    // Sounds are paused even on objects without key points, which have no timer state to change.
    CClipSoundList::DropFinished(this);
    CClipSoundList::Pause(this, true);
    if (GetKeyPointCount() == 0) return;
    EnsureTimer();
    if (!m_Timer->IsPaused()) m_Timer->Pause(true);
    m_AnimationState = AnimationStatePaused;
}

void CClipObject::Stop()
{
    StopAllSounds();
    if (GetKeyPointCount() == 0) return;
    EnsureTimer();
    m_Timer->SetTime(0);
    if (!m_Timer->IsPaused()) m_Timer->Pause(true);
    // -1 makes the next play re-apply from the start, including a single key point with its sound.
    m_LastApplied = -1;
    m_AnimationState = AnimationStateStopped;
}

const StringA88& CClipObject::GetId() const
{
    return m_Record ? m_Record->id : EmptyId();
}

void CClipObject::SetPos(const FloatVector& pos)
{
    // A snapped object is projected onto the curve and placed at the curve's point at that
    // distance.
    if (IsSnapToPath() && m_Path)
    {
        const PathCurve& curve = m_Path->GetCurve();
        FloatVector offset;
        SetPosDirect(curve.PointAtDistance(curve.ProjectPoint(pos, offset)));
        return;
    }
    SetPosDirect(pos);
}

CClipObject::KeyPoint CClipObject::GetState() const
{
    KeyPoint state;
    state.pos = GetPos();
    if (IsSnapToPath() && m_Path)
    {
        FloatVector offset;
        state.pathDistance = m_Path->GetCurve().ProjectPoint(state.pos, offset);
    }
    state.poly = GetPoly();
    state.angle = GetAngle();
    state.color = GetColor();
    state.flipFlags = GetFlipFlags();
    state.customFlags = GetCustomFlags();
    return state;
}

StringA88 CClipObject::GetSound(int32_t time) const
{
    // Only an exact time match finds a sound, and the first match wins.
    if (!m_Record) return StringA88();
    const SoundPoint* sounds = m_Record->SoundPoints();
    for (int i = 0; i < m_Record->soundPointCount; ++i)
        if (sounds[i].time == time) return sounds[i].id;
    return StringA88();
}

int CClipObject::EffectiveAnimationType() const
{
    const int n = GetKeyPointCount();
    if (n < 2) return m_AnimationType;
    const int32_t last = m_KeyPoints[n - 1].time;
    // A last time at or before 0, or not after the first key point's, makes any type act as once.
    // That keeps the periods in GetTime and ApplyTime above zero.
    if (last <= 0 || last <= m_KeyPoints[0].time) return AnimationTypeOnce;
    return m_AnimationType;
}

// With T = 1000: a loop at 2500 gives 500, and at 2000 gives 1000 rather than 0, so a period's end
// shows its last key point. Ping-pong at 1500 gives 500. Once at 1500 gives 1000, or 0 when going
// backward.
int32_t CClipObject::GetTime() const
{
    const int n = GetKeyPointCount();
    if (n == 0) return 0;
    const int64_t T = m_KeyPoints[n - 1].time;
    if (T <= 0) return 0;
    const int64_t c = GetElapsed();
    const bool backward = m_AnimationDirection == AnimationDirectionBackward;
    switch (EffectiveAnimationType())
    {
    case AnimationTypeLoop:
    {
        int64_t f = c % T;
        if (f == 0 && c != 0) f = T;
        return int32_t(backward ? T - f : f);
    }
    case AnimationTypePingPong:
    {
        int64_t f = c % (2 * T);
        if (f == 0 && c != 0) f = 2 * T;
        if (backward) return int32_t(std::llabs(T - f));
        return int32_t(f <= T ? f : 2 * T - f);
    }
    default:
    {
        const int64_t f = c < 0 ? 0 : (c > T ? T : c);
        return int32_t(backward ? T - f : f);
    }
    }
}

int32_t CClipObject::GetPeriodTime() const
{
    const int n = GetKeyPointCount();
    if (n == 0) return 0;
    const int64_t T = m_KeyPoints[n - 1].time;
    // Uses the declared type; for example, a last time of 1000 gives 2000 for ping-pong.
    return SaturateInt32(m_AnimationType == AnimationTypePingPong ? 2 * T : T);
}

void CClipObject::SetAnimationType(int32_t type)
{
    // Accepts 0 through AnimationTypePingPong; anything else leaves the type as it was.
    if (type >= 0 && type <= AnimationTypePingPong) m_AnimationType = uint8_t(type);
}

void CClipObject::SetAnimationDirection(int32_t direction)
{
    if (direction >= 0 && direction <= AnimationDirectionBackward) m_AnimationDirection = uint8_t(direction);
}

int CClipObject::GetKeyPointCount() const
{
    return m_Record && m_KeyPoints ? m_Record->keyPointCount : 0;
}

void CClipObject::MakeOwnKeyPoints()
{
    // The copy is made once; later edits change only this object's copy, never the shared record
    // data.
    if (m_OwnsKeyPoints || GetKeyPointCount() == 0) return;
    m_OwnKeyPoints.assign(m_KeyPoints, m_KeyPoints + GetKeyPointCount());
    m_KeyPoints = m_OwnKeyPoints.data();
    m_OwnsKeyPoints = true;
}

CClipObject::KeyPoint* CClipObject::FindKeyPoint(int32_t time)
{
    // A copy is made first so the returned key point can be edited. Without key points the own
    // list stays empty and the result is null.
    MakeOwnKeyPoints();
    for (KeyPoint& keyPoint : m_OwnKeyPoints)
        if (keyPoint.time == time) return &keyPoint;
    return nullptr;
}

int32_t CClipObject::GetRawElapsed() const
{
    if (m_Timer) return m_Timer->GetTime();
    // This can be negative when SetTime was given a negative time; GetElapsed clamps it to 0.
    return SaturateInt32(int64_t(AppTime()) - m_StartTime);
}

int32_t CClipObject::GetElapsed() const
{
    const int32_t clock = GetRawElapsed();
    return clock < 0 ? 0 : clock;
}

void CClipObject::UpdateKeyPoints()
{
    // ApplyTime runs only when the clock has moved since the last application.
    if (GetElapsed() != m_LastApplied) ApplyTime();
}

void CClipObject::ApplyTime()
{
    const int n = GetKeyPointCount();
    if (n == 0) return;
    const int32_t now = GetElapsed();
    const KeyPoint* kp = m_KeyPoints;

    // While stopped, nothing is walked and no sound fires; the state at now is computed directly.
    if (m_AnimationState == AnimationStateStopped)
    {
        if (n == 1)
        {
            ApplyKeyPoint(kp[0], false, 0);
        }
        else if (now > kp[n - 1].time)
        {
            // Interpolating the last key point with itself copies its values into m_Current, flags
            // included, since 0.5 is taken as the start.
            Interpolate(0.5f, n - 1, n - 1);
            ApplyKeyPoint(m_Current, false, 0);
        }
        else
        {
            int i = 0;
            while (i < n - 1 && !(kp[i].time <= now && now <= kp[i + 1].time)) ++i;
            // Before the first key point nothing is applied, but the time is recorded so it is not
            // retried until the clock moves.
            if (i == n - 1)
            {
                m_LastApplied = now;
                return;
            }
            const float x = kp[i].interpolate
                                ? Fraction(int64_t(now) - kp[i].time, int64_t(kp[i + 1].time) - kp[i].time)
                                : 0.0f;
            Interpolate(x, i, i + 1);
            ApplyKeyPoint(m_Current, false, 0);
        }
        m_LastApplied = now;
        return;
    }

    if (n == 1)
    {
        // A single key point is applied, with its sound, only when m_LastApplied is -1, as Stop
        // leaves it.
        if (m_LastApplied == -1) ApplyKeyPoint(kp[0], true, 0);
        m_LastApplied = now;
        return;
    }

    // The walk: the first key point in walking order starts each period, every next one lies after the
    // difference of the two key points' times, so a period of the walk is the span from the first key
    // point to the last (there and back for ping-pong), the last one's time when the first is at 0.
    // Whole periods are skipped by arithmetic: before the last application, and all but the last whole
    // one between it and now, so one application takes at most three periods' steps whatever the clock
    // and the key points' times.
    const int type = EffectiveAnimationType();
    int first = 0, last = n - 1, step = 1;
    if (m_AnimationDirection == AnimationDirectionBackward)
    {
        std::swap(first, last);
        step = -1;
    }
    const int64_t applied = m_LastApplied;
    int64_t base = 0;
    int64_t period = 0;
    if (type != AnimationTypeOnce)
    {
        // Above 0: a type other than once has its last key point after its first.
        const int64_t span = int64_t(kp[n - 1].time) - kp[0].time;
        period = type == AnimationTypePingPong ? 2 * span : span;
        // With key points at 0, 100 and 400 looping, an application at 1050 gives base 800.
        if (applied != -1) base = (applied / period) * period;
    }
    int cursor = first;
    // False when the walk ends (once, at its end).
    auto advance = [&]() -> bool
    {
        // A loop jumps back to the first key point without moving base, since the last and first
        // key points share a moment. Ping-pong turns round and walks back.
        if (cursor == last)
        {
            if (type == AnimationTypeOnce) return false;
            if (type == AnimationTypeLoop)
            {
                cursor = first;
                return true;
            }
            std::swap(first, last);
            step = -step;
        }
        const int next = cursor + step;
        // Multiplying by step keeps base rising when the walk goes down the list.
        base += (int64_t(kp[next].time) - kp[cursor].time) * step;
        cursor = next;
        return true;
    };

    // Key points at or before the last application were applied then, so they are passed over
    // without being applied again. In the example above, the cursor ends at key point 2, with base
    // 1200.
    while (base <= applied)
        if (!advance()) return;
    // The cursor stands where it stood a whole period before.
    if (period > 0 && now - base > 2 * period) base += ((now - base) / period - 1) * period;

    for (;;)
    {
        if (now < base)
        {
            const int previous = cursor - step;
            const int64_t span = std::llabs(int64_t(kp[cursor].time) - kp[previous].time);
            const int64_t start = base - span;
            // Skipped when now is exactly at the previous key point, which was just applied, or
            // when that key point does not interpolate. llabs is used because backward and
            // ping-pong walks meet times in descending order.
            if (now != start && kp[previous].interpolate)
            {
                Interpolate(Fraction(now - start, span), previous, cursor);
                ApplyKeyPoint(m_Current, false, 0);
            }
            break;
        }
        // The sound is matched against this key point's own time.
        ApplyKeyPoint(kp[cursor], true, kp[cursor].time);
        if (!advance()) break;
    }
    m_LastApplied = now;
}

void CClipObject::Interpolate(float x, int start, int end)
{
    if (!(x >= 0)) x = 0; // NaN too
    if (x > 1) x = 1;
    m_SegmentStart = start;
    m_SegmentEnd = end;
    const KeyPoint& s = m_KeyPoints[start];
    const KeyPoint& e = m_KeyPoints[end];
    m_Current.pos = s.pos + (e.pos - s.pos) * x;
    for (int i = 0; i < 4; ++i)
        m_Current.poly.points[i] = s.poly.points[i] + (e.poly.points[i] - s.poly.points[i]) * x;
    m_Current.angle = s.angle + x * (e.angle - s.angle);
    if (m_Path)
        m_Current.pathDistance =
            InterpolatePathDistance(x, s.pathDistance, e.pathDistance, m_Path->GetCurve().IsClosed());
    // Flip flags switch only at the very end. Custom flags are the start's near 0, the end's near
    // 1, and 0 in between; at 0.5, for example, they are 0.
    m_Current.flipFlags = x > 0.999f ? e.flipFlags : s.flipFlags;
    m_Current.customFlags = x > 0.999f ? e.customFlags : (x < 0.001f ? s.customFlags : 0);
    // Red going from 100 to 200 at x = 0.25 gives 125.
    auto channel = [x](int16_t a, int16_t b) { return SaturateChannel(a + double(x) * (double(b) - a)); };
    m_Current.color.red = channel(s.color.red, e.color.red);
    m_Current.color.green = channel(s.color.green, e.color.green);
    m_Current.color.blue = channel(s.color.blue, e.color.blue);
    m_Current.color.alpha = channel(s.color.alpha, e.color.alpha);
}

float CClipObject::InterpolatePathDistance(float x, float start, float end, bool closedPath)
{
    const float g = NormalizeDistance(start);
    const float h = NormalizeDistance(end);
    if (!closedPath) return g + x * (h - g);
    // On a closed path the shorter way round is taken, going backward on a tie. With g = 0.9 and h
    // = 0.1, forward is 0.2 and backward is 0.8, so at x = 1 the result is 1.1, which becomes
    // about 0.1.
    const float forward = (g <= h && h <= 1.001f) ? h - g : 1.0f - g + h;
    const float backward = (h >= 0 && g >= h) ? g - h : g + 1.0f - h;
    const float result = backward > forward ? g + forward * x : g - backward * x;
    return NormalizeDistance(result);
}

void CClipObject::ApplyKeyPoint(const KeyPoint& keyPoint, bool fireSound, int32_t soundKey)
{
    // A snapped object is placed by path distance, and the key point's position is not used.
    if (IsSnapToPath() && m_Path)
        SetPosDirect(m_Path->GetCurve().PointAtDistance(keyPoint.pathDistance));
    else
        SetPosDirect(keyPoint.pos);
    SetPoly(keyPoint.poly);
    SetAngle(keyPoint.angle);
    SetColor(keyPoint.color);
    SetFlipFlags(keyPoint.flipFlags);
    SetCustomFlags(keyPoint.customFlags);

    // A sound starts only when asked for, not disabled and a record exists, and only the first
    // sound point at soundKey starts.
    if (!fireSound || m_SoundsDisabled || !m_Record) return;
    const SoundPoint* sounds = m_Record->SoundPoints();
    for (int i = 0; i < m_Record->soundPointCount; ++i)
    {
        if (sounds[i].time != soundKey) continue;
        CClipSoundList::Start(this, sounds[i].id);
        break;
    }
}

} // namespace ko::misc::anim
