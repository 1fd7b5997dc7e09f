/*
 * Builds and lays out the time line from named panels, then keeps bars, labels, the scale and the
 * scroll bars in step. Load reads the rates and image names, checks that every declared panel
 * exists, and places the scroll bars, the scale bar and the two containers before running the
 * Update chain. m_Bars pairs each animation bar with its label in display order, and adding or
 * removing a bar re-sizes and re-positions them all. Bars report selections here: the time line
 * keeps one selection across bars, moves the current frame to a selected key point, and after a
 * Control press builds a ripple so that later key points follow a moved one. Children keep raw
 * pointers back, which the destructor and DetachBar null.
 */
#include "gui/widgets/TimeLineWidget.h"

#include "core/log/Log.h"
#include "core/memory/Snapshot.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/text/FontManager.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ScrollWidget.h"
#include "gui/widgets/TimeLineBars.h"
#include "gui/widgets/TimeLineScale.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <strings.h>

namespace ko::gui
{

using misc::FloatVector;
using misc::IntVector;
using misc::detail::TruncToInt;

namespace
{
// Kind name put into warnings.
const char* const kKind = "time line";
// Broadcast moves and releases let a window drag follow the pointer outside the widget.
const int kTimeLineMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

// Action names match without regard to case.
bool Is(const char* action, const char* name)
{
    return strcasecmp(action, name) == 0;
}

// The panels the layout is built on, in the order they are looked up; only the first is a direct child.
const char* const kDeclaredWidgets[] = {"button_close", "panel_labels",     "panel_main",
                                        "panel_scale",  "panel_animations", "panel_animation_bar"};
} // namespace

// No frames, 10 frames per second, 5 px per frame.
CTimeLineWidget::CTimeLineWidget() : CTimeLineWidget(StringA88(), 0, 10, 5) {}

CTimeLineWidget::CTimeLineWidget(const StringA88& id, int totalFrames, int framesPerSecond, float step)
    : CWidget(id, LayerTop, kTimeLineMask), m_TotalFrames(totalFrames), m_FramesPerSecond(framesPerSecond),
      m_Step(step)
{
    // Later code divides by both rates, so they are forced to at least 1 here.
    SanitizeRates(id.c_str(), "CTimeLineWidget");
}

CTimeLineWidget::~CTimeLineWidget()
{
    // Bars and the scale may be held elsewhere (scripts): they must not reach back into a dead time line.
    for (const AnimationBarEntry& entry : m_Bars) entry.first->m_TimeLine = nullptr;
    if (m_ScaleBar)
    {
        m_ScaleBar->m_TimeLine = nullptr;
        // The drawer holds its own pointer as well, so it is cleared too.
        if (CScaleDrawerWidget* drawer = m_ScaleBar->GetDrawer()) drawer->m_TimeLine = nullptr;
    }
}

int CTimeLineWidget::ClampToInt(int64_t value)
{
    // Saturates instead of wrapping: 3,000,000,000 becomes INT_MAX.
    return int(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CTimeLineWidget::SanitizeRates(const std::string& id, const char* operation)
{
    if (m_FramesPerSecond < 1)
    {
        WarnWidget(kKind, id, operation, "%d frames per second is below 1; 20 is used", m_FramesPerSecond);
        m_FramesPerSecond = 20;
    }
    // Written as a negated test so that a NaN step is replaced as well.
    if (!(m_Step >= 1))
    {
        WarnWidget(kKind, id, operation, "step %g is below 1; 1 is used", double(m_Step));
        m_Step = 1;
    }
}

// ---- frames and positions --------------------------------------------------------------------------

void CTimeLineWidget::SetCurrentFrame(int frame, bool notify)
{
    // The frame is neither clamped nor checked against the frame count; notify reports
    // "value_changed" to the parent.
    m_CurrentFrame = frame;
    if (notify) ReportToParent("value_changed");
}

int CTimeLineWidget::FrameToTime(int frame) const
{
    // The integer division runs first: at 30 fps a frame is 33 ms, so frame 30 gives 990 ms, and
    // above 1000 fps every frame gives 0.
    return ClampToInt(int64_t(frame) * (1000 / m_FramesPerSecond));
}

int CTimeLineWidget::TimeToFrame(int milliseconds) const
{
    // Multiplies before dividing: 1500 ms at 30 fps gives 45000 / 1000 = 45; fractions truncate.
    return ClampToInt(int64_t(milliseconds) * m_FramesPerSecond / 1000);
}

int CTimeLineWidget::GetFrameByPos(float x) const
{
    // With step 5 and offset 40, x = 67 gives 5.4, which is frame 5. Truncation is toward zero, so
    // x = 38 gives 0 and x = 30 gives -2.
    return TruncToInt((x - m_ScaleOffset) / m_Step);
}

float CTimeLineWidget::GetPosByFrame(int frame) const
{
    // Inverse of GetFrameByPos: frame 5 gives 65 with the same numbers.
    return float(frame) * m_Step + m_ScaleOffset;
}

float CTimeLineWidget::Width() const
{
    // Full scale width: 100 frames at step 5 with offset 40 gives 540 px.
    return float(m_TotalFrames) * m_Step + m_ScaleOffset;
}

StringA88 CTimeLineWidget::GetImageName(const char* role) const
{
    // A role that was never loaded gives an empty name.
    auto it = m_Images.find(role);
    return it == m_Images.end() ? StringA88() : it->second;
}

// ---- loading ---------------------------------------------------------------------------------------

void CTimeLineWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const std::string name = LoadingId(*this, element);

    int length = element.GetInt(StringA88("length"));
    element.ReadFloat(StringA88("step_line"), m_Step);
    element.ReadInt(StringA88("frames_per_second"), m_FramesPerSecond);
    // An explicit 0 becomes 20 without a warning; negative values are still caught by
    // SanitizeRates.
    if (m_FramesPerSecond == 0) m_FramesPerSecond = 20;
    SanitizeRates(name, "Load");
    element.ReadFloat(StringA88("scale_offset"), m_ScaleOffset);
    element.ReadBool(StringA88("draggable"), m_Draggable);
    const std::string& fontName = element.GetValue(StringA88("font"));
    m_Font = fontName.empty() ? nullptr : core::CFontManager::Instance().GetItem(fontName.c_str());
    if (!fontName.empty() && !m_Font) WarnOnce("font", fontName, "names no font");
    const int64_t frames = int64_t(length) * m_FramesPerSecond;
    // "length" counts seconds: 100,000,000 at 30 fps is 3e9 frames, which is cut to INT_MAX with
    // the warning below.
    m_TotalFrames = ClampToInt(frames);
    if (m_TotalFrames != frames)
        WarnWidget(kKind, name, "Load", "length %d at %d frames per second is %lld frames; %d are used",
                   length, m_FramesPerSecond, static_cast<long long>(frames), m_TotalFrames);

    auto texture = [&element](const char* key)
    {
        StringA88 texture;
        element.ReadFixedString(StringA88(key), texture);
        return texture;
    };
    // Bars and their strips take their pictures from these roles, for example "anim_bar" when a
    // bar is created.
    m_Images.clear();
    m_Images["keypoint"] = texture("keypoint_image");
    m_Images["anim_normal"] = texture("anim_image_normal");
    m_Images["anim_assigned"] = texture("anim_image_assigned");
    m_Images["anim_bar"] = texture("anim_bar_image");

    // The background is added before the base load, so it is the first child. It is sized
    // afterwards because m_Size comes from the element.
    boost::intrusive_ptr<CImageWidget> background(
        new CImageWidget(texture("back_image"), StringA88(), LayerTop, 0));
    background->SetAnchors(kAllAnchors);
    graphics::CImage& picture = background->GetImage();
    picture.SetFlags(picture.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    AddWidget(background);

    CWidget::Load(element, templates);

    background->SetSize(m_Size.x, m_Size.y);
    const CWidgetPtr closeButton = GetWidget(StringA88("button_close"));
    // The second argument searches below direct children, since the panels are nested.
    const CWidgetPtr panelLabels = GetWidget(StringA88("panel_labels"), true);
    const CWidgetPtr panelMain = GetWidget(StringA88("panel_main"), true);
    const CWidgetPtr panelScale = GetWidget(StringA88("panel_scale"), true);
    const CWidgetPtr panelAnimations = GetWidget(StringA88("panel_animations"), true);
    const CWidgetPtr panelBar = GetWidget(StringA88("panel_animation_bar"), true);
    // The layout is made of these panels: without any of them the time line stays unloaded.
    const CWidget* found[] = {closeButton.get(), panelLabels.get(),     panelMain.get(),
                              panelScale.get(),  panelAnimations.get(), panelBar.get()};
    bool complete = true;
    for (size_t i = 0; i < std::size(found); ++i)
        if (!found[i])
        {
            // kDeclaredWidgets is listed in the same order as found, so each index names the
            // missing panel.
            CLog::Instance().Print("gui", LogError, "%s \"%s\" Load: no widget \"%s\"; not laid out", kKind,
                                   name.c_str(), kDeclaredWidgets[i]);
            complete = false;
        }
    // An incomplete layout leaves the scroll bars, scale bar and containers null, so every Update
    // method and AddAnimationBar does nothing.
    if (!complete) return;

    closeButton->SetOffset(m_Size.x - closeButton->GetSize().x, 0);

    // The scroll bars: the vertical one at the right edge under the scale, the horizontal one at the
    // bottom under the scale column.
    auto makeScroll = [&](bool vertical, const char* key)
    {
        const graphics::CImage none;
        const CScrollWidgetPtr scroll(
            new CScrollWidget(none, none, none, none, vertical, StringA88(), LayerTop, 0));
        // The scroll bars are built with blank images and take their look and size from their
        // named child settings.
        scroll->Load(*FindNamedChild(element, key), templates);
        return scroll;
    };
    m_VerticalScroll = makeScroll(true, "vertical_scroll");
    m_VerticalScroll->SetOffset(m_Size.x - m_VerticalScroll->GetSize().x, panelScale->GetSize().y);
    m_VerticalScroll->SetWheelStep(0);
    AddWidget(m_VerticalScroll);

    // The main panel stops at whichever lies further left, the vertical scroll or the close
    // button.
    panelMain->SetSize(std::min(m_VerticalScroll->GetOffset().x, closeButton->GetOffset().x) -
                           panelMain->GetOffset().x,
                       m_Size.y);
    panelMain->RemFlags(FlagHidden | FlagDisabled);
    panelMain->AddFlags(FlagClipDraw);
    panelScale->SetSize(panelMain->GetSize().x - panelScale->GetOffset().x, panelScale->GetSize().y);

    m_HorizontalScroll = makeScroll(false, "horizontal_scroll");
    // Sits under the scale column at the bottom edge: x is the main panel's x plus the scale
    // panel's x inside it.
    m_HorizontalScroll->SetOffset(panelMain->GetOffset().x + panelScale->GetOffset().x,
                                  m_Size.y - m_HorizontalScroll->GetSize().y);
    m_HorizontalScroll->SetSize(panelScale->GetSize().x, m_HorizontalScroll->GetSize().y);
    m_HorizontalScroll->SetWheelStep(0);
    AddWidget(m_HorizontalScroll);

    // The main panel gives up the horizontal scroll's height, and the vertical scroll then fills
    // from under the scale to the main panel's bottom.
    panelMain->SetSize(panelMain->GetSize().x, panelMain->GetSize().y - m_HorizontalScroll->GetSize().y);
    m_VerticalScroll->SetSize(m_VerticalScroll->GetSize().x,
                              panelMain->GetSize().y - panelScale->GetSize().y);

    // The animations area begins below the scale and fills the rest of the main panel.
    panelAnimations->SetOffset(0, panelScale->GetSize().y);
    panelAnimations->SetSize(panelMain->GetSize().x, panelMain->GetSize().y - panelAnimations->GetOffset().y);

    m_ScaleBar = new CScaleBarWidget(this, texture("scale_bar_image"));
    m_ScaleBar->SetSize(panelScale->GetSize().x, panelScale->GetSize().y);
    m_ScaleBar->RemFlags(FlagHidden | FlagDisabled);
    // The scale bar reads the time line's own element, taking only "thumb_image" from it;
    // UpdateScaleBar sets its real width later.
    m_ScaleBar->Load(element, templates);
    panelScale->AddWidget(m_ScaleBar);

    panelAnimations->RemFlags(FlagHidden | FlagDisabled);
    panelAnimations->AddFlags(FlagClipDraw);
    // Set only after the scale bar's load, so the SetOffset calls made before this point skip
    // UpdateDrawerRange; the first range comes from UpdateScaleBar below.
    m_ScalePanel = panelScale;

    m_AnimationsContainer = new CWidget(StringA88(), LayerTop, 0);
    m_AnimationsContainer->RemFlags(FlagHidden | FlagDisabled);
    panelAnimations->AddWidget(m_AnimationsContainer);

    // The label column lies left of the main panel, with the same top and height as the animations
    // area.
    panelLabels->SetOffset(0, panelAnimations->GetOffset().y);
    panelLabels->SetSize(panelMain->GetOffset().x, panelAnimations->GetSize().y);
    panelLabels->RemFlags(FlagHidden | FlagDisabled);
    panelLabels->AddFlags(FlagClipDraw);

    m_LabelsContainer = new CWidget(StringA88(), LayerTop, 0);
    m_LabelsContainer->RemFlags(FlagHidden | FlagDisabled);
    m_LabelsContainer->SetSize(panelMain->GetOffset().x, 0);
    panelLabels->AddWidget(m_LabelsContainer);

    // Order matters: sizes give the content extents, the scroll bars take their maxima from them,
    // and UpdateScaleBar and UpdateBarPositions then divide by those maxima.
    UpdateBarSizes();
    UpdateVerticalScroll();
    UpdateHorizontalScroll();
    UpdateScaleBar();
    UpdateBarPositions();
}

// ---- layout ----------------------------------------------------------------------------------------

float CTimeLineWidget::FirstBarHeight() const
{
    // Every bar is taken to be as tall as the first; AddAnimationBar gives each one the height of
    // "panel_animation_bar".
    return m_Bars.empty() ? 0 : m_Bars.front().first->GetSize().y;
}

void CTimeLineWidget::UpdateHorizontalScroll()
{
    if (!m_HorizontalScroll || !m_ScalePanel) return;
    // Counted in frames, with the scale offset turned into frames: 100 frames, offset 40 and step
    // 5 give 108. The button step is 5.4, and a 400 px panel gives a page of 80 frames.
    const float maximum = float(m_TotalFrames) + m_ScaleOffset / m_Step;
    m_HorizontalScroll->SetMaxValue(maximum);
    m_HorizontalScroll->SetButtonValue(maximum / 20);
    // Every call scrolls back to the start.
    m_HorizontalScroll->SetValue(0);
    m_HorizontalScroll->SetPageSize(m_ScalePanel->GetSize().x / m_Step);
}

void CTimeLineWidget::UpdateScaleBar()
{
    if (!m_HorizontalScroll || !m_ScaleBar) return;
    const float w = Width();
    m_ScaleBar->SetSize(w, m_ScaleBar->GetSize().y);
    // Because w = step × maximum, this is -value × step: a value of 20 at step 5 shifts the bar by
    // -100 px.
    m_ScaleBar->SetOffset(-m_HorizontalScroll->GetValue() * w / m_HorizontalScroll->GetMaxValue(),
                          m_ScaleBar->GetOffset().y);
}

void CTimeLineWidget::UpdateBarSizes()
{
    if (!m_AnimationsContainer || !m_LabelsContainer) return;
    const float w = Width();
    const float height = float(m_Bars.size()) * FirstBarHeight();
    m_AnimationsContainer->SetSize(w, height);
    m_LabelsContainer->SetSize(m_LabelsContainer->GetSize().x, height);
    // Sizing a bar lays out what a script may have put in it, which may change the bars.
    for (const AnimationBarEntry& entry : misc::SnapshotOf(m_Bars))
    {
        entry.first->SetSize(w, entry.first->GetSize().y);
        // Each label takes the label column's width and its bar's height.
        entry.second->SetSize(m_LabelsContainer->GetSize().x, entry.first->GetSize().y);
    }
}

void CTimeLineWidget::UpdateVerticalScroll()
{
    if (!m_VerticalScroll) return;
    const CScrollWidgetPtr scroll = m_VerticalScroll;
    const float h1 = FirstBarHeight();
    // One click scrolls one bar height. With no bars the previous button value is kept; the
    // maximum is the total bar height.
    if (!m_Bars.empty()) scroll->SetButtonValue(h1);
    scroll->SetMaxValue(float(m_Bars.size()) * h1);
    scroll->SetValue(0);
    if (const CWidgetPtr panel = GetWidget(StringA88("panel_animations"), true))
        scroll->SetPageSize(panel->GetSize().y);
}

void CTimeLineWidget::UpdateBarPositions()
{
    if (!m_VerticalScroll || !m_HorizontalScroll || !m_AnimationsContainer || !m_LabelsContainer ||
        !m_ScalePanel)
        return;
    // The same mapping as the scale bar, so bars and scale scroll together; with the maximum equal
    // to the total height, y is minus the vertical value.
    const float x = -m_HorizontalScroll->GetValue() * Width() / m_HorizontalScroll->GetMaxValue();
    const float y = -m_VerticalScroll->GetValue() * (float(m_Bars.size()) * FirstBarHeight()) /
                    m_VerticalScroll->GetMaxValue();
    // Adding the scale panel's x lines frame positions on the bars up with those on the scale bar.
    m_AnimationsContainer->SetOffset(m_ScalePanel->GetOffset().x + x, y);
    m_LabelsContainer->SetOffset(0, y);
    // Bars are stacked in list order, and each label sits at its bar's y.
    float s = 0;
    for (const AnimationBarEntry& entry : m_Bars)
    {
        entry.first->SetOffset(entry.first->GetOffset().x, s);
        entry.second->SetOffset(entry.second->GetOffset().x, s);
        s += entry.first->GetSize().y;
    }
}

CScrollWidget* CTimeLineWidget::GetScroll(bool vertical) const
{
    return vertical ? m_VerticalScroll.get() : m_HorizontalScroll.get();
}

void CTimeLineWidget::SetScrollValue(bool vertical, float value)
{
    // Does nothing before a complete load.
    if (const CScrollWidgetPtr scroll = GetScroll(vertical)) scroll->SetValue(value);
}

float CTimeLineWidget::GetScrollValue(bool vertical) const
{
    const CScrollWidget* scroll = GetScroll(vertical);
    return scroll ? scroll->GetValue() : 0;
}

// ---- bars ------------------------------------------------------------------------------------------

CTimeLineWidget::CAnimationBarWidget* CTimeLineWidget::AddAnimationBar(const std::u16string& name,
                                                                       int userData)
{
    // Returns null before a complete load.
    if (!m_AnimationsContainer || !m_LabelsContainer) return nullptr;
    const CWidgetPtr panelBar = GetWidget(StringA88("panel_animation_bar"), true);
    // The template panel gives the bar height, or 0 when it is absent.
    const float h = panelBar ? panelBar->GetSize().y : 0;

    const AnimationBarPtr bar(new CAnimationBarWidget(this, GetImageName("anim_bar"), userData));
    // Width 0 for now; UpdateBarSizes then gives the bar the full Width().
    bar->SetSize(0, h);
    bar->RemFlags(FlagHidden | FlagDisabled);
    m_AnimationsContainer->AddWidget(bar);

    const boost::intrusive_ptr<CLabelWidget> label(new CLabelWidget(m_Font, name, StringA88(), LayerTop, 0));
    label->SetJustifications(JustifyCenterH, JustifyCenterV);
    m_LabelsContainer->AddWidget(label);

    m_Bars.emplace_back(bar, label);
    UpdateBarSizes();
    UpdateVerticalScroll();
    UpdateBarPositions();
    return bar.get();
}

CTimeLineWidget::CAnimationBarWidget* CTimeLineWidget::GetAnimationBarByUserData(int userData) const
{
    for (const AnimationBarEntry& entry : m_Bars)
        if (entry.first->GetUserData() == userData) return entry.first.get();
    return nullptr;
}

bool CTimeLineWidget::HasBar(const CAnimationBarWidget* bar) const
{
    return std::any_of(m_Bars.begin(), m_Bars.end(),
                       [bar](const AnimationBarEntry& e) { return e.first.get() == bar; });
}

void CTimeLineWidget::DetachBar(CAnimationBarWidget& bar)
{
    // Drops any ripple reference to the bar before cutting its link to the time line.
    ForgetBar(&bar);
    bar.m_TimeLine = nullptr;
}

bool CTimeLineWidget::RemoveAnimationBar(CAnimationBarWidget& bar)
{
    auto at = std::find_if(m_Bars.begin(), m_Bars.end(),
                           [&bar](const AnimationBarEntry& e) { return e.first.get() == &bar; });
    if (at == m_Bars.end()) return false;
    // A held copy keeps the bar and label alive after erase, through DetachBar and the relayout.
    const AnimationBarEntry entry = *at;
    if (m_AnimationsContainer) m_AnimationsContainer->RemoveWidget(entry.first.get());
    if (m_LabelsContainer) m_LabelsContainer->RemoveWidget(entry.second.get());
    m_Bars.erase(at);
    DetachBar(bar);
    UpdateBarSizes();
    UpdateVerticalScroll();
    UpdateBarPositions();
    return true;
}

void CTimeLineWidget::Clear()
{
    const CSelfHold hold(this);
    AnimationBarList bars;
    // The list is swapped out first, so m_Bars is already empty while each bar clears and reports.
    bars.swap(m_Bars);
    for (const AnimationBarEntry& entry : bars)
    {
        entry.first->Clear();
        if (m_AnimationsContainer) m_AnimationsContainer->RemoveWidget(entry.first.get());
        if (m_LabelsContainer) m_LabelsContainer->RemoveWidget(entry.second.get());
        DetachBar(*entry.first);
    }
    ResetRipple();
    UpdateVerticalScroll();
}

CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::GetSelectedKeyPoint() const
{
    // OnChildAction keeps selection to a single bar, so the first one found is the selection.
    for (const AnimationBarEntry& entry : m_Bars)
        if (CKeyPointWidget* k = entry.first->GetSelectedKeyPoint()) return k;
    return nullptr;
}

CTimeLineWidget::CAnimationWidget* CTimeLineWidget::GetSelectedAnimation() const
{
    for (const AnimationBarEntry& entry : m_Bars)
        if (CAnimationWidget* a = entry.first->GetSelectedAnimation()) return a;
    return nullptr;
}

// ---- ripple ----------------------------------------------------------------------------------------

void CTimeLineWidget::ResetRipple()
{
    m_RippleBar = nullptr;
    m_RippleKeyPoint = nullptr;
    m_RippleGroup.clear();
}

void CTimeLineWidget::ForgetKeyPoint(const CKeyPointWidget* keyPoint)
{
    // Forgetting the moved key point drops the whole ripple; otherwise it is only taken out of
    // each member list.
    if (keyPoint == m_RippleKeyPoint)
    {
        ResetRipple();
        return;
    }
    for (RippleEntry& entry : m_RippleGroup)
        entry.members.erase(std::remove_if(entry.members.begin(), entry.members.end(),
                                           [keyPoint](const std::pair<CKeyPointWidget*, int>& m)
                                           { return m.first == keyPoint; }),
                            entry.members.end());
}

void CTimeLineWidget::ForgetBar(const CAnimationBarWidget* bar)
{
    // Forgetting the ripple's own bar drops everything; another bar only loses its entry.
    if (bar == m_RippleBar)
    {
        ResetRipple();
        return;
    }
    m_RippleGroup.erase(std::remove_if(m_RippleGroup.begin(), m_RippleGroup.end(),
                                       [bar](const RippleEntry& e) { return e.bar == bar; }),
                        m_RippleGroup.end());
}

// Members are the other key points at or after k's frame, each with its distance from k. gap is
// the smallest step back from the first member to its predecessor, over all bars considered.
// Example: bar A has 10, 30 (k) and 50, and with Alt bar B has 5, 28 and 40. The members are A:50
// at 20 and B:40 at 10, and the gaps 20 and 12 give a lower limit of 18.
void CTimeLineWidget::BuildRipple(CAnimationBarWidget& bar, CKeyPointWidget& k)
{
    m_RippleKeyPoint = &k;
    m_RippleBar = &bar;
    int64_t gap = -1;
    auto takeGap = [&gap](int64_t distance)
    {
        if (gap < 0 || distance < gap) gap = distance;
    };
    // Alt on the press that selected k spreads the ripple to every bar; otherwise only k's bar is
    // used.
    const bool allBars = (k.GetPressModifiers() & AltPressed) != 0;
    for (const AnimationBarEntry& entry : m_Bars)
    {
        CAnimationBarWidget& b = *entry.first;
        if (!allBars && &b != &bar) continue;
        RippleEntry rippled{&b, {}};
        const CKeyPointWidget* prev = nullptr;
        bool started = false;
        for (const CKeyPointWidgetPtr& other : b.GetKeyPoints())
        {
            if (other.get() == &k)
            {
                started = true;
                // Reaching k marks the start, so only its own predecessor counts for this bar.
                if (prev) takeGap(int64_t(k.GetFrame()) - prev->GetFrame());
            }
            else
            {
                const int64_t d = int64_t(other->GetFrame()) - k.GetFrame();
                if (d >= 0)
                {
                    rippled.members.emplace_back(other.get(), ClampToInt(d));
                    if (!started)
                    {
                        started = true;
                        if (prev) takeGap(int64_t(other->GetFrame()) - prev->GetFrame());
                    }
                }
            }
            prev = other.get();
        }
        // Bars with nothing at or after k's frame get no entry.
        if (!rippled.members.empty()) m_RippleGroup.push_back(std::move(rippled));
    }
    // When no bar has a key point before its first member, gap stays -1 and no limits are set.
    if (gap >= 0) bar.SelectKeyPoint(&k, true, ClampToInt(int64_t(k.GetFrame()) - gap), nullptr);
}

void CTimeLineWidget::ApplyRipple()
{
    // Each member's move is reported to the parent, whose script may remove bars and key points: walk
    // held copies and skip whatever has left.
    const CSelfHold hold(this);
    // Intrusive pointers keep the ripple's key point, bar and members alive while the reports run.
    const CKeyPointWidgetPtr k(m_RippleKeyPoint);
    const AnimationBarPtr rippleBar(m_RippleBar);
    struct Held
    {
        AnimationBarPtr bar;
        std::vector<std::pair<CKeyPointWidgetPtr, int>> members;
    };
    std::vector<Held> group;
    for (const RippleEntry& entry : m_RippleGroup)
    {
        Held held{entry.bar, {}};
        for (const auto& member : entry.members) held.members.emplace_back(member.first, member.second);
        group.push_back(std::move(held));
    }

    // With k deselected, each member's own "key_point_changed" finds a different selected key
    // point, so ApplyRipple is not entered again.
    rippleBar->SelectKeyPoint(nullptr);
    k->SetSelected(false, false);
    const int64_t f = k->GetFrame();
    for (const Held& held : group)
    {
        CAnimationBarWidget& b = *held.bar;
        for (const auto& member : held.members)
        {
            CKeyPointWidget& K = *member.first;
            if (!HasBar(&b) || !b.HasKeyPoint(&K)) continue;
            b.SelectKeyPoint(&K);
            K.SetSelected(true, false);
            // A member keeps its distance from k's new frame: if k moves from 30 to 35, the member
            // at distance 20 goes to 55.
            K.SetFrame(ClampToInt(f + member.second), true);
            K.SetSelected(false, false);
        }
        b.SelectKeyPoint(nullptr);
    }
    // k's selection comes back only if its bar still holds it.
    if (rippleBar->HasKeyPoint(k.get()))
    {
        rippleBar->SelectKeyPoint(k.get());
        k->SetSelected(true, false);
    }
}

// ---- actions and input -----------------------------------------------------------------------------

void CTimeLineWidget::ReportToParent(const char* action)
{
    // Without a parent the report is dropped.
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction(action, this);
}

void CTimeLineWidget::OnChildAction(const char* action, CWidget* sender)
{
    if (!sender || !action) return;
    const CSelfHold hold(this);
    const bool keyPointSelected = Is(action, "key_point_selected");
    if (keyPointSelected || Is(action, "animation_selected"))
    {
        CAnimationBarWidget* bar =
            sender->GetId() == "animation_bar" ? dynamic_cast<CAnimationBarWidget*>(sender) : nullptr;
        if (bar)
        {
            const AnimationBarPtr holdBar(bar);
            // Walks a copy, because clearing another bar's selection may report and change m_Bars.
            for (const AnimationBarEntry& entry : AnimationBarList(m_Bars))
                if (entry.first.get() != bar) entry.first->ClearBarSelection();
            if (keyPointSelected)
            {
                // Any new key point selection ends the old ripple; only a Control press builds a
                // new one.
                ResetRipple();
                if (CKeyPointWidget* k = bar->GetSelectedKeyPoint())
                {
                    const CKeyPointWidgetPtr holdKeyPoint(k);
                    SetCurrentFrame(k->GetFrame(), true);
                    // Checked again because the frame report to the parent may have removed the
                    // bar or the key point.
                    if ((k->GetPressModifiers() & ControlPressed) && HasBar(bar) && bar->HasKeyPoint(k))
                        BuildRipple(*bar, *k);
                }
            }
        }
        // Forwarded even when the sender is not a bar.
        ReportToParent(keyPointSelected ? "key_point_selected" : "animation_selected");
        return;
    }
    if (Is(action, "key_point_changed"))
    {
        // The ripple runs only when the key point that changed is the one it was built for.
        if (m_RippleKeyPoint && m_RippleKeyPoint == GetSelectedKeyPoint()) ApplyRipple();
        ReportToParent("key_point_changed");
        return;
    }
    if (Is(action, "key_point_changing_ended"))
    {
        ReportToParent("key_point_changing_ended");
        return;
    }
    if (Is(action, "value_changed"))
    {
        // The horizontal scroll moves the scale and the bars; the vertical scroll moves only the
        // bars.
        if (sender == m_HorizontalScroll.get())
        {
            UpdateScaleBar();
            UpdateBarPositions();
        }
        else if (sender == m_VerticalScroll.get())
            UpdateBarPositions();
        return;
    }
    if (Is(action, "pressed") && sender->GetId() == "button_close") ReportToParent("timeline_close");
}

FloatVector CTimeLineWidget::ToParentSpace(const IntVector& pos) const
{
    static const misc::FloatMatrix identity;
    FloatVector p(float(pos.x), float(pos.y));
    // The pointer is mapped into the parent's space, so the drag delta stays correct while the
    // widget itself moves.
    if (!(m_Rotation == identity)) p = p * m_Rotation;
    return p + m_Offset;
}

bool CTimeLineWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    // Children get the press first; only an unhandled press on a draggable time line with a parent
    // starts a window drag.
    if (CWidget::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    if (!m_Draggable || !GetParentWidget()) return false;
    m_Dragging = true;
    m_DragStart = ToParentSpace(pos);
    m_DragStartOffset = m_Offset;
    return true;
}

bool CTimeLineWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    if (!broadcast) return false;
    const CSelfHold hold(this);
    CWidget::OnMouseMove(pos, modifiers, broadcast);
    if (m_Dragging)
    {
        // New offset is the start offset plus how far the pointer has moved in parent space.
        const FloatVector to = ToParentSpace(pos) - m_DragStart + m_DragStartOffset;
        SetOffset(to.x, to.y);
    }
    return true;
}

bool CTimeLineWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    // The base sees every release, but only a broadcast release finishes the drag.
    CWidget::OnMouseUp(pos, button, modifiers, broadcast);
    if (!broadcast) return false;
    if (m_Dragging)
    {
        const FloatVector to = ToParentSpace(pos) - m_DragStart + m_DragStartOffset;
        SetOffset(to.x, to.y);
        m_Dragging = false;
    }
    return true;
}

bool CTimeLineWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    return CWidget::OnMouseWheel(pos, steps, modifiers, broadcast);
}

} // namespace ko::gui
