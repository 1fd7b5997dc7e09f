/*
 * Shows and drives the frame scale at the top of the time line. UpdateScaleBar makes the scale bar
 * as wide as the whole time line and shifts it left as the horizontal scroll moves. Each SetOffset
 * works out which frames the visible panel shows and passes that range to the drawer, which paints
 * the ticks and the MM:SS marks. A press sets the current frame under the pointer and starts a
 * drag, and broadcast moves keep setting it until a broadcast release. Both widgets reach the time
 * line through a raw pointer that the time line nulls in its destructor, so every method checks it
 * first.
 */
#include "gui/widgets/TimeLineScale.h"

#include "core/settings/SettingsGroup.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>

namespace ko::gui
{

using graphics::Color;
using misc::FloatVector;
using misc::IntVector;
using misc::detail::TruncToInt;

namespace
{
// Broadcast moves and releases reach the bar even off its area, so a drag keeps going and ends
// wherever the pointer goes.
const int kScaleMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;

// A clamp whose bounds may come in either order.
float ClampEither(float v, float a, float b)
{
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

// 7 gives "07" and 12 gives "12"; negative values stay unpadded. Widening char by char is enough
// for digits and a minus sign.
std::u16string TwoDigits(int v)
{
    std::string text = std::to_string(v);
    if (v >= 0 && v < 10) text = "0" + text;
    return std::u16string(text.begin(), text.end());
}
} // namespace

// ---- scale bar -------------------------------------------------------------------------------------

CTimeLineWidget::CScaleBarWidget::CScaleBarWidget(CTimeLineWidget* timeLine, const StringA88& textureName)
    : CImageWidget(textureName, StringA88("scale_bar"), LayerTop, kScaleMask), m_TimeLine(timeLine)
{
}

CTimeLineWidget::CScaleBarWidget::~CScaleBarWidget() = default;

CTimeLineWidget::CScaleDrawerWidget* CTimeLineWidget::CScaleBarWidget::GetDrawer() const
{
    return dynamic_cast<CScaleDrawerWidget*>(GetWidget(StringA88("drawer")).get());
}

void CTimeLineWidget::CScaleBarWidget::Load(const core::CSettingsGroup& element,
                                            const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The element is the time line's: only the thumb's picture is read here, and no children are built.
    const float offset = m_TimeLine ? m_TimeLine->m_ScaleOffset : 0;
    boost::intrusive_ptr<CScaleDrawerWidget> drawer(new CScaleDrawerWidget(m_TimeLine));
    drawer->SetSize(m_Size.x - offset, m_Size.y);
    drawer->SetOffset(offset, 0);
    AddWidget(drawer);

    StringA88 thumbName;
    element.ReadFixedString(StringA88("thumb_image"), thumbName);
    const graphics::CImage thumbImage(thumbName);
    // An empty name gives a thumb with no picture and no warning; only a named but missing texture
    // is reported.
    if (!thumbName.empty() && !thumbImage.GetTexture())
        WarnOnce("image", thumbName.c_str(), "names no texture");
    m_Thumb = new CThumbWidget(thumbImage);
    m_Thumb->SetOffset(offset, 0);
    m_Thumb->RemFlags(FlagHidden | FlagDisabled);
    AddWidget(m_Thumb);
}

void CTimeLineWidget::CScaleBarWidget::SetSize(float width, float height)
{
    CImageWidget::SetSize(width, height);
    // Each later resize gives the drawer the bar's full size, not the width minus the offset that
    // Load used.
    if (CWidgetPtr drawer = GetWidget(StringA88("drawer"))) drawer->SetSize(width, height);
}

void CTimeLineWidget::CScaleBarWidget::SetOffset(float x, float y)
{
    CImageWidget::SetOffset(x, y);
    // The horizontal scroll moves the bar through SetOffset, so the visible frame range is
    // recomputed on every scroll.
    UpdateDrawerRange();
}

void CTimeLineWidget::CScaleBarWidget::UpdateDrawerRange()
{
    CScaleDrawerWidget* drawer = GetDrawer();
    if (!drawer || !m_TimeLine || !m_TimeLine->m_ScalePanel) return;
    const CWidget& panel = *m_TimeLine->m_ScalePanel;
    const float so = m_TimeLine->m_ScaleOffset, s = m_TimeLine->m_Step;
    const float px = panel.GetOffset().x, bx = m_Offset.x, bw = m_Size.x;
    const float span = bw - px - so;
    // With step 5, scale offset 0, panel x 0, bar x -100 and width 1000: span is 1000, start is
    // 100 px, left is 0 and g is 20.
    const float start = ClampEither(-bx - px - so, 0, span);
    const float left = ClampEither(-bx, 0, px + so);
    const float g = start / s;
    // A ceiling that forgives rounding: a range starting a hair past a frame starts at that frame.
    const float first = std::fabs(g - std::trunc(g)) < 0.001f ? g : std::trunc(g) + 1;
    // g = 20.0004 is within 0.001 of 20 and truncates to 20; g = 20.3 becomes 21.
    const int firstFrame = TruncToInt(first);
    // Continuing the example with a 400 px panel: last frame is 20 + 400 / 5 = 100.
    const int lastFrame = TruncToInt(float(firstFrame) + (panel.GetSize().x + left) / s);
    drawer->SetFrameRange(firstFrame, lastFrame);
}

void CTimeLineWidget::CScaleBarWidget::DoUpdate()
{
    CImageWidget::DoUpdate();
    // The thumb is a child of the scrolled bar, so placing it at the frame's bar position keeps it
    // on the frame while scrolling.
    if (m_Thumb && m_TimeLine) m_Thumb->SetOffset(m_TimeLine->GetPosByFrame(m_TimeLine->m_CurrentFrame), 0);
}

void CTimeLineWidget::CScaleBarWidget::SetFrameAt(int x)
{
    if (!m_TimeLine) return;
    const int total = m_TimeLine->m_TotalFrames;
    // A time line without frames has only frame 0 to offer.
    const int frame = total < 1 ? 0 : std::clamp(m_TimeLine->GetFrameByPos(float(x)), 0, total - 1);
    // The time line is held across SetCurrentFrame, whose value_changed report reaches the parent.
    const CSelfHold hold(m_TimeLine);
    m_TimeLine->SetCurrentFrame(frame, true);
}

bool CTimeLineWidget::CScaleBarWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers,
                                                   bool broadcast)
{
    const CSelfHold hold(this);
    // Returns true even when the base does not handle the press, so a press on the scale is always
    // consumed.
    CImageWidget::OnMouseDown(pos, button, modifiers, broadcast);
    SetFrameAt(pos.x);
    m_Dragging = true;
    return true;
}

bool CTimeLineWidget::CScaleBarWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    // Non-broadcast moves are ignored; the broadcast mask delivers the rest.
    if (!broadcast) return false;
    const CSelfHold hold(this);
    if (m_Dragging) SetFrameAt(pos.x);
    return CImageWidget::OnMouseMove(pos, modifiers, broadcast);
}

bool CTimeLineWidget::CScaleBarWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers,
                                                 bool broadcast)
{
    if (!broadcast) return false;
    // Any button's broadcast release ends the drag.
    m_Dragging = false;
    return CImageWidget::OnMouseUp(pos, button, modifiers, broadcast);
}

void CTimeLineWidget::CScaleBarWidget::OnChildAction(const char* action, CWidget* sender)
{
    // Pressing the thumb starts the same drag, so the broadcast moves that follow carry the frame
    // along.
    if (sender && strcasecmp(action, "selected") == 0 && sender->GetId() == "thumb") m_Dragging = true;
}

// ---- drawer ----------------------------------------------------------------------------------------

CTimeLineWidget::CScaleDrawerWidget::CScaleDrawerWidget(CTimeLineWidget* timeLine)
    : CWidget(StringA88("drawer"), LayerTop, 0), m_TimeLine(timeLine)
{
}

CTimeLineWidget::CScaleDrawerWidget::~CScaleDrawerWidget() = default;

void CTimeLineWidget::CScaleDrawerWidget::SetFrameRange(int first, int last)
{
    m_FirstFrame = first;
    m_LastFrame = last;
}

std::u16string CTimeLineWidget::CScaleDrawerWidget::FormatTime(float seconds)
{
    const int minutes = TruncToInt(seconds / 60);
    // 125.7 s gives "02:05". Minutes do not wrap at 60, so 3700 s gives "61:40".
    const int secs = TruncToInt(seconds) % 3600 % 60;
    return TwoDigits(minutes) + u":" + TwoDigits(secs);
}

void CTimeLineWidget::CScaleDrawerWidget::DoDraw(graphics::CRenderer* renderer)
{
    if (!m_TimeLine) return;
    const graphics::CFont* font = m_TimeLine->m_Font;
    const int fps = std::max(1, m_TimeLine->m_FramesPerSecond);
    const float s = m_TimeLine->m_Step;
    // Both divisors are at least 1 while frames per second and step are; kept so here as well.
    const int64_t pixelsPerSecond = std::max(1, TruncToInt(float(fps) * s));
    const int64_t pixelsPerFrame = std::max(1, TruncToInt(s));
    const int64_t markWidth = font ? int64_t(font->GetStringWidth(u"00:00")) : 0;
    // With 10 fps and step 5, a second is 50 px: a 30 px mark gives 30 / 50 + 1 = 1, so a mark
    // every 10 frames; a 120 px mark gives 3, so every 30 frames.
    const int64_t period = (markWidth / pixelsPerSecond + 1) * fps;
    // Marks of frames just left of the range still reach into it.
    const int64_t start = int64_t(m_FirstFrame) - markWidth / pixelsPerFrame;
    // The range end is exclusive and capped at the total frame count, so no tick is drawn past the
    // last frame.
    const int64_t end = std::min<int64_t>(m_LastFrame, m_TimeLine->m_TotalFrames);
    const float h = m_Size.y;
    const Color white(255, 255, 255, 255);
    for (int64_t i = start; i < end; ++i)
    {
        // The drawer sits at the scale offset, so frame i lands at the same bar x as
        // GetPosByFrame(i).
        const float x = float(i) * s;
        const bool visible = i >= m_FirstFrame;
        if (i % period != 0)
        {
            if (visible) renderer->RenderLine(FloatVector(x, 0), FloatVector(x, h / 3), white);
            continue;
        }
        if (visible) renderer->RenderLine(FloatVector(x, 0), FloatVector(x, h / 2), white);
        if (!font) continue;
        const std::u16string text = FormatTime(float(i) / float(fps));
        const float width = float(font->GetStringWidth(text));
        // Labels are centred on their tick and drawn below mid-height, even for ticks left of the
        // range whose line is skipped.
        renderer->RenderString(font, text, x - width / 2, h / 2, -1, -1, 1, white, Color(0, 0, 0, 0));
    }
}

} // namespace ko::gui
