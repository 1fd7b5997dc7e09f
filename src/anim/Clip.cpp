/*
 * Builds, copies and plays one clip instance from the loaded clip data. Load walks the clip's
 * block of records twice: first it appends path objects to a deque, then it creates the other
 * objects, and each finds its path by id through ClipPaths. One LoadState, shared by nested loads,
 * holds the stack of clip ids being loaded and counts everything made, which bounds
 * self-containment, depth and total size. Play, Pause, Stop and the time setters reach the objects
 * last to first, while Update and Draw go first to last. Objects that scripts hold are moved into
 * a retired list instead of being deleted.
 */
#include "anim/Clip.h"

#include "anim/ClipViewObject.h"
#include "anim/ClipsLoader.h"
#include "anim/ImageObject.h"
#include "anim/TextObject.h"
#include "anim/particles/ParticleObject.h"
#include "core/log/Log.h"
#include "core/math/FloatMatrix.h"
#include "graphics/device/BlendModes.h"
#include "graphics/device/ColorOps.h"
#include "graphics/render/Renderer.h"

#include <algorithm>
#include <utility>

namespace ko::misc::anim
{

namespace
{

// Process-wide and read on every Load, so a change affects only later loads, not objects already
// made.
bool g_LoadHiddenObjects = true;

// The load under way, nested loads included.
struct LoadState
{
    // The ids of the clips being loaded, innermost last: a nested clip that is already among them would
    // load itself without end. At most MaxDepth long, so the search stays short.
    std::vector<StringA88> loading;
    // Objects and paths made since the outermost load began.
    int made = 0;
};

// A function-local static, so the whole process shares one state, created on first use.
LoadState& Loading()
{
    static LoadState state;
    return state;
}

// A part of the clip data the bounds leave out: said once for its place, and a script's load hears it.
void Refuse(const std::string& clip, const std::string& attribute, const StringA88& text,
            const std::string& why)
{
    core::SayRefused(
        core::DataPlace{"anim", CClipsLoader::Instance().GetSourceName(), clip + " " + attribute, text.str()},
        why);
}

class ClipPaths : public CClipObject::LoadPathHelper
{
public:
    explicit ClipPaths(std::deque<CPathObject>& paths) : m_Paths(paths) {}
    // Searches only the paths already appended to the deque, by linear search. An empty id never
    // matches and gives null.
    CPathObject* GetPath(const StringA88& id) const override
    {
        if (id.empty()) return nullptr;
        for (CPathObject& path : m_Paths)
            if (path.GetId() == id) return &path;
        return nullptr;
    }

private:
    std::deque<CPathObject>& m_Paths;
};

// Maps a record kind to a new object. Any kind without a case, paths included, gives null.
CClipObject* CreateObject(uint32_t kind)
{
    switch (kind)
    {
    case KindImage:
        return new CImageObject();
    case KindClip:
        return new CClipViewObject();
    case KindText:
        return new CTextObject();
    case KindParticle:
        return new CParticleObject();
    default:
        return nullptr;
    }
}

// A static, so GetId can return a reference that outlives the call when the clip has no id.
const StringA88& EmptyId()
{
    static const StringA88 empty;
    return empty;
}

// The path in `to` at the place `path` holds in `from`; a path from elsewhere is kept as it is.
CPathObject* Rebind(CPathObject* path, const std::deque<CPathObject>& from, std::deque<CPathObject>& to)
{
    // Matching is by address, which holds because the deque never moves its elements on append.
    // For example, a pointer to from[2] becomes &to[2]; the copy's deque has the same size, so
    // that index exists.
    if (!path) return nullptr;
    for (size_t i = 0; i < from.size(); ++i)
        if (&from[i] == path) return &to[i];
    return path;
}

} // namespace

void CClip::SetLoadHiddenObjects(bool load)
{
    g_LoadHiddenObjects = load;
}

bool CClip::GetLoadHiddenObjects()
{
    return g_LoadHiddenObjects;
}

CClip::CClip() = default;

CClip::CClip(const CClip& other)
    : m_Paths(other.m_Paths), m_ClipRect(other.m_ClipRect), m_Id(other.m_Id), m_Pos(other.m_Pos),
      m_Size(other.m_Size), m_Angle(other.m_Angle), m_Color(other.m_Color), m_FlipFlags(other.m_FlipFlags),
      m_Additive(other.m_Additive), m_SoundsDisabled(other.m_SoundsDisabled)
{
    // Paths are copied first and rebound among themselves, so a path that followed one of the
    // source's paths now follows the copy's path at the same place.
    for (CPathObject& path : m_Paths) path.SetPath(Rebind(path.GetPath(), other.m_Paths, m_Paths));
    m_Objects.reserve(other.m_Objects.size());
    for (const CClipObject* object : other.m_Objects)
    {
        // A clone's path still points into other.m_Paths; here it is moved to the path at the same
        // index in this clip.
        CClipObject* clone = object->Clone();
        if (clone->GetPath()) clone->SetPath(Rebind(clone->GetPath(), other.m_Paths, m_Paths));
        m_Objects.push_back(clone);
    }
}

// The new clip starts default-built and takes everything by swap. m_Retired is not swapped, so
// retired objects stay with the clip that retired them.
CClip::CClip(CClip&& other) noexcept
{
    swap(other);
}

// The by-value parameter gives copy-and-swap. RetireKept must run while m_Objects and m_Kept are
// still this clip's; the remaining old objects then pass to other, and Clear in its destructor
// deletes them.
CClip& CClip::operator=(CClip other) noexcept
{
    // The objects scripts hold stay with this clip; the rest go with other.
    RetireKept();
    swap(other);
    return *this;
}

CClip::~CClip()
{
    Clear();
}

void CClip::swap(CClip& other) noexcept
{
    using std::swap;
    swap(m_Objects, other.m_Objects);
    swap(m_Kept, other.m_Kept);
    swap(m_Paths, other.m_Paths);
    swap(m_ClipRect, other.m_ClipRect);
    swap(m_Id, other.m_Id);
    swap(m_Pos, other.m_Pos);
    swap(m_Size, other.m_Size);
    swap(m_Angle, other.m_Angle);
    swap(m_Color, other.m_Color);
    swap(m_FlipFlags, other.m_FlipFlags);
    swap(m_Additive, other.m_Additive);
    swap(m_SoundsDisabled, other.m_SoundsDisabled);
}

void CClip::KeepForScripts(const CClipObject* object)
{
    // Null and duplicate pointers are ignored, so each kept object is retired at most once.
    if (object && std::find(m_Kept.begin(), m_Kept.end(), object) == m_Kept.end()) m_Kept.push_back(object);
}

void CClip::RetireKept()
{
    for (const CClipObject* kept : m_Kept)
    {
        auto it = std::find(m_Objects.begin(), m_Objects.end(), kept);
        // A kept pointer that is no longer in the list is skipped.
        if (it == m_Objects.end()) continue;
        (*it)->SetPath(nullptr);
        // From here m_Retired owns the object until the clip is destroyed; erase keeps the other
        // objects in order.
        m_Retired.emplace_back(*it);
        m_Objects.erase(it);
    }
    m_Kept.clear();
}

void CClip::Clear()
{
    RetireKept();
    // Objects first: they point at the paths.
    for (CClipObject* object : m_Objects) delete object;
    m_Objects.clear();
    // Must follow the deletion of the objects: destroying the deque frees every path they could
    // point at.
    m_Paths.clear();
}

bool CClip::Load(const StringA88& id, bool reset)
{
    // Clearing and resetting the id and rectangle first makes every failed return below leave an
    // empty clip with no id.
    Clear();
    m_Id = nullptr;
    m_ClipRect = FloatRect();
    LoadState& state = Loading();
    std::vector<StringA88>& loading = state.loading;
    // Only the outermost load resets the count. Nested loads add to it, so MaxLoadObjects bounds
    // the whole tree of clips.
    if (loading.empty()) state.made = 0;
    // If A shows B and B shows A, then when B's object loads A the stack is [A, B], so this nested
    // A is refused and stays empty.
    if (std::find(loading.begin(), loading.end(), id) != loading.end())
    {
        CLog::Instance().Print("anim", LogError, "Clip '%s' contains itself; the nested clip stays empty",
                               id.c_str());
        return false;
    }
    // With MaxDepth ids already on the stack, the next nested load is refused and reported against
    // the innermost clip's clip_id.
    if (loading.size() >= size_t(MaxDepth))
    {
        Refuse("Clip '" + loading.back().str() + "'", "clip_id", id,
               "clips would nest deeper than " + std::to_string(MaxDepth) + "; the nested clip stays empty");
        return false;
    }
    const ClipHeader* header = CClipsLoader::Instance().FindClip(id);
    if (!header) return false;

    loading.push_back(id);
    // The pop runs on every return below, and also if an object's load throws, so the stack never
    // keeps a finished id.
    struct Pop
    {
        std::vector<StringA88>& loading;
        ~Pop() { loading.pop_back(); }
    } pop{loading};
    // m_Id points into the loader's header rather than holding a copy of the id.
    m_Id = &header->id;
    m_ClipRect = header->rect;
    // Whether the load may make one more object or path; past the bound it makes none.
    const auto mayMake = [&state, &id](const ClipObjectBase* record)
    {
        if (state.made < MaxLoadObjects)
        {
            ++state.made;
            return true;
        }
        if (state.made++ == MaxLoadObjects)
            Refuse("Clip '" + id.str() + "'", "object", record->id,
                   "one load would make more than " + std::to_string(MaxLoadObjects) +
                       " objects; the rest stay out");
        return false;
    };
    ClipPaths paths(m_Paths);
    // Records follow the header, each starting with its own size, and a record of size 0 ends the
    // list; that terminator is all that bounds both walks.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(header);
    for (const uint8_t* at = block + kClipHeaderSize;;)
    {
        const ClipObjectBase* record = reinterpret_cast<const ClipObjectBase*>(at);
        if (record->size == 0) break;
        // Paths get a pass of their own before any object, so every object can find its path
        // whatever the order of the records.
        if (record->kind == KindPath)
        {
            if (!mayMake(record)) break;
            m_Paths.emplace_back();
            m_Paths.back().Load(record, paths);
        }
        at += record->size;
    }
    for (const uint8_t* at = block + kClipHeaderSize;;)
    {
        const ClipObjectBase* record = reinterpret_cast<const ClipObjectBase*>(at);
        if (record->size == 0) break;
        // The pointer is advanced before the checks, so each continue moves on to the next record.
        at += record->size;
        // Hidden records are skipped before mayMake, so they do not count toward the bound.
        if (record->kind == KindPath || !(record->visible || g_LoadHiddenObjects)) continue;
        if (!mayMake(record)) break;
        CClipObject* object = CreateObject(record->kind);
        // A kind without an object has already been counted by mayMake, yet makes nothing.
        if (!object) continue;
        m_Objects.push_back(object);
        object->Load(record, paths);
    }

    // Without reset, the previous drawing parameters stay, including a size that may not match the
    // new rectangle.
    if (reset)
    {
        SetPos(FloatVector());
        SetSize(FloatVector(m_ClipRect.width, m_ClipRect.height));
        m_Angle = 0;
        m_Color = graphics::Color();
        m_Additive = false;
        m_FlipFlags = 0;
        m_SoundsDisabled = false;
    }
    // Every successful load ends with the objects playing.
    Play();
    return true;
}

void CClip::Play()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it) (*it)->Play();
}

void CClip::Pause()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it) (*it)->Pause();
}

void CClip::Stop()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it) (*it)->Stop();
}

void CClip::SetTime(int32_t time)
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it) (*it)->SetTime(time, true);
}

void CClip::MoveTime(int32_t time)
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it) (*it)->MoveTime(time, true);
}

void CClip::Update()
{
    for (CClipObject* object : m_Objects)
    {
        object->Update();
        object->UpdateKeyPoints();
    }
}

void CClip::Draw(graphics::CRenderer& renderer)
{
    // The drawing scale divides by the rectangle: a clip without area shows nothing.
    const float w = m_ClipRect.width, h = m_ClipRect.height;
    // The product below centres the rectangle on the origin, scales it to m_Size (negated on a
    // flipped axis), rotates it by m_Angle and moves it to m_Pos. For example, rectangle
    // 0,0,200,100 with size 400×100 is shifted by -100,-50 and scaled by 2 and 1, so m_Pos is
    // where the clip's centre is drawn.
    if (w == 0 || h == 0) return;
    graphics::CRenderStateGuard state(renderer);
    const float fx = (m_FlipFlags & FlipHorizontal) ? -1.0f : 1.0f;
    const float fy = (m_FlipFlags & FlipVertical) ? -1.0f : 1.0f;
    renderer.ApplyMatrix(MatrixTranslation(-(m_ClipRect.x + w / 2), -(m_ClipRect.y + h / 2)) *
                         MatrixScale(m_Size.x / w * fx, m_Size.y / h * fy) * MatrixRotation(m_Angle) *
                         MatrixTranslation(m_Pos.x, m_Pos.y));
    renderer.SetClipPoly(Poly4FromRect(m_ClipRect));
    // The clip's colour multiplies the colour already set, so the colours of nested clips
    // compound.
    renderer.SetColor(graphics::operator*(renderer.GetColor(), m_Color));
    if (m_Additive) renderer.SetBlendMode(graphics::BlendAdditive);
    for (CClipObject* object : m_Objects) object->Draw(renderer);
}

CClipObject* CClip::FindObject(const StringA88& name) const
{
    for (CClipObject* object : m_Objects)
        if (object->GetId() == name) return object;
    return nullptr;
}

void CClip::DisableSounds(bool disable)
{
    m_SoundsDisabled = disable;
    for (CClipObject* object : m_Objects) object->DisableSounds(disable);
}

void CClip::StopAllSounds()
{
    for (CClipObject* object : m_Objects) object->StopAllSounds();
}

void CClip::Reload()
{
    for (CClipObject* object : m_Objects) object->Reload();
    for (CPathObject& path : m_Paths) path.Reload();
}

const StringA88& CClip::GetId() const
{
    // The id is null before the first load and after a failed one.
    return m_Id ? *m_Id : EmptyId();
}

} // namespace ko::misc::anim
