// One playable instance of a declared clip, held by value by its user: the objects built from the
// clip's block, its path objects, and where, how large, how turned and in what colour it is drawn.
#pragma once

#include "anim/ClipObject.h"
#include "anim/PathObject.h"
#include "core/math/Color.h"
#include "core/math/HeldNumbers.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"
#include "core/text/String.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ko::graphics
{
class CRenderer;
}

namespace ko::misc::anim
{

class CClip
{
public:
    enum FlipFlags
    {
        FlipHorizontal = 1,
        FlipVertical = 2
    };
    using Objects = std::vector<CClipObject*>;

    CClip();
    // Clones every object; clones that follow a path follow this clip's path of the same place.
    CClip(const CClip& other);
    CClip(CClip&& other) noexcept;
    CClip& operator=(CClip other) noexcept;
    ~CClip();
    void swap(CClip& other) noexcept;

    // Clips nest at most this deep (a clip showing a clip showing a clip, ...): the load, the copy and
    // every walk over a clip recurse once a level. Games nest a few.
    static constexpr int MaxDepth = 64;
    // One load makes at most this many objects and paths, nested clips' included, however the clips
    // fan out: far beyond any game's clip, and short of a load that takes the memory.
    static constexpr int MaxLoadObjects = 100000;

    // Builds the objects of the clip with that id; false, with an empty clip, when there is none (or
    // when the clip would contain itself or nest deeper than MaxDepth). A load that would pass
    // MaxLoadObjects makes the objects before the bound and no more. Each refused part is said once with
    // its file and place (core::SayRefused: a script's load hears it as its error). With reset, the
    // drawing parameters return to their defaults and the size becomes the clip rectangle's.
    bool Load(const StringA88& id, bool reset = true);
    bool Load(const char* id, bool reset = true) { return Load(StringA88(id), reset); }
    void Clear();

    // Each on every object, last to first.
    void Play();
    void Pause();
    void Stop();
    void SetTime(int32_t time);
    void MoveTime(int32_t time);
    // Each object's own update, then its key points, first to last.
    void Update();
    void Draw(graphics::CRenderer& renderer);

    // The first object (paths excluded) with that id, else null.
    CClipObject* FindObject(const StringA88& name) const;
    // Keeps one of the clip's objects alive until the clip goes, even when a load, a clear or an
    // assignment drops it from the clip: a script holds a view of it.
    void KeepForScripts(const CClipObject* object);
    CClipObject* FindObject(const char* name) const { return FindObject(StringA88(name)); }
    void DisableSounds(bool disable);
    bool IsSoundsDisabled() const { return m_SoundsDisabled; }
    void StopAllSounds();
    void Reload();

    const StringA88& GetId() const;
    const FloatRect& GetClipRect() const { return m_ClipRect; }
    FloatVector GetViewSize() const { return FloatVector(m_ClipRect.width, m_ClipRect.height); }
    const FloatVector& GetPos() const { return m_Pos; }
    // Held within a screen position's reach; NaN gives 0.
    void SetPos(const FloatVector& pos) { m_Pos = ko::core::HeldReach(pos); }
    const FloatVector& GetSize() const { return m_Size; }
    void SetSize(const FloatVector& size) { m_Size = ko::core::HeldReach(size); }
    float GetAngle() const { return m_Angle; }
    void SetAngle(float angle) { m_Angle = angle; }
    const graphics::Color& GetColor() const { return m_Color; }
    void SetColor(const graphics::Color& color) { m_Color = color; }
    int GetFlipFlags() const { return m_FlipFlags; }
    void SetFlipFlags(int flags) { m_FlipFlags = flags; }
    bool IsAdditiveBlend() const { return m_Additive; }
    void SetAdditiveBlend(bool additive) { m_Additive = additive; }

    const Objects& GetObjects() const { return m_Objects; }
    Objects::const_iterator begin() const { return m_Objects.begin(); }
    Objects::const_iterator end() const { return m_Objects.end(); }
    const std::deque<CPathObject>& GetPaths() const { return m_Paths; }
    std::deque<CPathObject>& GetPaths() { return m_Paths; }

    // Nothing to reload: the clip data is read once at start-up.
    static void ReloadClips() {}
    // Whether objects whose record is not visible are created too; on at start, the game turns it off.
    static void SetLoadHiddenObjects(bool load);
    static bool GetLoadHiddenObjects();

private:
    // Takes the kept objects out of the list before it is emptied; they no longer follow a path.
    void RetireKept();

    Objects m_Objects;
    std::vector<const CClipObject*> m_Kept;
    std::vector<std::unique_ptr<CClipObject>> m_Retired;
    // A deque keeps every path object at its address while more are appended.
    std::deque<CPathObject> m_Paths;
    FloatRect m_ClipRect;
    const StringA88* m_Id = nullptr;
    FloatVector m_Pos;
    FloatVector m_Size;
    float m_Angle = 0;
    graphics::Color m_Color;
    int m_FlipFlags = 0;
    bool m_Additive = false;
    bool m_SoundsDisabled = false;
};

inline void swap(CClip& a, CClip& b) noexcept
{
    a.swap(b);
}

} // namespace ko::misc::anim
