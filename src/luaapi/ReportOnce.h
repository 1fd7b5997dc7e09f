// Failures a script can repeat every frame (a nil renderer handed to a draw call) are reported once per
// bound member and Lua state; later ones stay silent, so a log never grows by a line a frame.
#pragma once

namespace ko::graphics
{
class CRenderer;
}

namespace ko::luaapi
{

// Reports "member: text" through the state in whose call this runs, the first time for that member.
void ReportOnce(const char* member, const char* text);

// True when there is a renderer; else the nil-renderer failure of member is reported once.
bool HasRenderer(const graphics::CRenderer* renderer, const char* member);

} // namespace ko::luaapi
