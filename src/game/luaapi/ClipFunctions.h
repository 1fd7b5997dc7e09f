// Two helpers of the game's Lua table that read and draw clips: the times of the phrases a clip's text
// shows, and a clip drawn with the virtual screen filled around it.
#pragma once

namespace ko::graphics
{
class CRenderer;
struct Color;
} // namespace ko::graphics
namespace ko::misc::anim
{
class CClip;
}

namespace game
{

// The start of the next phrase of the clip's text object "__show_steps_object" after its current time,
// or with previous the start of the phrase before the current one; -1 when there is none.
int GetNextClipPhraseTime(const ko::misc::anim::CClip& clip, bool previous);

// Draws the clip centred at (x, y) plus half its size, tinted with color, and fills the rest of the
// virtual screen with color.
void RenderBorderedClip(ko::graphics::CRenderer& renderer, ko::misc::anim::CClip& clip, float x, float y,
                        const ko::graphics::Color& color);

} // namespace game
