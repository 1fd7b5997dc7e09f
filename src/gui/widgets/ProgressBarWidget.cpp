/*
 * Builds a progress bar from two child picture widgets: a frame, and a fill that is clipped when
 * drawn. The fill's width is kept at the bar's width times the value. SetImages, SetValue and
 * SetSize each end in UpdateProgress, so any change of picture, value or size resizes the fill.
 * Load reads both picture names and lets the base load run, then sizes the bar, using the fill
 * texture's width or height where the loaded size is zero.
 */
#include "gui/widgets/ProgressBarWidget.h"

#include "core/math/Geometry.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/images/Image.h"
#include "gui/SelfHold.h"
#include "gui/widgets/ImageWidget.h"

#include <cmath>

namespace ko::gui
{

using graphics::CImage;

CProgressBarWidget::CProgressBarWidget(const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Frame(new CImageWidget(StringA88(), StringA88(), LayerTop, 0)),
      m_Fill(new CImageWidget(StringA88(), StringA88(), LayerTop, 0))
{
    AddWidget(m_Frame);
    AddWidget(m_Fill);
    // Clipping lets the narrowed fill widget cut off its full-size picture rather than squeeze it.
    m_Fill->AddFlags(FlagClipDraw);
}

CProgressBarWidget::~CProgressBarWidget() = default;

void CProgressBarWidget::SetImages(const CImage& frame, const CImage& progress)
{
    m_Frame->SetImage(frame);
    m_Frame->GetImage().SetFlags(CImage::FlagBoxImage);
    m_Fill->SetImage(progress);
    m_Fill->GetImage().SetFlags(CImage::FlagBoxImage);
    UpdateProgress();
}

void CProgressBarWidget::SetValue(float value)
{
    // NaN passes the clamp; it is the empty bar, as the slider takes it.
    m_Value = std::isnan(value) ? 0.0f : misc::ClampFloat(value, 0, 1);
    UpdateProgress();
}

void CProgressBarWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    m_Frame->SetSize(width, height);
    UpdateProgress();
}

void CProgressBarWidget::UpdateProgress()
{
    const float w = m_Size.x, h = m_Size.y;
    m_Fill->SetSize(w * m_Value, h);
    // The picture's rect stays the whole bar while the widget narrows: on a bar 200 wide at value
    // 0.25, the widget is 50 wide and only the left quarter of the picture shows.
    m_Fill->GetImage().SetRect(misc::FloatRect(0, 0, w, h));
}

void CProgressBarWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    StringA88 frame, progress;
    element.ReadFixedString(StringA88("frame"), frame);
    element.ReadFixedString(StringA88("progress"), progress);
    SetImages(CImage(frame), CImage(progress));
    CWidget::Load(element, templates);
    float w = m_Size.x, h = m_Size.y;
    const misc::IntVector texture = m_Fill->GetImage().GetTextureSize();
    // A size below 0.001 counts as unset, so a bar whose element gives no size takes the fill
    // texture's width or height.
    if (std::fabs(w) < 0.001f) w = float(texture.x);
    if (std::fabs(h) < 0.001f) h = float(texture.y);
    SetSize(w, h);
}

} // namespace ko::gui
