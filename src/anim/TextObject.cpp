/*
 * Implements the text clip object. Text resolved through the string table is laid out in a box
 * given by the bounds, and that box is mapped onto the object's location when drawn. On a change
 * of text, UpdateSize measures it with a shared render and grows the bounds to fit. SetBounds then
 * stretches the location and the own key points by the same ratio, keeping the edges chosen by the
 * Keep flags fixed. Draw builds one matrix from text space to clip space and renders an optional
 * background, then the text.
 */
#include "anim/TextObject.h"

#include "core/math/FloatMatrix.h"
#include "core/text/StringTable.h"
#include "graphics/device/BlendModes.h"
#include "graphics/device/ColorOps.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextRender.h"

#include <cmath>
#include <memory>

namespace ko::misc::anim
{

namespace
{

// The text kind's own text render for measuring, made on first use.
graphics::CTextRender& MeasuringRender()
{
    // Created on the first call and shared by every text object.
    static std::unique_ptr<graphics::CTextRender> render(new graphics::CTextRender());
    return *render;
}

// Moved by 0.5 away from zero, then truncated.
float RoundAway(float v)
{
    // For example, 2.5 gives 3, -2.5 gives -3 and 1.4 gives 1.
    return std::trunc(v + (v < 0 ? -0.5f : 0.5f));
}

} // namespace

CTextObject::CTextObject() = default;

uint32_t CTextObject::LayoutFlags(int textFlags)
{
    // The low six text flags move up five bits, and MeasureLines adds 0x8. For example, flags 0x3
    // without MeasureLines give 0x60.
    return (uint32_t(textFlags) & 0x3F) << 5 | ((textFlags & MeasureLines) ? 0x8u : 0u);
}

void CTextObject::SetText(const std::string& key)
{
    m_TextKey = key;
    // The key is kept with the resolved text; the other overload clears it.
    m_Text = misc::CStringTable::Instance().FormatNarrowByStringsID(key);
    UpdateSize();
}

void CTextObject::SetText(const std::u16string& text)
{
    m_TextKey.clear();
    m_Text = misc::CStringTable::Instance().FormatByStringsID(text);
    UpdateSize();
}

void CTextObject::SetFontById(const char* id)
{
    // An unknown id leaves the current font in place.
    if (const graphics::CFont* font = core::CFontManager::Instance().GetItem(id)) m_Font = font;
}

StringA88 CTextObject::GetFontId() const
{
    const char* id = m_Font ? core::CFontManager::Instance().GetItemId(m_Font) : nullptr;
    return id ? StringA88(id) : StringA88();
}

void CTextObject::SetBackgroundById(const char* id)
{
    // A null or empty id removes the background.
    m_Background = id && *id ? core::CTextureManager::Instance().GetItem(id) : nullptr;
}

StringA88 CTextObject::GetBackgroundId() const
{
    return m_Background ? StringA88(core::CTextureManager::Instance().GetItemId(m_Background)) : StringA88();
}

void CTextObject::SetInsets(float left, float top, float right, float bottom)
{
    m_Insets[0] = left;
    m_Insets[1] = top;
    m_Insets[2] = right;
    m_Insets[3] = bottom;
}

void CTextObject::RescaleLocation(Location& location, float sx, float sy) const
{
    // The pivot's (u, v) in the old box, so it can be put back at the same relative spot.
    const FloatVector uv = location.GetPolyPos(location.pos);
    FloatVector* c = location.contour.points;
    // Corners 0 and 2 are taken as opposite; 1 and 2 form the right side, 2 and 3 the bottom.
    const FloatVector size = c[2] - c[0];
    const FloatVector grown(size.x * sx, size.y * sy);
    const FloatVector d = grown - size;
    // Keep flags choose the fixed edge on each axis, and with none set that axis is not resized.
    // Example: KeepLeft with x from -50 to 50 and sx = 2 moves the right corners to 150.
    if (m_TextFlags & KeepLeft)
    {
        c[1].x = c[2].x = c[0].x + grown.x;
    }
    else if (m_TextFlags & KeepHCenter)
    {
        c[0].x -= d.x / 2;
        c[3].x -= d.x / 2;
        c[1].x += d.x / 2;
        c[2].x += d.x / 2;
    }
    else if (m_TextFlags & KeepRight)
    {
        c[0].x = c[3].x = c[1].x - grown.x;
    }
    if (m_TextFlags & KeepTop)
    {
        c[2].y = c[3].y = c[0].y + grown.y;
    }
    else if (m_TextFlags & KeepVCenter)
    {
        c[0].y -= d.y / 2;
        c[1].y -= d.y / 2;
        c[2].y += d.y / 2;
        c[3].y += d.y / 2;
    }
    else if (m_TextFlags & KeepBottom)
    {
        c[0].y = c[1].y = c[2].y - grown.y;
    }
    // The pivot moves to its old (u, v) in the grown box. The contour, held relative to the pivot,
    // is shifted back by the same step, so its corners stay where they grew.
    const FloatVector p = location.GetAbsPos(uv);
    location.contour += location.pos - p;
    location.pos = p;
}

void CTextObject::SetBounds(const FloatRect& bounds, bool rescale)
{
    // Rescaling needs old bounds with area; otherwise only the new bounds are stored. Example:
    // 100x20 to 150x20 gives sx = 1.5 and sy = 1.
    if (rescale && std::fabs(m_Bounds.width) > 0.001f && std::fabs(m_Bounds.height) > 0.001f)
    {
        const float sx = bounds.width / m_Bounds.width, sy = bounds.height / m_Bounds.height;
        RescaleLocation(m_Location, sx, sy);
        MakeOwnKeyPoints();
        // Each own key point's position, polygon and angle go through the same rescaling as the
        // location.
        for (KeyPoint& keyPoint : m_OwnKeyPoints)
        {
            Location location;
            location.pos = keyPoint.pos;
            location.contour = keyPoint.poly;
            location.angle = keyPoint.angle;
            RescaleLocation(location, sx, sy);
            keyPoint.pos = location.pos;
            keyPoint.poly = location.contour;
            keyPoint.angle = location.angle;
        }
    }
    m_Bounds = bounds;
}

void CTextObject::UpdateSize()
{
    if (!m_Font) return;
    // Rounded away from zero before becoming the integer layout box.
    const FloatRect rounded(RoundAway(m_Bounds.x), RoundAway(m_Bounds.y), RoundAway(m_Bounds.width),
                            RoundAway(m_Bounds.height));
    const IntRect box(rounded);
    const uint32_t flags = LayoutFlags(m_TextFlags);
    float width = 0, height = 0;
    if (m_TextFlags & MeasureLines)
    {
        // In this mode the width is the box's, and the height reaches the bottom of the last
        // character.
        width = rounded.width;
        // An empty text has no last character to measure down to.
        IntRect last;
        if (!m_Text.empty() && MeasuringRender().CalcCharPos(m_Font, m_Text.c_str(), box, flags, 0,
                                                             int(m_Text.size()) - 1, last))
            height = float(last.y) + float(last.height);
    }
    else
    {
        IntVector size;
        if (MeasuringRender().CalcTextSize(m_Font, m_Text.c_str(), box, flags, 0, size))
        {
            width = float(size.x);
            height = float(size.y);
        }
    }
    // Measuring never shrinks the bounds. For example, bounds 100x20 and text 140x18 give 140x20,
    // so SetBounds stretches the location by 1.4 across.
    width = width > rounded.width ? width : rounded.width;
    height = height > rounded.height ? height : rounded.height;
    SetBounds(FloatRect(0.0f, 0.0f, width, height), true);
}

void CTextObject::ResetPoly()
{
    const FloatVector size = m_Location.contour.points[2] - m_Location.contour.points[0];
    // A box without width or height cannot be scaled back to the bounds.
    if (size.x == 0 || size.y == 0) return;
    // Scales the box back to the bounds' size about the Keep edges. For example, a 200x40 box with
    // 100x20 bounds is halved on both axes.
    RescaleLocation(m_Location, m_Bounds.width / size.x, m_Bounds.height / size.y);
}

void CTextObject::Load(const ClipObjectBase* record, const LoadPathHelper& paths)
{
    const TextPayload& payload = record->PayloadAs<TextPayload>();
    SetFontById(payload.fontId.c_str());
    // Flags go before SetBounds, which rescales with them. The text comes last so measuring sees
    // the loaded font, flags and bounds.
    m_TextFlags = payload.textFlags;
    SetBounds(payload.bounds, true);
    SetBackgroundById(payload.backgroundId.c_str());
    m_BackgroundColor = payload.backgroundColor;
    SetInsets(payload.insets[0], payload.insets[1], payload.insets[2], payload.insets[3]);
    CClipObject::Load(record, paths);
    SetText(std::string(payload.text.c_str(), payload.text.length()));
}

void CTextObject::Draw(graphics::CRenderer& renderer)
{
    // Text space maps onto the box by dividing by the bounds: bounds without area show nothing.
    if (!IsVisible() || m_Bounds.width == 0 || m_Bounds.height == 0) return;
    renderer.PushMatrix();
    if (m_Additive)
    {
        renderer.PushBlendMode();
        renderer.SetBlendMode(graphics::BlendAdditive);
    }
    const FloatVector c0 = m_Location.contour.points[0];
    const FloatVector s = m_Location.contour.points[2] - c0;
    // Maps text space onto the box. For example, bounds 100x20 and a 200x40 box give scale 2.
    FloatMatrix m = MatrixScale(s.x / m_Bounds.width, s.y / m_Bounds.height);
    // A flip mirrors inside the box: negate, then shift by the box's width or height so it still
    // covers 0..size.
    if (m_FlipFlags & FlipHorizontal) m = m * MatrixScale(-1, 1) * MatrixTranslation(s.x, 0);
    if (m_FlipFlags & FlipVertical) m = m * MatrixScale(1, -1) * MatrixTranslation(0, s.y);
    // The box then moves to its first corner, is rotated by the angle and moved to the position.
    m = m * MatrixTranslation(c0.x, c0.y) * MatrixRotation(m_Location.angle) *
        MatrixTranslation(m_Location.pos.x, m_Location.pos.y);
    renderer.ApplyMatrix(m);

    if (m_Background)
    {
        renderer.PushColor();
        // The background is tinted by the current colour times its own colour, and PopColor
        // restores the current one.
        renderer.SetColor(graphics::operator*(renderer.GetColor(), m_BackgroundColor));
        // The bounds grown by the insets, which are in the order left, top, right, bottom.
        const FloatRect box(m_Bounds.x - m_Insets[0], m_Bounds.y - m_Insets[1],
                            m_Bounds.width + m_Insets[0] + m_Insets[2],
                            m_Bounds.height + m_Insets[1] + m_Insets[3]);
        renderer.RenderTextureBoxUV(m_Background, box, m_Background->GetSurfaceRect(), graphics::Color());
        renderer.PopColor();
    }
    if (m_Font)
    {
        const graphics::Color none(0, 0, 0, 0);
        renderer.RenderText(m_Font, m_Text, IntRect(m_Bounds), LayoutFlags(m_TextFlags), 0, m_Color, none,
                            m_Color, none, -1, -1);
    }
    // Pops in reverse order of the pushes: blend mode, then matrix.
    if (m_Additive) renderer.PopBlendMode();
    renderer.PopMatrix();
}

} // namespace ko::misc::anim
