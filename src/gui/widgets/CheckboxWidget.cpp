/*
 * Runs the check box. The constructor and Load build the box, the check mark, the grey forms and
 * the label as child widgets, and ArrangeParts lays them out and sizes the widget around them.
 * Check and SetUnspecifiedState choose which parts are hidden and steer the fade timer. Each
 * frame, DoUpdate clamps the timer's time to 0..m_CheckTime and turns it into the mark's alpha. A
 * press routed to the check box toggles it, plays its sounds and tells the parent through
 * OnCheckChanged. The timer only runs once SetCheckTime or Load sets a non-zero check time.
 */
#include "gui/widgets/CheckboxWidget.h"

#include "core/settings/SettingsGroup.h"
#include "core/settings/SettingsRange.h"
#include "core/text/String.h"
#include "core/time/TimeManager.h"
#include "graphics/images/Image.h"
#include "graphics/text/FontManager.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetSound.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

#include <cmath>

namespace ko::gui
{

using graphics::Color;
using misc::FloatVector;
using misc::IntVector;
using misc::detail::TruncToInt;

namespace
{
// Kind name under which WarnWidget logs this widget's warnings.
const char* const kKind = "checkbox_widget";
// The longest fade of the mark read from the templates, ms: well within an int.
constexpr float kMaxCheckTime = 1e9f;

// Changes only the alpha channel and keeps the colour, clamping the colour before setting it back.
void SetAlpha(CImageWidget& image, int alpha)
{
    Color c = image.GetColor();
    c.alpha = int16_t(alpha);
    c.Clamp();
    image.SetColor(c);
}

// Accepts null because the grey parts exist only after Load has made them.
void SetHidden(CImageWidget* image, bool hidden)
{
    if (!image) return;
    if (hidden)
        image->AddFlags(CBaseWidget::FlagHidden);
    else
        image->RemFlags(CBaseWidget::FlagHidden);
}

// Wraps a picture in a child image widget with no id, the top layer and broadcast mask 0. An empty
// picture still gives a widget, so m_Box and m_CheckMark are set after construction.
boost::intrusive_ptr<CImageWidget> Part(const graphics::CImage& image)
{
    return new CImageWidget(image, StringA88(), CWidget::LayerTop, 0);
}

// A picture by the template's key; a name that finds nothing is warned about once.
graphics::CImage TemplateImage(const core::CSettingsGroup& t, const char* key)
{
    StringA88 name;
    t.ReadFixedString(StringA88(key), name);
    graphics::CImage image(name);
    if (!name.empty() && !image.GetTexture()) WarnOnce(t, "image", name.c_str(), "names no texture");
    return image;
}
} // namespace

CCheckboxWidget::CCheckboxWidget()
    : CCheckboxWidget(graphics::CImage(), graphics::CImage(), nullptr, std::u16string(), StringA88(),
                      LayerTop, 0)
{
}

CCheckboxWidget::CCheckboxWidget(const graphics::CImage& box, const graphics::CImage& check,
                                 const graphics::CFont* font, const std::u16string& text, const StringA88& id,
                                 uint32_t layer, int broadcastMask)
    // Moves outside the widget must reach it too, so it sees the pointer leave.
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove), m_Box(Part(box)), m_CheckMark(Part(check)),
      m_Label(new CLabelWidget(font, text, StringA88(), 0, 0)),
      m_FadeTimer(core::CTimeManager::Instance().AttachTimer())
{
    // The timer starts paused with K -1, the unchecked direction. The mark then stays where
    // SetAlpha puts it until a non-zero check time unpauses the timer.
    m_FadeTimer->SetK(-1);
    m_FadeTimer->Pause(true);
    ArrangeParts();
    AddWidget(m_Label);
    AddWidget(m_Box);
    AddWidget(m_CheckMark);
    SetAlpha(*m_CheckMark, 0);
    // Puts the parts in the unchecked form. With the check time still 0, the mark is hidden and
    // its alpha set to 255.
    Check(false, true);
}

CCheckboxWidget::~CCheckboxWidget() = default;

core::CTimer* CCheckboxWidget::FadeTimer()
{
    return m_FadeTimer.Get();
}

// ---- state -----------------------------------------------------------------------------------------

void CCheckboxWidget::Check(bool checked, bool notify)
{
    // The previous state decides, below, whether the fade restarts from a full mark.
    const int before = m_State;
    // Shows the normal box and mark and hides the grey forms whatever the previous state was,
    // which undoes SetUnspecifiedState.
    SetHidden(m_CheckMark.get(), false);
    SetHidden(m_Box.get(), false);
    SetHidden(m_GreyCheck.get(), true);
    SetHidden(m_GreyBox.get(), true);
    if (m_CheckMark)
    {
        if (m_CheckTime != 0)
        {
            if (core::CTimer* timer = FadeTimer())
            {
                // The sign of K turns the fade: 1 once checked, -1 once unchecked. DoUpdate keeps
                // the time within 0..m_CheckTime and maps it to alpha.
                timer->SetK(checked ? 1.0f : -1.0f);
                // Leaving the unspecified state starts from the whole mark.
                if (before == StateUnspecified) timer->SetTime(m_CheckTime);
            }
        }
        else
        {
            SetHidden(m_CheckMark.get(), !checked);
            // Without a fade nothing else brings the mark's alpha up, and a made check box starts at 0.
            SetAlpha(*m_CheckMark, 255);
        }
    }
    m_State = checked ? StateChecked : StateUnchecked;
    // Notifies even when the state did not change, for example when checking an already checked
    // box.
    if (notify) OnCheckChanged();
}

void CCheckboxWidget::SetUnspecifiedState()
{
    // Unlike Check, this sends no check_changed. Time 0 with K -1 leaves the mark at alpha 0 on
    // the next update, and a later Check jumps the time to full.
    m_State = StateUnspecified;
    if (m_CheckTime != 0)
        if (core::CTimer* timer = FadeTimer())
        {
            timer->SetK(-1);
            timer->SetTime(0);
        }
    SetHidden(m_CheckMark.get(), true);
    SetHidden(m_Box.get(), true);
    SetHidden(m_GreyCheck.get(), false);
    SetHidden(m_GreyBox.get(), false);
}

void CCheckboxWidget::OnCheckChanged()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("check_changed", this);
}

void CCheckboxWidget::DoUpdate()
{
    // A label retitled from outside is laid out again here, before the fade is handled.
    if (m_Label->GetText() != m_ArrangedText || m_Label->GetFont() != m_ArrangedFont) ArrangeParts();
    core::CTimer* timer = FadeTimer();
    // With no fade, or once the timer is gone, the alpha set by Check stays as it is.
    if (m_CheckTime == 0 || !timer) return;
    int32_t t = timer->GetTime();
    // The timer can run past either end, so the clamped time is written back. A reversal then
    // starts at once from the end, not from the overshoot.
    if (t < 0)
    {
        t = 0;
        timer->SetTime(0);
    }
    else if (t > m_CheckTime)
    {
        t = m_CheckTime;
        timer->SetTime(t);
    }
    // Example: a check time of 200 ms and a timer time of 50 give 50 / 200 * 255 = 63.75,
    // truncated to alpha 63.
    if (m_CheckMark) SetAlpha(*m_CheckMark, TruncToInt(float(t) / float(m_CheckTime) * 255.0f));
}

// ---- parts and size --------------------------------------------------------------------------------

void CCheckboxWidget::SetText(const std::u16string& text)
{
    m_Label->SetText(text);
    // Rearranging at once also resizes the widget to the new label width.
    ArrangeParts();
}

void CCheckboxWidget::SetTextLocation(int location)
{
    if (location >= 2) return;
    m_TextLocation = location;
    ArrangeParts();
}

void CCheckboxWidget::SetIndent(float indent)
{
    m_Indent = indent;
    ArrangeParts();
}

void CCheckboxWidget::StoreCheckTime(float ms, const char* operation, const std::string& id)
{
    // Example: 150.7 ms is stored as 150 with no warning, since trunc(150.7) is also 150.
    const int stored = TruncToInt(ms);
    // A negative time would hold the mark at full alpha in both states.
    if (stored < 0)
    {
        WarnWidget(kKind, id, operation, "check time %g ms is negative; the mark switches at once",
                   double(ms));
        m_CheckTime = 0;
        return;
    }
    if (float(stored) != std::trunc(ms))
        WarnWidget(kKind, id, operation, "check time %g ms does not fit; %d ms is used", double(ms), stored);
    m_CheckTime = stored;
}

void CCheckboxWidget::SetCheckTime(float ms)
{
    StoreCheckTime(ms, "SetCheckTime", GetId().c_str());
    // Only a non-zero time unpauses the timer. A later time of 0 leaves it running, and DoUpdate
    // then ignores it.
    if (m_CheckTime != 0)
        if (core::CTimer* timer = FadeTimer()) timer->Pause(false);
}

void CCheckboxWidget::ArrangeParts()
{
    // Part sizes are the child widgets' current sizes; a missing part counts as 0 by 0.
    const FloatVector box = m_Box ? m_Box->GetSize() : FloatVector(0, 0);
    const FloatVector check = m_CheckMark ? m_CheckMark->GetSize() : FloatVector(0, 0);
    // The label gets its preferred width and the box's height.
    m_Label->SetSize(m_Label->GetPreferredSize().x, box.y);
    m_ArrangedText = m_Label->GetText();
    m_ArrangedFont = m_Label->GetFont();
    const float labelWidth = m_Label->GetSize().x;
    // Offset that centres the mark on the box: a 20 by 20 box and a 12 by 12 mark give (4, 4).
    const FloatVector centred((box.x - check.x) / 2, (box.y - check.y) / 2);
    // A location other than 0 or 1 keeps the current offsets of the box and the mark.
    FloatVector boxAt = m_Box ? m_Box->GetOffset() : FloatVector(0, 0);
    FloatVector checkAt = m_CheckMark ? m_CheckMark->GetOffset() : FloatVector(0, 0);
    // Example with a label 60 wide and an indent of 4. Text on the left puts the label at 0, the
    // box at (64, 0) and the mark at (68, 4). Text on the right puts the box at 0, the mark at (4,
    // 4) and the label at (24, 0).
    if (m_TextLocation == 0)
    {
        m_Label->SetOffset(0, 0);
        boxAt = FloatVector(labelWidth + m_Indent, 0);
        checkAt = boxAt + centred;
    }
    else if (m_TextLocation == 1)
    {
        boxAt = FloatVector(0, 0);
        checkAt = centred;
        m_Label->SetOffset(box.x + m_Indent, 0);
    }
    if (m_Box) m_Box->SetOffset(boxAt.x, boxAt.y);
    if (m_CheckMark) m_CheckMark->SetOffset(checkAt.x, checkAt.y);
    // The grey forms take the same places, so switching to the unspecified state moves nothing.
    if (m_GreyBox) m_GreyBox->SetOffset(boxAt.x, boxAt.y);
    if (m_GreyCheck) m_GreyCheck->SetOffset(checkAt.x, checkAt.y);
    // In both layouts the widget covers label, indent and box: 60 + 4 + 20 = 84 by 20 in the
    // example.
    SetSize(labelWidth + box.x + m_Indent, box.y);
}

FloatVector CCheckboxWidget::GetPreferredSize() const
{
    // Uses the box picture's texture size, not the box widget's size, plus the label's current
    // width; the indent is not counted.
    if (!m_Box) return FloatVector(0, 0);
    const IntVector texture = m_Box->GetImage().GetTextureSize();
    return FloatVector(float(texture.x) + m_Label->GetSize().x, float(texture.y));
}

// ---- mouse -----------------------------------------------------------------------------------------

bool CCheckboxWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    // Actions reach scripts, which may drop the check box from its parent.
    CSelfHold hold(this);
    CBaseWidget::OnMouseMove(pos, modifiers, broadcast);
    // pos is relative to the widget's corner, as the test against 0 and m_Size shows.
    const bool inside = pos.x >= 0 && pos.y >= 0 && float(pos.x) < m_Size.x && float(pos.y) < m_Size.y;
    // A broadcast move outside ends hovering, and the parent hears lost_over only if the pointer
    // was over the check box.
    if (broadcast && !inside)
    {
        const bool was = m_Over == 1;
        m_Over = 0;
        if (was)
            if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("lost_over", this);
        return false;
    }
    // Any other move, including a non-broadcast one, counts as over, and overed is sent once per
    // entry.
    if (m_Over == 1) return true;
    m_Over = 1;
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("overed", this);
    return true;
}

bool CCheckboxWidget::OnMouseDown(const IntVector&, MouseButtons, int, bool broadcast)
{
    // The broadcast pass is ignored, so only presses routed to the check box toggle it.
    if (broadcast) return false;
    CSelfHold hold(this);
    // In the unspecified state IsChecked is false, so a press checks the box.
    Check(!IsChecked(), true);
    PlayWidgetSound(m_SoundOnCheck);
    // The general sound plays first, then the one for the new state.
    PlayWidgetSound(IsChecked() ? m_SoundOnCheckTrue : m_SoundOnCheckFalse);
    return true;
}

// ---- loading ---------------------------------------------------------------------------------------

void CCheckboxWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The parts of the construction or an earlier load give way to new ones at once.
    for (CWidget* old : {static_cast<CWidget*>(m_Label.get()), static_cast<CWidget*>(m_Box.get()),
                         static_cast<CWidget*>(m_CheckMark.get()), static_cast<CWidget*>(m_GreyCheck.get()),
                         static_cast<CWidget*>(m_GreyBox.get())})
        RemoveWidget(old);
    PurgeDeadWidgets();

    const core::HeldGroupPtrT held = FindTemplate(element, templates, "checkbox_template");
    const core::CSettingsGroup& t = *held;
    const graphics::CImage box = TemplateImage(t, "box_image");
    const graphics::CImage check = TemplateImage(t, "check_image");
    const graphics::CImage greyBox = TemplateImage(t, "gray_box_image");
    const graphics::CImage greyCheck = TemplateImage(t, "gray_check_image");

    t.ReadFloat(StringA88("indent"), m_Indent);
    m_SoundOnCheck = StringA88(t.GetValue(StringA88("sound_on_check")).c_str());
    m_SoundOnCheckTrue = StringA88(t.GetValue(StringA88("sound_on_check_true")).c_str());
    m_SoundOnCheckFalse = StringA88(t.GetValue(StringA88("sound_on_check_false")).c_str());

    const std::string& fontName = t.GetValue(StringA88("font"));
    // An empty name means no font. A name the font manager cannot find warns once, and the label
    // then gets a null font.
    const graphics::CFont* font =
        fontName.empty() ? nullptr : core::CFontManager::Instance().GetItem(fontName.c_str());
    if (!fontName.empty() && !font) WarnOnce(t, "font", fontName, "names no font");
    m_Box = Part(box);
    m_CheckMark = Part(check);
    m_GreyBox = Part(greyBox);
    m_GreyCheck = Part(greyCheck);
    // The text comes from the element, while the pictures, sounds, indent and font come from the
    // template.
    m_Label = new CLabelWidget(font, element.GetWString(StringA88("text")), StringA88(), 0, 0);
    m_Label->SetJustifications(JustifyLeft, JustifyCenterV);

    // Any text_loc other than left or right keeps the current location.
    const std::u16string location = t.GetWString(StringA88("text_loc"));
    if (location == u"left")
        SetTextLocation(0);
    else if (location == u"right")
        SetTextLocation(1);
    ArrangeParts();

    // A time from the templates that the check box cannot keep is said with the file that holds it.
    float checkTime = float(m_CheckTime);
    // check_time is read with the bounds 0 and kMaxCheckTime, starting from the current check
    // time.
    core::ReadFloatInRange(t, StringA88("check_time"), checkTime, 0, kMaxCheckTime);
    StoreCheckTime(checkTime, "Load", LoadingId(*this, element));
    if (m_CheckTime != 0)
        if (core::CTimer* timer = FadeTimer()) timer->Pause(false);

    // Parts are added only after their sizes and offsets are set.
    AddWidget(m_Label);
    AddWidget(m_Box);
    AddWidget(m_CheckMark);
    AddWidget(m_GreyCheck);
    AddWidget(m_GreyBox);
    // Any value other than exactly "true" loads the box unchecked. The notify can send
    // check_changed while loading.
    Check(element.GetValue(StringA88("checked")) == "true", true);
    // The base load runs last, after all parts exist.
    CWidget::Load(element, templates);
}

} // namespace ko::gui
