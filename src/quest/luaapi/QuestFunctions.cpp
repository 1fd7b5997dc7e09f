/*
 * Implements the free functions bound into the Lua table "qe": clip queries, level start and
 * close, cursor placement and text helpers. StartLevel prepares a state in a fixed order: the
 * engine tables, then the installed level binding, then the init function, then quest.lua, and
 * only after all of these calls quest.StartLevel.
 */
#include "quest/luaapi/QuestFunctions.h"

#include "quest/luaapi/LevelBinding.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "quest/model/Level.h"

#include "anim/Clip.h"
#include "core/app/Application.h"
#include "core/app/SystemIntegration.h"
#include "core/settings/Settings.h"
#include "core/text/TypedFormat.h"
#include "gui/Window.h"
#include "lua/host/Lua.h"

#include <algorithm>

namespace qe
{
namespace
{
using ko::misc::anim::CClip;
using ko::misc::anim::CClipObject;

// What the scripts' 1024-character buffer held, never ending in half a surrogate pair.
const std::size_t MaxFormatUnits = 1023;

// Cuts the text at 1023 units and drops a trailing high surrogate. A 1030-unit text whose unit at
// index 1022 starts a pair comes back with 1022 units. Shorter texts pass unchanged.
std::u16string Bounded(std::u16string text)
{
    if (text.size() <= MaxFormatUnits) return text;
    text.resize(MaxFormatUnits);
    if (text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    return text;
}
} // namespace

CClipObject* Clip_GetObjectById(CClip* clip, const char* id)
{
    if (!clip || !id) return nullptr;
    CClipObject* object = clip->FindObject(id);
    clip->KeepForScripts(object);
    return object;
}

float GetClipTime(const CClip* clip)
{
    if (!clip) return 0;
    // The flag any tells "no candidate" apart from a candidate with period 0. Two visible
    // play-once objects with periods 300 and 500 give 500. When only looped or hidden objects
    // exist, the result is -1.
    bool any = false;
    int32_t longest = 0;
    for (const CClipObject* object : clip->GetObjects())
        if (object->IsVisible() && object->GetAnimationType() == CClipObject::AnimationTypeOnce)
            if (!any || object->GetPeriodTime() > longest) longest = object->GetPeriodTime(), any = true;
    return any ? float(longest) : -1.0f;
}

int StartLevel(ko::lua::CLua* lua, ko::gui::CWindow* window, CLevel* level, const ko::StringA88& id,
               const ko::core::CSettings* settings, const std::string& initScript,
               const std::u16string& text1, const std::u16string& text2, bool flag)
{
    if (!lua) return 0;
    // The level's scripts may drop their own state meanwhile: it closes when this call is done with it.
    mluabind::CHost::Pin pin(lua);
    // The engine is bound before the game's binding, and both come before quest.lua is loaded, so
    // both sets of tables exist when the script loads.
    BindQuestEngine(*lua);
    GetLevelBinding().BindLevel(*lua);
    // initScript is pasted verbatim into a function body. It is defined here but not run, so it
    // must be valid Lua inside a function.
    lua->Run("__g_InitScript = function () " + initScript + " end");
    lua->LoadScript("scripts/game_engine/quest.lua");
    return lua->CallLuaFunction<int>("quest.StartLevel", window, level, id, settings, text1, text2, flag);
}

bool OnClose(ko::lua::CLua* lua)
{
    if (!lua) return false;
    return lua->CallLuaFunction<bool>("quest.OnClose");
}

void ChangeCursorPos(int x, int y)
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    ko::core::CSystemIntegration* shell = app ? app->GetSystemIntegration() : nullptr;
    if (!shell) return;
    const ko::core::IRenderer& renderer = app->GetRenderer();
    const ko::misc::IntVector source = renderer.GetSourceResolution();
    // Before the virtual screen is set the division has no answer.
    if (source.x <= 0 || source.y <= 0) return;
    const ko::misc::FloatRect active = renderer.GetActiveRect();
    using ko::misc::detail::TruncToInt;
    // Maps virtual coordinates into the active rect. With a source width of 800 and an active rect
    // 1600 wide at x 160, x 400 becomes 400*1600/800+160 = 960, truncated to int, and is then
    // converted to screen coordinates.
    ko::misc::IntVector p(TruncToInt(float(x) * active.width / float(source.x) + active.x),
                          TruncToInt(float(y) * active.height / float(source.y) + active.y));
    shell->ClientToScreen(p);
    shell->SetCursorPos(p);
}

std::u16string ReplaceDollarByS(const std::u16string& text)
{
    std::u16string copy = text;
    std::replace(copy.begin(), copy.end(), u'$', u'S');
    return copy;
}

std::u16string PrepareProfileName(const std::u16string& text)
{
    // Only code 32 is trimmed. A text that is empty or holds nothing but spaces gives an empty
    // result, and "  a$ b  " gives "aS b".
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) return std::u16string();
    const std::size_t last = text.find_last_not_of(u' ');
    return ReplaceDollarByS(text.substr(first, last - first + 1));
}

std::u16string StringFormat(const std::u16string& format, int a, int b)
{
    // Both overloads cut the formatted result with Bounded.
    return Bounded(ko::FormatTyped(format, {a, b}));
}

std::u16string StringFormat(const std::u16string& format, const std::u16string& s)
{
    return Bounded(ko::FormatTyped(format, {s}));
}

} // namespace qe
