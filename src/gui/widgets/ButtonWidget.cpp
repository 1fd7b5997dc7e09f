/*
 * A push button whose four state pictures (normal, over, pressed, disabled) are cut as equal
 * frames from one horizontal strip, with an optional label child as caption. SetStateImages picks
 * a shown and an other picture, and DoUpdate fades between them from a fade timer whose time sets
 * the shown picture's alpha and the caption colour. The mouse handlers move the button through its
 * states, set the timer's K, and report "overed", "lost_over" and "pressed" to the parent. Load
 * rebuilds the pictures, label, colours and sounds from the button template.
 */
#include "gui/widgets/ButtonWidget.h"

#include "core/settings/SettingsGroup.h"
#include "core/text/String.h"
#include "core/time/TimeManager.h"
#include "graphics/images/Image.h"
#include "gui/Cursor.h"
#include "gui/SelfHold.h"
#include "gui/TileSteps.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetText.h"
#include "gui/WidgetSound.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ko::gui
{

using graphics::Color;
using misc::FloatVector;
using misc::IntVector;
using misc::detail::TruncToInt;

namespace
{
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
// The button always hears broadcast mouse moves and mouse-ups: it must see the pointer leave it and a
// press end anywhere.
const int kButtonMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;

// The new alpha is clamped along with the rest of the colour before it is set.
void SetAlpha(CImageWidget& image, int alpha)
{
    Color c = image.GetColor();
    c.alpha = int16_t(alpha);
    c.Clamp();
    image.SetColor(c);
}
} // namespace

CButtonWidget::CButtonWidget()
    : CButtonWidget(graphics::CImage(), CLabelWidgetPtr(), StringA88(), LayerTop, 0)
{
}

// The caller's broadcast mask is widened by kButtonMask. The size is the label's size grown to one
// strip frame; a 400×50 strip with an 80×20 label gives 100×50.
CButtonWidget::CButtonWidget(const graphics::CImage& strip, const CLabelWidgetPtr& label, const StringA88& id,
                             uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | kButtonMask), m_Label(label)
{
    // The timer is attached here; DoUpdate and the handlers skip it when it is null.
    m_FadeTimer.Reset(core::CTimeManager::Instance().AttachTimer());
    FloatVector size = m_Label ? m_Label->GetSize() : FloatVector(0, 0);
    if (CreateStateImages(strip))
    {
        const IntVector texture = strip.GetTextureSize();
        size = FloatVector(std::max(size.x, float(texture.x / 4)), std::max(size.y, float(texture.y)));
    }
    if (m_Label) AddWidget(m_Label);
    CButtonWidget::SetSize(size.x, size.y);
    SetStateImages(StateNormal, StateOver);
}

CButtonWidget::~CButtonWidget() = default;

// Null for a state outside Normal..Disabled or when no strip was loaded.
CImageWidget* CButtonWidget::GetStateImage(int state) const
{
    return state >= StateNormal && state <= StateDisabled ? m_StateImages[state].get() : nullptr;
}

// Half-open bounds: a pos equal to the width is outside.
bool CButtonWidget::IsInside(const IntVector& pos) const
{
    return pos.x >= 0 && pos.y >= 0 && float(pos.x) < m_Size.x && float(pos.y) < m_Size.y;
}

bool CButtonWidget::CreateStateImages(const graphics::CImage& strip)
{
    // A strip with no texture leaves the existing pictures in place.
    if (!strip.GetTexture()) return false;
    // Pictures of an earlier load give way to the new strip.
    for (auto& old : m_StateImages)
        if (old)
        {
            old->AddFlags(FlagHidden);
            RemoveWidget(old.get());
            old.reset();
        }
    const IntVector texture = strip.GetTextureSize();
    // Frame width uses integer division, so a 402-wide strip gives 100-pixel frames.
    const int frameWidth = texture.x / 4, frameHeight = texture.y;
    const misc::ShortRect origin = strip.GetSourceRect();
    for (int i = StateNormal; i <= StateDisabled; ++i)
    {
        boost::intrusive_ptr<CImageWidget> image(new CImageWidget(strip, StringA88(), LayerTop, 0));
        image->SetSize(m_Size.x, m_Size.y);
        image->SetAnchors(kAllAnchors);
        graphics::CImage& picture = image->GetImage();
        // Frame i starts i frame widths right of the strip's own source rect, so a strip at x 0
        // and 400 wide gives frames at 0, 100, 200 and 300.
        picture.SetSourceRect(misc::IntRect(origin.x + i * frameWidth, origin.y, frameWidth, frameHeight));
        picture.SetFlags(picture.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
        // Each picture stays hidden until SetStateImages shows it.
        image->AddFlags(FlagHidden);
        m_StateImages[i] = image;
    }
    for (int i = StateDisabled; i >= StateNormal; --i) AddWidget(m_StateImages[i]);
    return true;
}

void CButtonWidget::SetStateImages(int shown, int other)
{
    m_ShownState = shown;
    m_OtherState = other;
    // Resets K to −1 whenever a pair is chosen; callers that need another direction set it
    // afterwards.
    if (m_FadeTimer) m_FadeTimer->SetK(-1);
    for (int i = StateNormal; i <= StateDisabled; ++i)
    {
        CImageWidget* image = m_StateImages[i].get();
        if (!image) continue;
        // Both chosen pictures start opaque; DoUpdate sets their real alphas on the next update.
        SetAlpha(*image, 255);
        if (i == shown || i == other)
            image->RemFlags(FlagHidden);
        else
            image->AddFlags(FlagHidden);
    }
    if (m_Label) m_Label->SetColor(m_LabelColors[shown]);
}

void CButtonWidget::DoUpdate()
{
    // Nothing fades when both states are the same or a picture is missing; DisableButton uses this
    // to stop the fade.
    if (m_ShownState == m_OtherState || !m_StateImages[m_ShownState] || !m_StateImages[m_OtherState]) return;
    if (!m_FadeTimer) return;
    const Color& shownColor = m_LabelColors[m_ShownState];
    const Color& otherColor = m_LabelColors[m_OtherState];
    int alpha;
    Color caption;
    if (m_FadeTime <= 0)
    {
        // With no fade time, the state is chosen from K's sign alone: below 0 shows only the other
        // picture and colour, otherwise only the shown ones.
        const bool backwards = m_FadeTimer->GetK() < 0;
        alpha = backwards ? 0 : 255;
        caption = backwards ? otherColor : shownColor;
    }
    else
    {
        // The time is clamped into [0, fade time] and written back, so the timer never runs past
        // either end.
        int32_t t = m_FadeTimer->GetTime();
        if (t < 0)
        {
            t = 0;
            m_FadeTimer->SetTime(0);
        }
        else if (float(t) > m_FadeTime)
        {
            t = TruncToInt(m_FadeTime);
            m_FadeTimer->SetTime(t);
        }
        // For example, fade time 200 and t 50 give k 0.25, alpha 63, and a caption three quarters
        // of the way from the shown colour to the other.
        const float k = float(t) / m_FadeTime;
        alpha = TruncToInt(k * 255.0f);
        auto mix = [k](int from, int to) { return TruncToInt(float(from) + float(to - from) * (1.0f - k)); };
        caption = Color(mix(shownColor.red, otherColor.red), mix(shownColor.green, otherColor.green),
                        mix(shownColor.blue, otherColor.blue), mix(shownColor.alpha, otherColor.alpha));
    }
    SetAlpha(*m_StateImages[m_ShownState], alpha);
    // The other picture stays opaque underneath until the shown one is fully opaque.
    SetAlpha(*m_StateImages[m_OtherState], alpha == 255 ? 0 : 255);
    if (m_Label) m_Label->SetColor(caption);
}

// ---- size ------------------------------------------------------------------------------------------

void CButtonWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    // Rounding needs a tile step and the normal picture's texture.
    if ((m_TileStepX == 0 && m_TileStepY == 0) || !m_StateImages[StateNormal]) return;
    // The size set again is not rounded again: it may not be a float of its own whole numbers.
    if (m_TileRounding) return;
    // Rounded from the size as held.
    if (const auto grown = TileStepSize(m_StateImages[StateNormal]->GetImage().GetTextureSize(),
                                        IntVector(m_TileStepX, m_TileStepY), m_Size.x, m_Size.y))
    {
        // The guard makes the nested call only set the grown size, and clearing it lets the next
        // outside call round again.
        m_TileRounding = true;
        SetSize(grown->x, grown->y);
        m_TileRounding = false;
    }
}

FloatVector CButtonWidget::GetPreferredSize() const
{
    FloatVector size = m_Label ? m_Label->GetPreferredSize() : FloatVector(0, 0);
    if (m_StateImages[StateNormal])
    {
        const IntVector texture = m_StateImages[StateNormal]->GetImage().GetTextureSize();
        // Float division here, unlike the constructor: a 402-wide strip gives 100.5, not 100.
        size = FloatVector(std::max(float(texture.x) / 4.0f, size.x), std::max(float(texture.y), size.y));
    }
    return size;
}

// ---- caption and state -----------------------------------------------------------------------------

void CButtonWidget::SetText(const std::u16string& text)
{
    if (m_Label) m_Label->SetText(text);
}

std::u16string CButtonWidget::GetText() const
{
    return m_Label ? m_Label->GetText() : std::u16string();
}

void CButtonWidget::SetLabelColor(int state, const Color& color)
{
    // Out-of-range states are ignored. The label is not recoloured until the next SetStateImages
    // or DoUpdate.
    if (state >= StateNormal && state <= StateDisabled) m_LabelColors[state] = color;
}

void CButtonWidget::DisableButton(bool disable)
{
    // A request matching the current state does nothing.
    if (disable == (m_State == StateDisabled)) return;
    if (!disable)
    {
        m_State = StateNormal;
        // A pair of equal states leaves DoUpdate idle until a press or load picks a pair again.
        SetStateImages(StateNormal, StateNormal);
        return;
    }
    m_State = StateDisabled;
    // Making both states equal stops DoUpdate from fading while disabled.
    m_ShownState = m_OtherState;
    for (int i = StateNormal; i <= StateDisabled; ++i)
    {
        CImageWidget* image = m_StateImages[i].get();
        if (!image) continue;
        if (i == StateDisabled)
        {
            SetAlpha(*image, 255);
            image->RemFlags(FlagHidden);
        }
        else
            image->AddFlags(FlagHidden);
    }
    if (m_Label) m_Label->SetColor(m_LabelColors[StateDisabled]);
}

void CButtonWidget::OnButtonPressed()
{
    CSelfHold hold(this);
    PlayWidgetSound(m_SoundOnPress);
    // Sent after the sound; the parent's handler may run scripts.
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("pressed", this);
}

// ---- mouse -----------------------------------------------------------------------------------------

bool CButtonWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    // Actions reach scripts, which may drop the button from its parent.
    CSelfHold hold(this);
    CWidget::OnMouseMove(pos, modifiers, broadcast);
    if (m_State == StateDisabled) return false;
    // A broadcast move outside means the pointer left the button. A pressed button stays pressed
    // so a release back inside can still fire.
    if (broadcast && !IsInside(pos))
    {
        if (m_State != StatePressed)
        {
            const bool wasOver = m_State == StateOver;
            m_State = StateNormal;
            if (wasOver)
                if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("lost_over", this);
        }
        // Asked again: the script behind "lost_over" may have removed the timer.
        if (m_FadeTimer) m_FadeTimer->SetK(1);
        return false;
    }
    CCursor::Instance().SetCursor(CCursor::CursorHand);
    // K −1 runs the fade toward the other picture while the pointer is over.
    if (m_FadeTimer) m_FadeTimer->SetK(-1);
    // The sound and "overed" fire only on entry, not on each move inside.
    if (m_State == StateOver || m_State == StatePressed) return true;
    PlayWidgetSound(m_SoundOnOver);
    m_State = StateOver;
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("overed", this);
    return true;
}

bool CButtonWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    CWidget::OnMouseDown(pos, button, modifiers, broadcast);
    // Only a hit press counts; a broadcast press never presses the button.
    if (m_State == StateDisabled || broadcast) return false;
    m_State = StatePressed;
    // The over picture shows during the press, with the pressed picture as the other.
    SetStateImages(StateOver, StatePressed);
    return true;
}

bool CButtonWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    CWidget::OnMouseUp(pos, button, modifiers, broadcast);
    const bool inside = IsInside(pos);
    // A release reaches the button twice, hit and broadcast: one click makes one sound.
    if (inside && m_State == StateDisabled && !broadcast) PlayWidgetSound(m_SoundOnDisabledPress);
    if (m_State == StateDisabled) return false;
    // Whichever delivery of the release comes first clears Pressed, so the second cannot fire
    // "pressed" again.
    const bool wasPressed = m_State == StatePressed;
    if (wasPressed) SetStateImages(StateNormal, StateOver);
    m_State = inside ? StateOver : StateNormal;
    if (inside && wasPressed) OnButtonPressed();
    // Only the hit delivery is reported as handled.
    return !broadcast;
}

bool CButtonWidget::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    // A double-click starts a new press, so the release that follows fires "pressed" a second
    // time.
    return OnMouseDown(pos, LeftButton, modifiers, broadcast);
}

// ---- loading ---------------------------------------------------------------------------------------

void CButtonWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "button_template");
    const core::CSettingsGroup& t = *held;
    // Keys the template lacks keep their earlier values.
    t.ReadInt(StringA88("tile_step_x"), m_TileStepX);
    t.ReadInt(StringA88("tile_step_y"), m_TileStepY);
    t.ReadFloat(StringA88("image_fade_time"), m_FadeTime);
    // A negative fade has no halfway point: it switches at once, as no fade does.
    if (!(m_FadeTime > 0)) m_FadeTime = 0;
    m_SoundOnPress = StringA88(t.GetValue(StringA88("sound_on_press")).c_str());
    m_SoundOnOver = StringA88(t.GetValue(StringA88("sound_on_over")).c_str());
    m_SoundOnDisabledPress = StringA88(t.GetValue(StringA88("sound_on_disabled_press")).c_str());

    StringA88 imageName;
    t.ReadFixedString(StringA88("image"), imageName);
    const graphics::CImage strip(imageName);
    if (!imageName.empty() && !strip.GetTexture())
        WarnOnce(t, "image", imageName.c_str(), "names no texture");
    // A strip with no texture keeps the pictures of an earlier load.
    CreateStateImages(strip);

    if (!t.GetValue(StringA88("label_template")).empty())
    {
        // The old label is hidden at once and removed as a child, as the window does with a
        // replaced background.
        if (m_Label)
        {
            m_Label->AddFlags(FlagHidden);
            RemoveWidget(m_Label.get());
        }
        m_Label = new CLabelWidget();
        m_Label->Load(t, templates);
        m_Label->SetAnchors(kAllAnchors);
        std::u16string text = AnsiToWide(element.GetValue(StringA88("text")));
        // Text longer than kMaxWidgetText characters is cut to that length.
        if (text.size() > kMaxWidgetText) text.resize(kMaxWidgetText);
        m_Label->SetText(text);
        m_Label->ResizeToFitText(true);
    }

    const FloatVector preferred = GetPreferredSize();
    SetSize(preferred.x, preferred.y);
    // Adds a new label, or one not already a child, stretched to the button; a label already added
    // keeps its size.
    if (m_Label && m_Label->GetParentWidget() != this)
    {
        m_Label->SetSize(m_Size.x, m_Size.y);
        AddWidget(m_Label);
    }

    // Indexed by state, so the order must match Normal, Over, Pressed, Disabled.
    static const char* const colorKeys[4] = {"color_normal", "color_over", "color_pressed", "color_disabled"};
    for (int i = StateNormal; i <= StateDisabled; ++i)
        if (t.IsValue(StringA88(colorKeys[i]))) m_LabelColors[i] = t.GetColor(StringA88(colorKeys[i]));

    SetStateImages(StateNormal, StateOver);
    // Overrides the −1 that SetStateImages just set, so a loaded button starts on the normal
    // picture.
    if (m_FadeTimer) m_FadeTimer->SetK(1);

    // Applied after the pictures are set, so a disabled button starts showing the disabled
    // picture.
    if (element.IsValue(StringA88("disabled")))
        DisableButton(element.GetValue(StringA88("disabled")) == "true");

    CWidget::Load(element, templates);
}

} // namespace ko::gui
