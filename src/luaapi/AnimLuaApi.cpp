/*
 * Declares the Lua namespace "anim" with the classes CClipObject, CImageObject, CClipViewObject
 * and CClip. Small free functions adapt native members for the binding. Some pass values to
 * scripts as int. Draw calls go through HasRenderer and a const_cast. Clip loads sit inside a
 * RefusalsRaised scope, so refusals made during the load surface as script errors after the native
 * call returns. DeclareAnimNamespace first builds each class declaration. It then chains them into
 * one namespace, following each class with a namespace of the same name that carries its static
 * functions.
 */
#include "luaapi/AnimLuaApi.h"

#include "anim/Clip.h"
#include "anim/ClipObject.h"
#include "anim/ClipViewObject.h"
#include "anim/ImageObject.h"
#include "anim/PathObject.h"
#include "core/math/Location.h"
#include "graphics/render/Renderer.h"
#include "lua/binding/Declare.h"
#include "lua/binding/std/CheckedCall.h"
#include "luaapi/ReportOnce.h"

#include <memory>

namespace ko::luaapi
{
namespace
{
using namespace ko::misc::anim;
using misc::FloatVector;
using mluabind::i::CheckedDeclarer;

// ---- CClipObject ----
int AnimationState(const CClipObject& o)
{
    // Passed to Lua as an int, so scripts can compare it with the AnimationState* constants
    // declared on the class.
    return o.GetAnimationState();
}
int AnimationDirection(const CClipObject& o)
{
    return o.GetAnimationDirection();
}
void SetAnimationType(CClipObject& o, int type)
{
    // The script's int goes on unchanged; the class's AnimationType* constants are exposed as ints
    // for this argument.
    o.SetAnimationType(type);
}
void SetAnimationDirection(CClipObject& o, int direction)
{
    o.SetAnimationDirection(direction);
}
// The sound of the given time, returned by value, so the script's string does not depend on the
// object afterwards.
StringA88 GetSound(const CClipObject& o, int time)
{
    return o.GetSound(time);
}
// Through the native virtual: a subclass's drawing runs.
void DrawObject(const CClipObject& o, graphics::CRenderer* renderer)
{
    // Draw runs only when HasRenderer accepts the pointer, and the text names the script method.
    // The const_cast is needed because the binding hands over a const reference while Draw is not
    // const.
    if (HasRenderer(renderer, "CClipObject.Draw")) const_cast<CClipObject&>(o).Draw(*renderer);
}
StringA88 GetResourceId(const CClipObject& o)
{
    return o.GetResourceId();
}
void SetPos(CClipObject& o, const FloatVector& pos)
{
    o.SetPos(pos);
}
void SetUserFlags(CClipObject& o, int flags)
{
    o.SetUserFlags(flags);
}
int GetUserFlags(const CClipObject& o)
{
    return o.GetUserFlags();
}

// ---- CImageObject, CClipViewObject ----
StringA88 GetImageId(const CImageObject& o)
{
    return o.GetImageId();
}
const char* ImageClassType()
{
    return CImageObject::GetClassType();
}
// A load a script asked for that the clips' bounds cut short is the script's error.
void SetClip(CClipViewObject& o, const StringA88& id)
{
    // Refusals made inside SetClip are gathered by this scope and raised only after SetClip has
    // returned, so the native call always finishes first.
    mluabind::RefusalsRaised refusals;
    o.SetClip(id);
    refusals.Raise();
}
// Returns a reference to the view's own id string, not a copy.
const StringA88& ClipIdOf(const CClipViewObject& o)
{
    return o.GetClipId();
}
CClipViewObject* NewClipView()
{
    // A raw new object: the pointer is handed to the binding through Construct in
    // DeclareAnimNamespace.
    return new CClipViewObject();
}
CClipViewObject* NewClipViewOf(const StringA88& id)
{
    mluabind::RefusalsRaised refusals;
    // Held in a unique_ptr while Raise runs, and released to the caller only after Raise has
    // returned.
    auto view = std::make_unique<CClipViewObject>(id);
    refusals.Raise();
    return view.release();
}
const char* ClipClassType()
{
    return CClipViewObject::GetClassType();
}

// ---- CClip ----
void DrawClip(const CClip& clip, graphics::CRenderer* renderer)
{
    // As with CClipObject.Draw: the renderer must pass HasRenderer, and the const_cast lets the
    // non-const Draw run on the binding's const reference.
    if (HasRenderer(renderer, "CClip.Draw")) const_cast<CClip&>(clip).Draw(*renderer);
}
FloatVector GetClipPos(const CClip& clip)
{
    return clip.GetPos();
}
// The clip keeps an object it gave a script until the clip goes, whatever reloads it meanwhile.
const CClipObject* FindObject(const CClip& clip, const char* name)
{
    // A null name is searched as the empty string. Whatever FindObject returns, null included, is
    // handed to KeepForScripts.
    CClipObject* object = clip.FindObject(name ? name : "");
    const_cast<CClip&>(clip).KeepForScripts(object);
    return object;
}
bool LoadClip(CClip& clip, const StringA88& id, bool reset)
{
    mluabind::RefusalsRaised refusals;
    // The load's result is kept and returned only after any refusals gathered during it have been
    // raised.
    const bool loaded = clip.Load(id, reset);
    refusals.Raise();
    return loaded;
}
void LoadClipReset(CClip& clip, const StringA88& id)
{
    // The one-argument Load for scripts: it always resets, and the bool result is dropped.
    LoadClip(clip, id, true);
}
void ReloadClips()
{
    CClip::ReloadClips();
}
} // namespace

mluabind::NamespaceDeclaration& DeclareAnimNamespace()
{
    using namespace mluabind;
    using O = CClipObject;

    // Declared as a value class. Its enum constants are exposed as ints. Methods mix direct member
    // pointers with the wrappers above where a conversion, a guard or a const_cast is needed.
    auto& object = Class<CClipObject>("CClipObject")
                       .Value()
                       .Constant("AnimationStatePlaying", int(O::AnimationStatePlaying))
                       .Constant("AnimationStatePaused", int(O::AnimationStatePaused))
                       .Constant("AnimationStateStopped", int(O::AnimationStateStopped))
                       .Constant("AnimationTypeOnce", int(O::AnimationTypeOnce))
                       .Constant("AnimationTypeLoop", int(O::AnimationTypeLoop))
                       .Constant("AnimationTypePingPong", int(O::AnimationTypePingPong))
                       .Constant("AnimationDirectionForward", int(O::AnimationDirectionForward))
                       .Constant("AnimationDirectionBackward", int(O::AnimationDirectionBackward))
                       .Constant("FlipHorizontal", int(O::FlipHorizontal))
                       .Constant("FlipVertical", int(O::FlipVertical))
                       .Method("Play", &O::Play)
                       .Method("Pause", &O::Pause)
                       .Method("Stop", &O::Stop)
                       .Method("SetAnimationType", &SetAnimationType)
                       .Method("GetAnimationState", &AnimationState)
                       .Method("SetAnimationDirection", &SetAnimationDirection)
                       .Method("GetAnimationDirection", &AnimationDirection)
                       .Method("SetTime", &O::SetTime)
                       .Method("GetTime", &O::GetTime)
                       .Method("GetPeriodTime", &O::GetPeriodTime)
                       .Method("GetSound", &GetSound)
                       .Method("Reload", &O::Reload)
                       .Method("Load", &O::Load)
                       .Method("Draw", &DrawObject)
                       .Method("Update", &O::Update)
                       .Method("GetId", &O::GetId)
                       .Method("GetResourceId", &GetResourceId)
                       .Method("GetType", &O::GetType)
                       .Method("SetPos", &SetPos)
                       .Method("GetPos", &O::GetPos)
                       .Method("GetPoly", &O::GetPoly)
                       .Method("SetPoly", &O::SetPoly)
                       .Method("ResetPoly", &O::ResetPoly)
                       .Method("SetAngle", &O::SetAngle)
                       .Method("GetAngle", &O::GetAngle)
                       .Method("SetColor", &O::SetColor)
                       .Method("GetColor", &O::GetColor)
                       .Method("SetAdditiveBlend", &O::SetAdditiveBlend)
                       .Method("IsAdditiveBlend", &O::IsAdditiveBlend)
                       .Method("GetFlipFlags", &O::GetFlipFlags)
                       .Method("AddFlipFlags", &O::AddFlipFlags)
                       .Method("RemFlipFlags", &O::RemFlipFlags)
                       .Method("SetFlipFlags", &O::SetFlipFlags)
                       .Method("GetCustomFlags", &O::GetCustomFlags)
                       .Method("AddCustomFlags", &O::AddCustomFlags)
                       .Method("RemCustomFlags", &O::RemCustomFlags)
                       .Method("SetCustomFlags", &O::SetCustomFlags)
                       .Method("GetLocation", &O::GetLocation)
                       .Method("IsContains", &O::IsContains)
                       .Method("SnapToPath", &O::SnapToPath)
                       .Method("IsSnapToPath", &O::IsSnapToPath)
                       .Method("SetPath", &O::SetPath)
                       .Method("GetPath", &O::GetPath)
                       .Method("SetUserFlags", &SetUserFlags)
                       .Method("GetUserFlags", &GetUserFlags)
                       .Method("SetVisible", &O::SetVisible)
                       .Method("IsVisible", &O::IsVisible)
                       .Method("GetState", &O::GetState)
                       .Method("DisableSounds", &O::DisableSounds)
                       .Method("StopAllSounds", &O::StopAllSounds);

    // Based on CClipObject, so every CClipObject method is reachable on an image object too;
    // scripts can construct it empty or from a string.
    auto& image = Class<CImageObject>("CImageObject")
                      .Value()
                      .Base<CClipObject>()
                      .Constructor<>()
                      .Constructor<const char*>()
                      .Method("SetImage", &CImageObject::SetImage)
                      .Method("GetImageId", &GetImageId);

    // Only Value and Base are set here; the constructors and the checked methods are added through
    // CheckedDeclarer on the same declaration.
    auto& view = Class<CClipViewObject>("CClipViewObject").Value().Base<CClipObject>();
    // Construction goes through NewClipView and NewClipViewOf rather than plain constructors, so
    // the id constructor runs inside a RefusalsRaised scope.
    CheckedDeclarer<CClipViewObject>(view)
        .Construct<&NewClipView>()
        .Construct<&NewClipViewOf>()
        .Method("SetClip", &SetClip)
        .Method("GetClipId", &ClipIdOf);

    // Besides the default constructor, a copy constructor lets a script copy an existing clip.
    auto& clip = Class<CClip>("CClip")
                     .Value()
                     .Constant("FlipHorizontal", int(CClip::FlipHorizontal))
                     .Constant("FlipVertical", int(CClip::FlipVertical))
                     .Constructor<>()
                     .Constructor<const CClip&>()
                     .Method("Update", &CClip::Update)
                     .Method("Draw", &DrawClip)
                     .Method("GetViewSize", &CClip::GetViewSize)
                     .Method("SetPos", &CClip::SetPos)
                     .Method("GetPos", &GetClipPos)
                     .Method("SetSize", &CClip::SetSize)
                     .Method("GetSize", &CClip::GetSize)
                     .Method("SetAngle", &CClip::SetAngle)
                     .Method("GetAngle", &CClip::GetAngle)
                     .Method("SetColor", &CClip::SetColor)
                     .Method("GetColor", &CClip::GetColor)
                     .Method("DisableSounds", &CClip::DisableSounds)
                     .Method("Play", &CClip::Play)
                     .Method("Stop", &CClip::Stop)
                     .Method("Pause", &CClip::Pause)
                     .Method("SetTime", &CClip::SetTime)
                     .Method("MoveTime", &CClip::MoveTime)
                     .Method("FindObject", &FindObject);
    // Load is declared through CheckedDeclarer as two overloads: (id, reset) returns the load
    // result, and (id) always resets and returns nothing.
    CheckedDeclarer<CClip>(clip).Method("Load", &LoadClip).Method("Load", &LoadClipReset);

    // Each class is followed by its class-named namespace.
    return DeclareNamespace("anim")
        .AddClass(object)
        .AddNamespace(DeclareNamespace("CClipObject")
                          .AddClass(Class<CClipObject::LoadPathHelper>("LoadPathHelper").Value()))
        .AddClass(image)
        .AddNamespace(DeclareNamespace("CImageObject").AddFunction(Function("GetClassType", &ImageClassType)))
        .AddClass(view)
        .AddNamespace(
            DeclareNamespace("CClipViewObject").AddFunction(Function("GetClassType", &ClipClassType)))
        .AddClass(clip)
        .AddNamespace(DeclareNamespace("CClip").AddFunction(Function("ReloadClips", &ReloadClips)));
}

} // namespace ko::luaapi
