/*
 * Builds the Lua table "ko.graphics": colours, fonts, the renderer, resolutions, surfaces,
 * textures, particles, flash, images and videos. Wrappers convert between the unsigned numbers
 * scripts pass and native ints, cast away const where the table keeps drawing members const, and
 * check a renderer pointer with HasRenderer before drawing. Objects that run on timers report a
 * lost timer once and still update. Textures count through their own reference count with the
 * HoldTexture and DropTexture hooks. RegisterGraphicsLuaApi declares every class and then
 * registers the namespace, with a nested CRenderer table holding the ResolutionsT list class
 * ordered by ResolutionLess.
 */
#include "luaapi/GraphicsLuaApi.h"

#include "anim/particles/ParticleSystem.h"
#include "core/math/Color.h"
#include "core/memory/MemoryBudget.h"
#include "core/time/GroupTimer.h"
#include "core/time/Timer.h"
#include "graphics/device/ColorOps.h"
#include "graphics/flash/Flash.h"
#include "graphics/images/Image.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "graphics/video/OpaqueVideo.h"
#include "graphics/video/TranslucentVideo.h"
#include "graphics/video/VideoPlayer.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/host/Lua.h"
#include "luaapi/ReportOnce.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

namespace ko::luaapi
{
namespace
{
using namespace ko::graphics;
using misc::FloatMatrix;
using misc::FloatRect;
using misc::FloatVector;
using misc::IntRect;
using misc::IntVector;
using misc::Poly4;
using misc::ShortRect;
using ResolutionsT = std::list<Resolution>;

// ---- Color ----
Color* NewColorPacked(unsigned packed)
{
    auto* color = new Color();
    // The packed value is read as ARGB by Color's own unpacker.
    color->InitFromARGB(packed);
    return color;
}
Color* NewColorRGB(int r, int g, int b)
{
    // The three-number constructor always gives an opaque colour, with alpha 255.
    return new Color(r, g, b, 255);
}
Color MulColor(const Color& a, const Color& b)
{
    // Multiplying two colours uses Color's own operator*, unlike the scale and the sums below.
    return a * b;
}
// Each channel times k through double, truncated; NaN gives 0 and the range is held before the
// conversion, so no factor can make it undefined.
Color ScaleColor(const Color& c, float k)
{
    auto scale = [k](int16_t channel)
    {
        double v = double(channel) * double(k);
        // v == v is false only for NaN, which is turned into 0.
        if (!(v == v)) v = 0;
        // Example: a channel of 200 times 1.5 gives 300.0 and then 300 before Clamp; a factor of
        // 1e10 gives 2e12, which is held at 32767 before the conversion to int.
        return int(std::clamp(v, -32768.0, 32767.0));
    };
    Color r(scale(c.red), scale(c.green), scale(c.blue), scale(c.alpha));
    // The clamp to Color's own range comes after the scaling, so the scaled result above may lie
    // outside it.
    r.Clamp();
    return r;
}
// Channel by channel in 16 bits, then clamped.
template <typename Op> Color CombineColors(const Color& a, const Color& b, Op op)
{
    // The result of op is cut to 16 bits and read back as signed: 200 + 100 stays 300, while 30000
    // + 30000 becomes -5536 before Clamp.
    auto channel = [&](int16_t x, int16_t y) { return int(int16_t(uint16_t(op(int(x), int(y))))); };
    Color r(channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue),
            channel(a.alpha, b.alpha));
    r.Clamp();
    return r;
}
Color AddColors(const Color& a, const Color& b)
{
    return CombineColors(a, b, [](int x, int y) { return x + y; });
}
Color SubColors(const Color& a, const Color& b)
{
    return CombineColors(a, b, [](int x, int y) { return x - y; });
}
bool ColorsEqual(const Color& a, const Color& b)
{
    return a == b;
}

// ---- CFont ----
int FontPixHeight(const CFont& font)
{
    return font.GetPixHeight();
}
int FontSpaceWidth(const CFont& font)
{
    return font.GetSpaceWidth();
}
int FontLineSpacing(const CFont& font)
{
    return font.GetLineSpacing();
}
void SetFontPixHeight(CFont& font, int value)
{
    font.SetPixHeight(value);
}
void SetFontSpaceWidth(CFont& font, int value)
{
    font.SetSpaceWidth(value);
}
void SetFontLineSpacing(CFont& font, int value)
{
    font.SetLineSpacing(value);
}
const CTexture* FontTexture(const CFont& font)
{
    return font.GetTexture();
}

// ---- CRenderer ----
// The table's drawing members are const: the renderer is the application's, never a script's copy.
CRenderer& Mut(const CRenderer& renderer)
{
    return const_cast<CRenderer&>(renderer);
}
int ToInt(unsigned value)
{
    // Caps at INT_MAX: 3000000000 becomes 2147483647, and a script's -1, which arrives as all
    // ones, does the same.
    return int(std::min<unsigned>(value, INT_MAX));
}
bool InitWindow(CRenderer& r, bool fullscreen, bool bpp32, unsigned width, unsigned height)
{
    // Width and height pass through ToInt, so oversized values are capped instead of turning
    // negative.
    return r.InitWindow(fullscreen, bpp32, ToInt(width), ToInt(height));
}
void RenderLine(const CRenderer& r, const FloatVector& from, const FloatVector& to, const Color& color)
{
    Mut(r).RenderLine(from, to, color);
}
void RenderFilledPoly4(const CRenderer& r, const Poly4& poly, const Color& color)
{
    Mut(r).RenderFilledPoly4(poly, color);
}
void RenderString(const CRenderer& r, CFont* font, const std::u16string& text, float x, float y, int hAnchor,
                  int vAnchor, float scale, const Color& color, const Color& second)
{
    Mut(r).RenderString(font, text, x, y, hAnchor, vAnchor, scale, color, second);
}
// No selection: the selection colours all 0 and the selection -1, -1.
void RenderText(const CRenderer& r, const CFont& font, const std::u16string& text, IntRect& rect,
                unsigned flags, unsigned length, const Color& color, const Color& lineBackground)
{
    const Color none(0, 0, 0, 0);
    // The length goes through ToInt as well, so an all-ones length from a script becomes INT_MAX.
    Mut(r).RenderText(&font, text, rect, flags, ToInt(length), color, lineBackground, none, none, -1, -1);
}
// A frame number from a script is unsigned; -1 arrives as the all-ones value and draws frame 0.
int Frame(unsigned frame)
{
    return int(frame);
}
// The ShortRect overload passes the rectangle through unchanged, so each template below works for
// a frame number and for a source rectangle alike.
const ShortRect& Frame(const ShortRect& source)
{
    return source;
}
template <typename Src>
void RenderTextureAt(const CRenderer& r, CTexture* t, float x, float y, Src src, const Color& color)
{
    Mut(r).RenderTexture(t, x, y, Frame(src), color);
}
// Dest is FloatRect or Poly4 in the registrations, which gives four RenderTexture overloads from
// this template.
template <typename Dest, typename Src>
void RenderTextureIn(const CRenderer& r, CTexture* t, const Dest& dest, Src src, const Color& color)
{
    Mut(r).RenderTexture(t, dest, Frame(src), color);
}
template <typename Src>
void RenderTextureBox(const CRenderer& r, CTexture* t, const FloatRect& dest, Src src, const Color& color)
{
    Mut(r).RenderTextureBox(t, dest, Frame(src), color);
}
unsigned RendererWidth(const CRenderer& r)
{
    // The renderer's int size is handed to scripts as unsigned.
    return unsigned(r.GetWidth());
}
unsigned RendererHeight(const CRenderer& r)
{
    return unsigned(r.GetHeight());
}
FloatVector RendererScale(const CRenderer& r)
{
    return r.GetScale();
}
void GetAvailableResolutions(const CRenderer& r, ResolutionsT& list)
{
    std::vector<Resolution> modes;
    // The native call fills a vector, which is then copied into the script's list.
    r.GetAvailableResolutions(modes);
    // assign replaces what the list held before, so calling this again never appends.
    list.assign(modes.begin(), modes.end());
}

// ---- Resolution ----
unsigned ResolutionWidth(const Resolution& r)
{
    return unsigned(r.Width);
}
unsigned ResolutionHeight(const Resolution& r)
{
    return unsigned(r.Height);
}
void SetResolutionWidth(Resolution& r, unsigned width)
{
    // The unsigned from a script is stored as the native int field.
    r.Width = int(width);
}
void SetResolutionHeight(Resolution& r, unsigned height)
{
    r.Height = int(height);
}
// "merge" keeps lists ordered by width, then height, then the colour flag.
struct ResolutionLess
{
    bool operator()(const Resolution& a, const Resolution& b) const
    {
        // Example: (800, 600, false) comes before (800, 600, true), which comes before (1024, 768,
        // false); sizes are compared as unsigned, the same way scripts read them.
        return std::make_tuple(unsigned(a.Width), unsigned(a.Height), a.Bpp32) <
               std::make_tuple(unsigned(b.Width), unsigned(b.Height), b.Bpp32);
    }
};

// ---- CSurface, CTexture ----
bool SurfaceIsValid(const CSurface& surface)
{
    // The validity check is CSurface's static test on the surface's address.
    return CSurface::IsValid(&surface);
}
int SurfaceWidth(const CSurface& surface)
{
    return surface.GetWidth();
}
int SurfaceHeight(const CSurface& surface)
{
    return surface.GetHeight();
}
CTexture& MutTexture(const CTexture& texture)
{
    return const_cast<CTexture&>(texture);
}
// A surface's copy in memory, as large as its pixels, is held to the native memory budget.
void CreateBuffer(const CTexture& t)
{
    ko::core::memory::BudgetScope budget("CTexture.CreateBuffer");
    // The budget scope covers only CreateBuffer; LoadBuffer and DropBuffer run without one.
    MutTexture(t).CreateBuffer();
}
void LoadBuffer(const CTexture& t)
{
    MutTexture(t).LoadBuffer();
}
void DropBuffer(const CTexture& t)
{
    MutTexture(t).DropBuffer();
}
// The all-ones frame (a script's -1) is the whole texture rectangle.
unsigned Pixel(const CTexture& t, int x, int y, unsigned frame)
{
    return t.Pixel(x, y, int(frame));
}
unsigned EnumFrames(const CTexture& t)
{
    return unsigned(t.EnumFrames());
}
const UVRect& FrameSurfaceRect(const CTexture& t, unsigned frame)
{
    return t.GetFrameSurfaceRect(frame);
}
short TimeByFrame(const CTexture& t, unsigned frame)
{
    // The native time is cut to short for scripts, as is GetAnimTime below.
    return short(t.GetTimeByFrame(int(frame)));
}
short AnimTime(const CTexture& t)
{
    return short(t.GetAnimTime());
}
CTexture* NewTexture()
{
    return new CTexture();
}

// Textures count through their own count: one a script made is counted by every holder and every image
// that shows it; another's (the manager's, a video's) is not counted and is seen as its owner allows.
void* HoldTexture(void* object, bool adopt)
{
    // The void pointer is the object the binder holds, treated as a texture.
    auto* texture = static_cast<const CTexture*>(object);
    if (!texture->IsCounted())
    {
        // Without adopt, an uncounted texture gets no hold (null), so its owner still decides how
        // long it lives.
        if (!adopt) return nullptr;
        texture->MakeCounted(); // the one reference is the new holder's
        return const_cast<CTexture*>(texture);
    }
    // A texture that is already counted gets one more reference for this holder, and DropTexture
    // releases it.
    texture->AddRef();
    return const_cast<CTexture*>(texture);
}
void DropTexture(void* hold)
{
    // Each hold is the texture itself, so dropping it is one Release on the texture's own count.
    static_cast<const CTexture*>(hold)->Release();
}

// Particles and players hold their timers through life-linked handles: one a script removed reads as
// none and is never read again, and its loss is reported once (updates run every frame).
template <class T> void UpdateByTimer(T& object, const char* member)
{
    // The report is keyed by the member name and happens once; Update still runs every call.
    if (object.HasLostTimer()) ReportOnce(member, "the timer was removed, nothing moves");
    object.Update();
}

// ---- CParticleSystem ----
CParticleSystem* NewParticles(core::CTimer* timer)
{
    return new CParticleSystem(timer);
}
void SetParticlesTimer(CParticleSystem& p, core::CTimer* timer)
{
    // A null timer is passed on as it stands.
    p.SetTimer(timer);
}
void UpdateParticles(CParticleSystem& p)
{
    UpdateByTimer(p, "CParticleSystem.Update");
}
void RenderParticles(const CParticleSystem& p, CRenderer* r)
{
    // Drawing happens only when HasRenderer accepts the pointer, and the member's name goes along
    // for its report.
    if (HasRenderer(r, "CParticleSystem.Render")) p.Render(*r);
}
bool IsDead(CParticleSystem& p)
{
    return p.IsDead();
}
void SetEmiterSize(CParticleSystem& p, const FloatVector& size)
{
    p.SetEmiterSize(size);
}

// ---- CImage ----
void DrawImage(const CImage& image, CRenderer* r)
{
    if (HasRenderer(r, "CImage.Draw")) image.Draw(*r);
}
void DrawImageAt(const CImage& image, CRenderer* r, float x, float y)
{
    if (HasRenderer(r, "CImage.Draw")) image.Draw(*r, x, y);
}
void DrawImageIn(const CImage& image, CRenderer* r, const FloatRect& rect)
{
    if (HasRenderer(r, "CImage.Draw")) image.Draw(*r, rect);
}
void DrawImageTransformed(const CImage& image, CRenderer* r, const FloatMatrix& matrix)
{
    if (HasRenderer(r, "CImage.DrawTransformed")) image.DrawTransformed(*r, matrix);
}
void DrawImageInTransformed(const CImage& image, CRenderer* r, const FloatRect& rect,
                            const FloatMatrix& matrix)
{
    if (HasRenderer(r, "CImage.DrawTransformed")) image.DrawTransformed(*r, rect, matrix);
}
void SetImageTexture(CImage& image, CTexture* texture, bool reinit)
{
    image.SetTexture(texture, reinit);
}
void SetImageTextureById(CImage& image, const StringA88& id, bool reinit)
{
    image.SetTexture(id, reinit);
}
// The native answer may be a buffer every image shares: a script gets its own copy.
ShortRect ImageSourceRect(const CImage& image)
{
    return image.GetSourceRect();
}
int ImageFlags(const CImage& image)
{
    return int(image.GetFlags());
}
void SetImageFlags(CImage& image, int flags)
{
    // The script's int is reinterpreted as the native uint32_t flags, so negative values keep
    // their bits.
    image.SetFlags(uint32_t(flags));
}
unsigned ImageFrameCount(const CImage& image)
{
    return unsigned(image.GetFrameCount());
}
void SetImageFrame(CImage& image, unsigned frame)
{
    // The frame crosses from unsigned to int, so an all-ones frame from a script arrives as -1.
    image.SetFrame(int(frame));
}
CImage* NewImageById(const StringA88& id)
{
    return new CImage(id);
}
CImage* NewImageOf(CTexture* texture)
{
    return new CImage(texture);
}

// ---- videos ----
CVideoPlayer* NewPlayer(core::CGroupTimer* group)
{
    // A player is made on a group timer, and its Update goes through UpdateByTimer like the
    // particles' does.
    return new CVideoPlayer(group);
}
void UpdatePlayer(CVideoPlayer& v)
{
    UpdateByTimer(v, "CVideoPlayer.Update");
}
void DrawPlayerAt(const CVideoPlayer& v, CRenderer* r, float x, float y)
{
    if (HasRenderer(r, "CVideoPlayer.Draw")) v.Draw(*r, x, y);
}
void DrawPlayerIn(const CVideoPlayer& v, CRenderer* r, float x, float y, float w, float h)
{
    if (HasRenderer(r, "CVideoPlayer.Draw")) v.Draw(*r, x, y, w, h);
}
bool LoadPlayer(CVideoPlayer& v, const char* path)
{
    return v.LoadFromFile(path);
}
bool LoadPlayerPair(CVideoPlayer& v, const char* colour, const char* alpha)
{
    // The two-file form takes a colour file and an alpha file.
    return v.LoadFromFile(colour, alpha);
}
// VideoName gives each video class the member name that the renderer check reports under; a class
// with no specialisation does not compile with DrawVideoAt or DrawVideoIn.
template <typename V> struct VideoName;
template <> struct VideoName<COpaqueVideo>
{
    static constexpr const char* Draw = "COpaqueVideo.Draw";
};
template <> struct VideoName<CTranslucentVideo>
{
    static constexpr const char* Draw = "CTranslucentVideo.Draw";
};
template <typename V> void DrawVideoAt(V& v, CRenderer* r, float x, float y)
{
    if (HasRenderer(r, VideoName<V>::Draw)) v.Draw(*r, x, y);
}
template <typename V> void DrawVideoIn(V& v, CRenderer* r, float x, float y, float w, float h)
{
    if (HasRenderer(r, VideoName<V>::Draw)) v.Draw(*r, x, y, w, h);
}
template <typename V> unsigned VideoWidth(const V& v)
{
    return v.GetWidth();
}
template <typename V> unsigned VideoHeight(const V& v)
{
    return v.GetHeight();
}

// The members both Theora video classes share, in the order the table lists them.
template <typename V> void DeclareTheoraMembers(mluabind::i::CCl<V>& cls)
{
    // Draw and its sibling names are overloaded here as they are for the player: one form at a
    // point, one in a box.
    cls.Method("AttachSound", &V::AttachSound)
        .Method("GetWidth", &VideoWidth<V>)
        .Method("GetHeight", &VideoHeight<V>)
        .Method("Draw", &DrawVideoAt<V>)
        .Method("Draw", &DrawVideoIn<V>)
        .Method("Update", &V::Update)
        .Method("GetDuration", &V::GetDuration)
        .Method("GetTime", &V::GetTime)
        .Method("Pause", &V::Pause)
        .Method("Resume", &V::Resume)
        .Method("MoveToTime", &V::MoveToTime);
}

} // namespace

// Declares every graphics class and registers them all in one "ko.graphics" namespace, between
// BeginRegistration and EndRegistration.
void RegisterGraphicsLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    state.BeginRegistration();

    auto& color = Class<Color>("Color")
                      .Value()
                      .Constructor<>()
                      .Operator(OpMul, &MulColor)
                      .Operator(OpMul, &ScaleColor)
                      .Operator(OpSub, &SubColors)
                      .Operator(OpAdd, &AddColors)
                      .Operator(OpEq, &ColorsEqual)
                      .Property("Red", &Color::red)
                      .Property("Green", &Color::green)
                      .Property("Blue", &Color::blue)
                      .Property("Alpha", &Color::alpha)
                      .Method("Clamp", &Color::Clamp);
    // The two checked constructors (packed ARGB, and r, g, b) sit alongside the plain default,
    // four-channel and copy constructors, which gives five ways to make a Color.
    i::CheckedDeclarer<Color>(color).Construct<&NewColorPacked>().Construct<&NewColorRGB>();
    color.Constructor<int, int, int, int>().Constructor<const Color&>();

    // Three font sizes are properties with wrapper getters and setters; Texture is read-only.
    auto& font = Class<CFont>("CFont")
                     .Application()
                     .Method("GetStringWidth", &CFont::GetStringWidth)
                     .Property("PixHeight", &FontPixHeight, &SetFontPixHeight)
                     .Property("SpaceWidth", &FontSpaceWidth, &SetFontSpaceWidth)
                     .Property("LineSpacing", &FontLineSpacing, &SetFontLineSpacing)
                     .Property("Texture", &FontTexture);

    // RenderTexture has six overloads (at a point, in a rect or in a Poly4, each with a frame
    // number or a source rect) and RenderTextureBox has two.
    auto& renderer = Class<CRenderer>("CRenderer")
                         .Application()
                         .Method("InitWindow", &InitWindow)
                         .Method("UpdateWindowInfo", &CRenderer::UpdateWindowInfo)
                         .Method("SetSourceResolution", &CRenderer::SetSourceResolution)
                         .Method("GetSourceResolution", &CRenderer::GetSourceResolution)
                         .Method("RenderLine", &RenderLine)
                         .Method("RenderRect", &CRenderer::RenderRect)
                         .Method("RenderFilledPoly4", &RenderFilledPoly4)
                         .Method("RenderString", &RenderString)
                         .Method("RenderText", &RenderText)
                         .Method("RenderTexture", &RenderTextureAt<unsigned>)
                         .Method("RenderTexture", &RenderTextureAt<const ShortRect&>)
                         .Method("RenderTexture", &RenderTextureIn<FloatRect, unsigned>)
                         .Method("RenderTexture", &RenderTextureIn<FloatRect, const ShortRect&>)
                         .Method("RenderTexture", &RenderTextureIn<Poly4, unsigned>)
                         .Method("RenderTexture", &RenderTextureIn<Poly4, const ShortRect&>)
                         .Method("RenderTextureBox", &RenderTextureBox<unsigned>)
                         .Method("RenderTextureBox", &RenderTextureBox<const ShortRect&>)
                         .Method("BeginScene", &CRenderer::BeginScene)
                         .Method("EndScene", &CRenderer::EndScene)
                         .Method("SetBlendMode", &CRenderer::SetBlendMode)
                         .Method("SetColor", &CRenderer::SetColor)
                         .Method("GetColor", &CRenderer::GetColor)
                         .Method("ApplyMatrix", &CRenderer::ApplyMatrix)
                         .Method("GetMatrix", &CRenderer::GetMatrix)
                         .Method("SetClipPoly", &CRenderer::SetClipPoly)
                         .Method("PushState", &CRenderer::PushState)
                         .Method("PopState", &CRenderer::PopState)
                         .Method("GetWidth", &RendererWidth)
                         .Method("GetHeight", &RendererHeight)
                         .Method("Is32BPP", &CRenderer::Is32BPP)
                         .Method("IsFullscreen", &CRenderer::IsFullscreen)
                         .Method("GetActiveRect", &CRenderer::GetActiveRect)
                         .Method("GetScale", &RendererScale)
                         .Method("GetAvailableResolutions", &GetAvailableResolutions);

    auto& resolution = Class<Resolution>("Resolution")
                           .Value()
                           .Property("Width", &ResolutionWidth, &SetResolutionWidth)
                           .Property("Height", &ResolutionHeight, &SetResolutionHeight)
                           .Property("Bpp32", &Resolution::Bpp32);

    auto& surface = Class<CSurface>("CSurface")
                        .Application()
                        .Method("IsValid", &SurfaceIsValid)
                        .Method("GetWidth", &SurfaceWidth)
                        .Method("GetHeight", &SurfaceHeight);

    auto& uv = Class<UVRect>("UVRect")
                   .Value()
                   .Property("u1", &UVRect::u1)
                   .Property("v1", &UVRect::v1)
                   .Property("u2", &UVRect::u2)
                   .Property("v2", &UVRect::v2);

    // The static_casts pick the const and the mutable GetSurface member pointers so that both can
    // be registered under one name.
    auto& texture =
        Class<CTexture>("CTexture")
            .CountedBy(&HoldTexture, &DropTexture)
            .Method("GetSurface", static_cast<const CSurface* (CTexture::*)() const>(&CTexture::GetSurface))
            .Method("GetSurface", static_cast<CSurface* (CTexture::*)()>(&CTexture::GetSurface))
            .Method("GetSurfaceRect", &CTexture::GetSurfaceRect)
            .Method("CreateBuffer", &CreateBuffer)
            .Method("LoadBuffer", &LoadBuffer)
            .Method("DropBuffer", &DropBuffer)
            .Method("CommitBits", &CTexture::CommitBits)
            .Method("Pixel", &Pixel)
            .Method("SurfaceIsBuffer", &CTexture::SurfaceIsBuffer)
            .Method("IsAnimated", &CTexture::IsAnimated)
            .Method("EnumFrames", &EnumFrames)
            .Method("GetFrameSurfaceRect", &FrameSurfaceRect)
            .Method("GetFrameByTime", &CTexture::GetFrameByTime)
            .Method("GetTimeByFrame", &TimeByFrame)
            .Method("GetAnimTime", &AnimTime)
            .Method("GetWidth", &CTexture::GetWidth)
            .Method("GetHeight", &CTexture::GetHeight);
    // Scripts make textures through the checked NewTexture constructor.
    i::CheckedDeclarer<CTexture>(texture).Construct<&NewTexture>();

    auto& particles = Class<CParticleSystem>("CParticleSystem")
                          .Value()
                          .Constant("IsStopEmit", 32768)
                          .Constant("IsContinuous", 2048);
    // A timer the script removed is taken as none, reported once.
    i::CheckedDeclarer<CParticleSystem>(particles).Construct<&NewParticles>();
    // Besides the checked timer constructor, particle systems can be copied.
    particles.Constructor<const CParticleSystem&>()
        .Method("LoadById", &CParticleSystem::LoadById)
        .Method("Reset", &CParticleSystem::Reset)
        .Method("Update", &UpdateParticles)
        .Method("Render", &RenderParticles)
        .Method("GetLifeParticlesCount", &CParticleSystem::GetLifeParticlesCount)
        .Method("IsDead", &IsDead)
        .Method("DropOldPos", &CParticleSystem::DropOldPos)
        .Method("GetFlags", &CParticleSystem::GetFlags)
        .Method("SetFlags", &CParticleSystem::SetFlags)
        .Method("GetEmission", &CParticleSystem::GetEmission)
        .Method("SetEmission", &CParticleSystem::SetEmission)
        .Method("GetEmiterSize", &CParticleSystem::GetEmiterSize)
        .Method("SetEmiterSize", &SetEmiterSize)
        .Method("SetTimer", &SetParticlesTimer)
        .Method("SetLocation", &CParticleSystem::SetLocation);

    auto& flash = Class<CFlash>("CFlash")
                      .Value()
                      .Method("Play", &CFlash::Play)
                      .Method("Stop", &CFlash::Stop)
                      .Method("SetVariable", &CFlash::SetVariable)
                      .Method("GetVariable", &CFlash::GetVariable);

    auto& image = Class<CImage>("CImage")
                      .Value()
                      .Constant("FlagBoxImage", int(CImage::FlagBoxImage))
                      .Constant("FlagIntDest", int(CImage::FlagIntDest))
                      .Method("Init", &CImage::Init)
                      .Method("SetTexture", &SetImageTexture)
                      .Method("SetTexture", &SetImageTextureById)
                      .Method("GetTexture", &CImage::GetTexture)
                      .Method("GetTextureSize", &CImage::GetTextureSize)
                      .Method("Draw", &DrawImage)
                      .Method("Draw", &DrawImageAt)
                      .Method("Draw", &DrawImageIn)
                      .Method("DrawTransformed", &DrawImageTransformed)
                      .Method("DrawTransformed", &DrawImageInTransformed)
                      .Method("SetRect", &CImage::SetRect)
                      .Method("GetRect", &CImage::GetRect)
                      .Method("SetSourceRect", &CImage::SetSourceRect)
                      .Method("GetSourceRect", &ImageSourceRect)
                      .Method("SetTransformationMatrix", &CImage::SetTransformationMatrix)
                      .Method("GetTransformationMatrix", &CImage::GetTransformationMatrix)
                      .Method("SetScale", &CImage::SetScale)
                      .Method("GetScale", &CImage::GetScale)
                      .Method("SetColor", &CImage::SetColor)
                      .Method("GetColor", &CImage::GetColor)
                      .Method("SetFlags", &SetImageFlags)
                      .Method("GetFlags", &ImageFlags)
                      .Method("IsAnimated", &CImage::IsAnimated)
                      .Method("GetFrameCount", &ImageFrameCount)
                      .Method("PauseAnimation", &CImage::PauseAnimation)
                      .Method("SetAnimationK", &CImage::SetAnimationK)
                      .Method("GetAnimationK", &CImage::GetAnimationK)
                      .Method("SetFrame", &SetImageFrame)
                      .Method("SetTime", &CImage::SetTime)
                      .Method("GetTime", &CImage::GetTime);
    i::CheckedDeclarer<CImage>(image).Construct<&NewImageById>().Construct<&NewImageOf>();

    auto& player = Class<CVideoPlayer>("CVideoPlayer")
                       .Value()
                       .Method("LoadFromFile", &LoadPlayer)
                       .Method("LoadFromFile", &LoadPlayerPair)
                       .Method("LoadFromFileAlpha", &CVideoPlayer::LoadFromFileAlpha)
                       .Method("IsTransparent", &CVideoPlayer::IsTransparent)
                       .Method("GetWidth", &CVideoPlayer::GetWidth)
                       .Method("GetHeight", &CVideoPlayer::GetHeight)
                       .Method("Draw", &DrawPlayerAt)
                       .Method("Draw", &DrawPlayerIn)
                       .Method("Update", &UpdatePlayer)
                       .Method("GetDuration", &CVideoPlayer::GetDuration)
                       .Method("GetTime", &CVideoPlayer::GetTime);
    i::CheckedDeclarer<CVideoPlayer>(player).Construct<&NewPlayer>();

    auto& opaque = Class<COpaqueVideo>("COpaqueVideo")
                       .Value()
                       .Constructor<>()
                       .Method("Release", &COpaqueVideo::Release)
                       .Method("LoadFromFile", &COpaqueVideo::LoadFromFile);
    // The opaque video declares Release and LoadFromFile first, then the shared Theora members.
    DeclareTheoraMembers(opaque);

    auto& translucent = Class<CTranslucentVideo>("CTranslucentVideo")
                            .Value()
                            .Constructor<>()
                            .Method("LoadFromFile", &CTranslucentVideo::LoadFromFile);
    DeclareTheoraMembers(translucent);
    // The translucent video adds CycleAfterEnd and Release after the shared members.
    translucent.Method("CycleAfterEnd", &CTranslucentVideo::CycleAfterEnd)
        .Method("Release", &CTranslucentVideo::Release);

    state.RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("graphics")
            .AddConstant(Constant("BlendNormal", 2))
            .AddConstant(Constant("BlendAdditive", 3))
            .AddClass(color)
            .AddClass(font)
            .AddClass(renderer)
            .AddNamespace(DeclareNamespace("CRenderer")
                              .AddNamespace(DeclareListClass<Resolution, ResolutionLess>("ResolutionsT")))
            .AddClass(resolution)
            .AddClass(surface)
            .AddClass(uv)
            .AddClass(texture)
            .AddClass(particles)
            .AddClass(flash)
            .AddClass(image)
            .AddClass(player)
            .AddClass(opaque)
            .AddClass(translucent)));
    // Closes the registration opened at the top of this function.
    state.EndRegistration();
}

} // namespace ko::luaapi
