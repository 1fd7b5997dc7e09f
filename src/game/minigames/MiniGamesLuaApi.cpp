/*
 * Binds the mini-game widget class and its pointer class into a Lua state under the global table
 * "kominigames", then gives that table a metatable whose __index hook answers "g_MainLua" by
 * looking up the state named "qe_level" on each read. BindMiniGames first checks, in a protected
 * call, whether that global already holds a table, and returns at once if so. Registration runs
 * between BeginRegistration and EndRegistration. The hook is installed only after EndRegistration,
 * and only when the global turns out to be a table.
 */
#include "game/minigames/MiniGamesLuaApi.h"

#include "game/minigames/MiniGameWidget.h"

#include "lua/binding/Declare.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/host/Lua.h"

using namespace mluabind;

namespace kominigames
{
namespace
{
// The one global name that the early-return check, the registered namespace and the metatable step
// all use; if they differed, the hook would never be installed.
const char* const kTable = "kominigames";

// Bound below as "OnMouseMove" in place of the member pointer; it takes the widget by reference as
// its first parameter and returns the widget's own answer unchanged.
bool OnMouseMove(CMiniGameWidget& widget, const ko::misc::IntVector& pos, int modifiers, bool broadcast)
{
    return widget.OnMouseMove(pos, modifiers, broadcast);
}

// kominigames.g_MainLua: the state named "qe_level" now, nil without one. A value fixed at binding
// would outlive the state it names.
int MainLuaIndex(lua_State* L)
{
    // __index gets the table at index 1 and the key at 2. A key that is neither a string nor a
    // number gives null, and any other name returns 0 results, which Lua reads as nil.
    const char* key = lua_tostring(L, 2);
    if (!key || std::string(key) != "g_MainLua") return 0;
    // The host pointer was stored as the closure's only upvalue when the hook was made; it is
    // needed to push the state as a bound object.
    CHost* host = static_cast<CHost*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Looked up on every read rather than stored, so each read reflects whichever state carries
    // that name at that moment; with none, the script reads nil.
    ko::lua::CLua* level = ko::lua::CLua::GetLua("qe_level");
    if (!level) return 0;
    // The value Push returns is passed back as this C function's result count.
    return i::Ret<ko::lua::CLua*>::Push(host, L, level);
}
} // namespace

void BindMiniGames(ko::lua::CLua& lua)
{
    // The placements may drop the state; the table's hook below still needs it open.
    const mluabind::CHost::Pin pin(&lua);
    // Read and written protected: a script's __index on the globals may raise.
    bool bound = false;
    // An error inside the lambda happens before bound is set, so bound stays false and
    // registration goes ahead.
    lua.RunProtected(
        [&](lua_State* L)
        {
            lua_getglobal(L, kTable);
            bound = lua_istable(L, -1);
        });
    // Any table under the global stops registration here, so binding the same state a second time
    // registers nothing.
    if (bound) return;

    lua.BeginRegistration();
    // Both constructors and every Set/Get pair of handler names are exposed, so a script can
    // create a widget and point each event at its own Lua function.
    auto& widget = Class<CMiniGameWidget>("CMiniGameWidget")
                       .Base<ko::gui::CWidget>()
                       .Constructor<>()
                       .Constructor<const std::u16string&>()
                       .Method("SetOnCharScriptName", &CMiniGameWidget::SetOnCharScriptName)
                       .Method("SetOnKeyDownScriptName", &CMiniGameWidget::SetOnKeyDownScriptName)
                       .Method("SetOnKeyUpScriptName", &CMiniGameWidget::SetOnKeyUpScriptName)
                       .Method("SetOnMouseMoveScriptName", &CMiniGameWidget::SetOnMouseMoveScriptName)
                       .Method("SetOnMouseDownScriptName", &CMiniGameWidget::SetOnMouseDownScriptName)
                       .Method("SetOnMouseUpScriptName", &CMiniGameWidget::SetOnMouseUpScriptName)
                       .Method("SetOnDoubleClickScriptName", &CMiniGameWidget::SetOnDoubleClickScriptName)
                       .Method("SetOnMouseWheelScriptName", &CMiniGameWidget::SetOnMouseWheelScriptName)
                       .Method("SetOnUpdateScriptName", &CMiniGameWidget::SetOnUpdateScriptName)
                       .Method("SetGroupScriptName", &CMiniGameWidget::SetGroupScriptName)
                       .Method("SetOnPreferredSizeScriptName", &CMiniGameWidget::SetOnPreferredSizeScriptName)
                       .Method("SetOnChildActionScriptName", &CMiniGameWidget::SetOnChildActionScriptName)
                       .Method("SetOnLoadScriptName", &CMiniGameWidget::SetOnLoadScriptName)
                       .Method("GetOnCharScriptName", &CMiniGameWidget::GetOnCharScriptName)
                       .Method("GetOnKeyDownScriptName", &CMiniGameWidget::GetOnKeyDownScriptName)
                       .Method("GetOnKeyUpScriptName", &CMiniGameWidget::GetOnKeyUpScriptName)
                       .Method("GetOnMouseMoveScriptName", &CMiniGameWidget::GetOnMouseMoveScriptName)
                       .Method("GetOnMouseDownScriptName", &CMiniGameWidget::GetOnMouseDownScriptName)
                       .Method("GetOnMouseUpScriptName", &CMiniGameWidget::GetOnMouseUpScriptName)
                       .Method("GetOnDoubleClickScriptName", &CMiniGameWidget::GetOnDoubleClickScriptName)
                       .Method("GetOnMouseWheelScriptName", &CMiniGameWidget::GetOnMouseWheelScriptName)
                       .Method("GetOnUpdateScriptName", &CMiniGameWidget::GetOnUpdateScriptName)
                       .Method("GetOnPreferredSizeScriptName", &CMiniGameWidget::GetOnPreferredSizeScriptName)
                       .Method("GetOnChildActionScriptName", &CMiniGameWidget::GetOnChildActionScriptName)
                       .Method("GetOnLoadScriptName", &CMiniGameWidget::GetOnLoadScriptName)
                       .Method("GetGroupScriptName", &CMiniGameWidget::GetGroupScriptName)
                       .Method("GetLuaTableName", &CMiniGameWidget::GetLuaTableName)
                       .Method("OnEndGame", &CMiniGameWidget::OnEndGame)
                       .Method("GetGameResult", &CMiniGameWidget::GetGameResult)
                       .Method("SetGameResult", &CMiniGameWidget::SetGameResult)
                       .Method("OnMouseMove", &OnMouseMove)
                       .Method("GetPreferredSize", &CMiniGameWidget::GetPreferredSize);

    // The pointer class and the widget class go into one namespace named by kTable, which becomes
    // the global that the checks above and below read.
    lua.RegisterNamespace(DeclareNamespace(kTable)
                              .AddClass(DeclarePtrClass<CMiniGameWidget>("CMiniGameWidgetPtrT"))
                              .AddClass(widget));
    lua.EndRegistration();

    lua.RunProtected(
        [&](lua_State* L)
        {
            lua_getglobal(L, kTable);
            if (!lua_istable(L, -1)) return;
            // An existing metatable is reused, since lua_getmetatable pushed it; otherwise a new
            // empty one is pushed. Either way the stack is [table, metatable].
            if (!lua_getmetatable(L, -1)) lua_newtable(L);
            lua_pushlightuserdata(L, static_cast<CHost*>(&lua));
            // The closure carries the host as upvalue 1, which MainLuaIndex reads back.
            lua_pushcclosure(L, &MainLuaIndex, 1);
            // __index fires only for keys the table lacks, so "g_MainLua" stays dynamic only while
            // no real field of that name is set on the table.
            lua_setfield(L, -2, "__index");
            lua_setmetatable(L, -2);
        });
}

} // namespace kominigames
