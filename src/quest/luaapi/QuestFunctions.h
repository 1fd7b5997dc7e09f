// The free functions of the Lua table "qe": clip look-ups, the inventory state, the level start and
// close calls into a level state, the system cursor placed on the virtual screen, and small text
// helpers of the scripts.
#pragma once

#include "core/text/String.h"

#include <string>

namespace ko::lua
{
class CLua;
}
namespace ko::core
{
class CSettings;
}
namespace ko::gui
{
class CWindow;
}
namespace ko::misc::anim
{
class CClip;
class CClipObject;
} // namespace ko::misc::anim

namespace qe
{
class CLevel;

// The first object of the clip with that id; null for no clip, no id or no match. The clip keeps the
// object for the script that holds it.
ko::misc::anim::CClipObject* Clip_GetObjectById(ko::misc::anim::CClip* clip, const char* id);
// The longest period of the clip's visible objects that play once; 0 for no clip, -1 when none does.
float GetClipTime(const ko::misc::anim::CClip* clip);

// Binds the quest engine and the level binding into lua (once per state), defines the global function
// "__g_InitScript" around initScript, loads "scripts/game_engine/quest.lua" and returns what
// "quest.StartLevel" returns for the other arguments; 0 for no state and on any failure.
int StartLevel(ko::lua::CLua* lua, ko::gui::CWindow* window, CLevel* level, const ko::StringA88& id,
               const ko::core::CSettings* settings, const std::string& initScript,
               const std::u16string& text1, const std::u16string& text2, bool flag);
// "quest.OnClose" in lua; false for no state, a missing function or a failure.
bool OnClose(ko::lua::CLua* lua);

// Moves the system cursor to a point of the virtual screen. Nothing without an application, a shell
// or a source resolution.
void ChangeCursorPos(int x, int y);

std::u16string ReplaceDollarByS(const std::u16string& text);
// Without the spaces (code 32) at both ends, every "$" as "S".
std::u16string PrepareProfileName(const std::u16string& text);

// A format from the data with typed arguments: a directive without its argument of the right kind is
// written as it stands. The result holds at most 1023 units.
std::u16string StringFormat(const std::u16string& format, int a, int b);
std::u16string StringFormat(const std::u16string& format, const std::u16string& s);

} // namespace qe
