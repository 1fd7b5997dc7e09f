/*
 * Reads phrase times from a clip's text object and draws a clip with the screen around it filled.
 * GetNextClipPhraseTime takes the first text object with the id "__show_steps_object" and scans
 * its key points in order. A phrase starts at the first point or wherever alpha turns positive
 * after a point whose alpha is not positive. RenderBorderedClip fills bands around the clip's
 * on-screen rectangle, then draws the clip translated and tinted inside a pushed render state.
 */
#include "game/luaapi/ClipFunctions.h"

#include "anim/Clip.h"
#include "anim/ClipObject.h"
#include "anim/TextObject.h"
#include "core/math/FloatMatrix.h"
#include "core/math/Poly4.h"
#include "graphics/render/Renderer.h"

#include <algorithm>
#include <cstring>

namespace game
{

int GetNextClipPhraseTime(const ko::misc::anim::CClip& clip, bool previous)
{
    const ko::misc::anim::CClipObject* text = nullptr;
    for (const ko::misc::anim::CClipObject* object : clip.GetObjects())
        if (object && std::strcmp(object->GetType(), ko::misc::anim::CTextObject::GetClassType()) == 0 &&
            object->GetId() == ko::StringA88("__show_steps_object"))
        {
            text = object;
            break;
        }
    // No such text object gives -1.
    if (!text) return -1;
    const int32_t now = text->GetTime();
    const auto* points = text->GetKeyPoints();
    int32_t before[2] = {-1, -1}; // the last two phrase starts: [0] the latest
    for (int k = 0; points && k < text->GetKeyPointCount(); ++k)
    {
        // With alphas 0, 255, 255, 0, 255, phrases start at points 1 and 4.
        const bool starts = points[k].color.alpha > 0 && (k == 0 || points[k - 1].color.alpha <= 0);
        if (!starts) continue;
        // With starts 0, 100 and 200 and a time of 150, the next start is 200, and with previous
        // the result is 0: before[0] holds 100, the current phrase, and before[1] holds the one
        // before it.
        if (points[k].time > now) return previous ? before[1] : points[k].time;
        before[1] = before[0];
        before[0] = points[k].time;
    }
    // No start later than the current time gives -1, even when previous is asked.
    return -1;
}

void RenderBorderedClip(ko::graphics::CRenderer& renderer, ko::misc::anim::CClip& clip, float x, float y,
                        const ko::graphics::Color& color)
{
    using ko::misc::FloatRect;
    // The clip's extent is its size minus one on each axis.
    const float w = clip.GetSize().x - 1, h = clip.GetSize().y - 1;
    const float W = static_cast<float>(renderer.GetSourceResolution().x);
    const float H = static_cast<float>(renderer.GetSourceResolution().y);
    // The rectangle is clipped to the virtual screen; the bands fill what lies outside it.
    const float left = std::max(x, 0.0f), top = std::max(y, 0.0f);
    const float right = std::min(x + w, W), bottom = std::min(y + h, H);
    auto fill = [&](float fx, float fy, float fw, float fh)
    { renderer.RenderFilledPoly4(ko::misc::Poly4FromRect(FloatRect(fx, fy, fw, fh)), color); };
    if (top > 0) fill(0, 0, W, top);
    // A clip lying wholly off the screen gets no side bands and is not drawn.
    if (right < 0 || bottom < 0 || W <= left || H <= top) return;
    if (left > 0) fill(0, top, left, bottom - top);
    if (W > right) fill(right, top, W, bottom - top);
    if (H > bottom) fill(0, bottom, W, H);
    // The push and pop keep the tint and the translation from reaching later drawing.
    renderer.PushState();
    renderer.SetColor(color);
    // The clip is drawn at the centre of its rectangle.
    renderer.ApplyMatrix(ko::misc::MatrixTranslation(x + w / 2, y + h / 2));
    clip.Draw(renderer);
    renderer.PopState();
}

} // namespace game
