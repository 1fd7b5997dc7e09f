/*
 * Builds the bars of a time line. Each bar keeps its key points in frame order and the animation
 * strips that run from one key point to the next. Key points and animations are buttons that stay
 * pressed while selected. A press reports "selected" to the bar, which clears its other
 * selections, tells the time line and starts a drag. The bar takes broadcast mouse moves and
 * releases, so the drag follows the pointer anywhere, clamped between the neighbouring key points.
 * Each frame change travels as "value_changed" to the bar and as "key_point_changed" to the time
 * line.
 */
#include "gui/widgets/TimeLineBars.h"

#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "gui/SelfHold.h"
#include "gui/widgets/LabelWidget.h"

#include <algorithm>
#include <cstdint>
#include <strings.h>

namespace ko::gui
{

using graphics::Color;
using misc::FloatVector;
using misc::IntVector;

namespace
{
// The bar subscribes to broadcast moves and releases, so a drag keeps following the pointer after
// it leaves the bar.
const int kBarMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;

// Finds an element of a list of smart pointers by the raw pointer it holds, or end() when it is
// absent.
template <class List, class T> typename List::const_iterator Find(const List& list, const T* item)
{
    return std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
}
} // namespace

// ---- selectable ------------------------------------------------------------------------------------

CTimeLineWidget::CSelectable::CSelectable(const graphics::CImage& strip, const StringA88& id)
    : CButtonWidget(strip, CLabelWidgetPtr(), id, LayerTop, 0)
{
}

CTimeLineWidget::CSelectable::~CSelectable() = default;

// With report false only the flag and the look change; the bar uses this when it selects from its
// own handler, so no second "selected" comes back to it.
void CTimeLineWidget::CSelectable::SetSelected(bool selected, bool report)
{
    m_Selected = selected;
    SetStateImages(GetButtonState(), selected ? StatePressed : StateNormal);
    if (selected && report) OnSelected();
}

void CTimeLineWidget::CSelectable::OnSelected()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("selected", this);
}

bool CTimeLineWidget::CSelectable::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers,
                                               bool broadcast)
{
    const CSelfHold hold(this);
    const bool handled = CButtonWidget::OnMouseDown(pos, button, modifiers, broadcast);
    // Selection happens only when the button took the press and now shows it pressed; the
    // modifiers are kept for the drag, where Control lifts the upper limit.
    if (handled && GetButtonState() == StatePressed)
    {
        m_PressModifiers = modifiers;
        SetSelected(true, true);
    }
    return handled;
}

bool CTimeLineWidget::CSelectable::OnMouseUp(const IntVector&, MouseButtons, int, bool)
{
    // The release is taken without reaching the button's own release handling.
    return true;
}

// ---- key point -------------------------------------------------------------------------------------

CTimeLineWidget::CKeyPointWidget::CKeyPointWidget(const graphics::CImage& strip)
    : CSelectable(strip, StringA88("keypoint"))
{
}

CTimeLineWidget::CKeyPointWidget::~CKeyPointWidget() = default;

void CTimeLineWidget::CKeyPointWidget::SetOffset(float x, float)
{
    // Key points sit at the top of the bar, centred on x: width 8 placed at 100 starts at 96.
    CSelectable::SetOffset(x - m_Size.x / 2, 0);
}

void CTimeLineWidget::CKeyPointWidget::SetFrame(int frame, bool report)
{
    // While locked, the frame is frozen and nothing is reported.
    if (m_Lock) return;
    m_Frame = frame;
    if (!report) return;
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("value_changed", this);
}

void CTimeLineWidget::CKeyPointWidget::AddStateImage(int state, const char* textureName)
{
    // A null name, or a name the surface owner does not hold, leaves the state's picture as it
    // was.
    if (!textureName) return;
    if (const graphics::CTexture* texture = graphics::GetSurfaceOwner().GetItem(textureName))
        m_StateImages[state] = texture;
}

void CTimeLineWidget::CKeyPointWidget::DoDraw(graphics::CRenderer* renderer)
{
    CSelectable::DoDraw(renderer);
    auto it = m_StateImages.find(m_State);
    if (it == m_StateImages.end() || !it->second) return;
    const graphics::CTexture* t = it->second;
    // The state's texture is centred on the button: a 16-wide button with a 10-wide texture draws
    // it at x 3.
    renderer->RenderTexture(t, (m_Size.x - float(t->GetWidth())) / 2, (m_Size.y - float(t->GetHeight())) / 2,
                            0, Color(255, 255, 255, 255));
}

// ---- animation -------------------------------------------------------------------------------------

CTimeLineWidget::CAnimationWidget::CAnimationWidget(CKeyPointWidget* left, CKeyPointWidget* right,
                                                    const graphics::CImage& normalStrip,
                                                    const graphics::CImage& assignedStrip)
    : CSelectable(graphics::CImage(), StringA88("animation")), m_Left(left), m_Right(right),
      m_NormalStrip(normalStrip), m_AssignedStrip(assignedStrip)
{
    // Both calls do nothing unless both key points and both strips are there.
    UpdateGeometry();
    UpdateImage();
}

CTimeLineWidget::CAnimationWidget::~CAnimationWidget() = default;

bool CTimeLineWidget::CAnimationWidget::Ready() const
{
    return m_Left && m_Right && m_NormalStrip.GetTexture() && m_AssignedStrip.GetTexture();
}

void CTimeLineWidget::CAnimationWidget::SetAssigned(bool assigned)
{
    m_Assigned = assigned;
    // The assigned look mirrors the left key point's interpolate flag; setting one sets the other.
    if (m_Left) m_Left->SetInterpolate(assigned);
    UpdateImage();
}

void CTimeLineWidget::CAnimationWidget::UpdateGeometry()
{
    if (!Ready()) return;
    const graphics::CImage& strip = m_Assigned ? m_AssignedStrip : m_NormalStrip;
    // Key point offsets are their left edges, so this difference is the distance between their
    // centres. Example: centres 100 and 160 with width 8 give offsets 96 and 156, so the strip is
    // 60 wide and starts at 96 + 4 = 100.
    float width = m_Right->GetOffset().x - m_Left->GetOffset().x;
    // A zero, negative or NaN width becomes 0.001.
    if (!(width > 0)) width = 0.001f;
    const float height = float(strip.GetTextureSize().y);
    SetOffset(m_Left->GetOffset().x + m_Left->GetSize().x / 2, 0);
    SetSize(width, height);
}

void CTimeLineWidget::CAnimationWidget::UpdateImage()
{
    if (!Ready()) return;
    CreateStateImages(m_Assigned ? m_AssignedStrip : m_NormalStrip);
    // Recreating the pictures resets the look, so the selection is applied again without a report.
    SetSelected(IsSelected(), false);
}

void CTimeLineWidget::CAnimationWidget::DoUpdate()
{
    CButtonWidget::DoUpdate();
    UpdateGeometry();
    // Picks up a change of the interpolate flag made on the key point directly.
    if (m_Left && m_Assigned != m_Left->IsInterpolate()) SetAssigned(m_Left->IsInterpolate());
}

// ---- bar -------------------------------------------------------------------------------------------

CTimeLineWidget::CAnimationBarWidget::CAnimationBarWidget(CTimeLineWidget* timeLine,
                                                          const StringA88& textureName, int userData)
    : CImageWidget(textureName, StringA88("animation_bar"), LayerTop, kBarMask), m_TimeLine(timeLine),
      m_UserData(userData)
{
}

CTimeLineWidget::CAnimationBarWidget::~CAnimationBarWidget() = default;

bool CTimeLineWidget::CAnimationBarWidget::HasKeyPoint(const CKeyPointWidget* keyPoint) const
{
    return keyPoint && Find(m_KeyPoints, keyPoint) != m_KeyPoints.end();
}

CTimeLineWidget::CKeyPointWidget*
CTimeLineWidget::CAnimationBarWidget::InsertKeyPoint(int frame, bool interpolate, int value)
{
    // The pictures come from the time line; a bar that left it makes nothing.
    if (!m_TimeLine) return nullptr;
    // The scan stops at the first key point past the frame, which keeps the list in frame order. A
    // key point already on that frame is returned as it is, without the new value or interpolate
    // flag.
    auto at = m_KeyPoints.begin();
    for (; at != m_KeyPoints.end() && (*at)->GetFrame() <= frame; ++at)
        if ((*at)->GetFrame() == frame) return at->get();

    const CKeyPointWidgetPtr k(new CKeyPointWidget(graphics::CImage(m_TimeLine->GetImageName("keypoint"))));
    k->SetValue(value);
    k->SetFrame(frame, false);
    k->SetInterpolate(interpolate);
    m_KeyPoints.insert(at, k);
    AddWidget(k);

    // With one key point there is no animation. When the second arrives there are no animations to
    // scan, so the default pair, key points 0 and 1, is used.
    if (m_KeyPoints.size() > 1)
    {
        CKeyPointWidget* left = m_KeyPoints[0].get();
        CKeyPointWidget* right = m_KeyPoints[1].get();
        auto place = m_Animations.end();
        for (auto it = m_Animations.begin(); it != m_Animations.end(); ++it)
        {
            CAnimationWidget& a = **it;
            // The frame lies before this animation's left key point, so the new animation runs
            // from k to that key point and goes in front of it.
            if (frame < a.GetLeft()->GetFrame())
            {
                left = k.get();
                right = a.GetLeft();
                place = it;
                break;
            }
            if (a.GetLeft()->GetFrame() < frame && frame < a.GetRight()->GetFrame())
            {
                // The animation is split: the new one runs up to k, the old one on from k.
                left = a.GetLeft();
                right = k.get();
                a.SetLeft(k.get());
                place = it;
                break;
            }
            // The frame lies past the last animation's right key point, so the new animation runs
            // from there to k and is appended.
            if (a.GetRight()->GetFrame() < frame && it + 1 == m_Animations.end())
            {
                left = a.GetRight();
                right = k.get();
            }
        }
        const CAnimationWidgetPtr animation(
            new CAnimationWidget(left, right, graphics::CImage(m_TimeLine->GetImageName("anim_normal")),
                                 graphics::CImage(m_TimeLine->GetImageName("anim_assigned"))));
        m_Animations.insert(place, animation);
        AddWidget(animation);
    }
    UpdateLayers();
    return k.get();
}

bool CTimeLineWidget::CAnimationBarWidget::RemoveKeyPoint(CKeyPointWidget* keyPoint)
{
    auto at = Find(m_KeyPoints, keyPoint);
    if (at == m_KeyPoints.end()) return false;
    // This reference keeps the key point alive to the end, while RemoveWidget and the erase drop
    // the others.
    const CKeyPointWidgetPtr hold(keyPoint);
    const size_t index = size_t(at - m_KeyPoints.begin());
    auto removeAnimation = [this](AnimationList::iterator it)
    {
        RemoveWidget(it->get());
        m_Animations.erase(it);
    };
    if (!m_Animations.empty())
    {
        // For the first key point the first animation goes, and for the last key point the last
        // one goes. Example: with key points 0, 10 and 20 and animations 0-10 and 10-20, removing
        // 10 stretches 0-10 to 0-20 and drops 10-20.
        if (index == 0)
            removeAnimation(m_Animations.begin());
        else if (index + 1 == m_KeyPoints.size())
            removeAnimation(m_Animations.end() - 1);
        else
        {
            // The animations on both sides become one.
            auto before =
                std::find_if(m_Animations.begin(), m_Animations.end(),
                             [keyPoint](const CAnimationWidgetPtr& a) { return a->GetRight() == keyPoint; });
            if (before != m_Animations.end() && before + 1 != m_Animations.end())
            {
                (*before)->SetRight((*(before + 1))->GetRight());
                removeAnimation(before + 1);
            }
        }
    }
    // A drag of the removed key point ends with it.
    if (m_SelectedKeyPoint == keyPoint)
    {
        m_SelectedKeyPoint = nullptr;
        m_Dragging = false;
    }
    if (m_UpperKeyPoint == keyPoint) m_UpperKeyPoint = nullptr;
    if (m_TimeLine) m_TimeLine->ForgetKeyPoint(keyPoint);
    RemoveWidget(keyPoint);
    m_KeyPoints.erase(Find(m_KeyPoints, keyPoint));
    return true;
}

CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::GetKeyPointByFrame(int frame) const
{
    for (const CKeyPointWidgetPtr& k : m_KeyPoints)
        if (k->GetFrame() == frame) return k.get();
    return nullptr;
}

CTimeLineWidget::CKeyPointWidget*
CTimeLineWidget::CAnimationBarWidget::GetNearestKeyPointByFrame(int frame) const
{
    CKeyPointWidget* nearest = nullptr;
    for (const CKeyPointWidgetPtr& k : m_KeyPoints)
    {
        // Relies on frame order: the result is the last key point at or before the frame, or null
        // when every key point is later.
        if (k->GetFrame() > frame) break;
        nearest = k.get();
    }
    return nearest;
}

CTimeLineWidget::CAnimationWidget* CTimeLineWidget::CAnimationBarWidget::GetSelectedAnimation() const
{
    for (const CAnimationWidgetPtr& a : m_Animations)
        if (a->IsSelected()) return a.get();
    return nullptr;
}

void CTimeLineWidget::CAnimationBarWidget::Clear()
{
    const CSelfHold hold(this);
    AnimationList animations;
    // Both lists are emptied before any widget is removed, so they are already empty while
    // RemoveWidget runs.
    animations.swap(m_Animations);
    for (const CAnimationWidgetPtr& a : animations) RemoveWidget(a.get());
    KeyPointList keyPoints;
    keyPoints.swap(m_KeyPoints);
    for (const CKeyPointWidgetPtr& k : keyPoints) RemoveWidget(k.get());
    m_SelectedKeyPoint = nullptr;
    m_UpperKeyPoint = nullptr;
    m_Dragging = false;
    if (m_TimeLine) m_TimeLine->ForgetBar(this);
}

void CTimeLineWidget::CAnimationBarWidget::ClearBarSelection()
{
    for (const CKeyPointWidgetPtr& k : m_KeyPoints) k->SetSelected(false, false);
    for (const CAnimationWidgetPtr& a : m_Animations) a->SetSelected(false, false);
    m_SelectedKeyPoint = nullptr;
}

void CTimeLineWidget::CAnimationBarWidget::SelectKeyPoint(CKeyPointWidget* keyPoint, bool withLimits,
                                                          int lowerLimit, CKeyPointWidget* upperKeyPoint)
{
    m_SelectedKeyPoint = keyPoint;
    if (!keyPoint || !withLimits) return;
    m_LowerLimit = lowerLimit;
    m_UpperKeyPoint = upperKeyPoint;
    auto at = Find(m_KeyPoints, keyPoint);
    if (at == m_KeyPoints.end()) return;
    // A lower limit of -1 takes the previous key point's frame, and a null upper key point takes
    // the next one. The first key point keeps -1, so it can reach frame 0.
    if (m_LowerLimit == -1 && at != m_KeyPoints.begin()) m_LowerLimit = (*(at - 1))->GetFrame();
    if (!m_UpperKeyPoint && at + 1 != m_KeyPoints.end()) m_UpperKeyPoint = (at + 1)->get();
}

void CTimeLineWidget::CAnimationBarWidget::UpdateLayers()
{
    // Animations get layers from 100 and key points from 200, each in list order.
    for (size_t i = 0; i < m_Animations.size(); ++i) m_Animations[i]->SetLayer(uint32_t(100 + i));
    for (size_t i = 0; i < m_KeyPoints.size(); ++i) m_KeyPoints[i]->SetLayer(uint32_t(200 + i));
}

void CTimeLineWidget::CAnimationBarWidget::DoUpdate()
{
    // Each update places the key points by their frames before the base update runs.
    if (m_TimeLine)
        for (const CKeyPointWidgetPtr& k : m_KeyPoints)
            k->SetOffset(m_TimeLine->GetPosByFrame(k->GetFrame()), k->GetOffset().y);
    CImageWidget::DoUpdate();
}

void CTimeLineWidget::CAnimationBarWidget::OnChildAction(const char* action, CWidget* sender)
{
    if (!sender || !action) return;
    const CSelfHold hold(this);
    if (strcasecmp(action, "selected") == 0)
    {
        // Any "selected" clears the bar's selection first, even one from a child the bar does not
        // hold.
        ClearBarSelection();
        if (auto* k = dynamic_cast<CKeyPointWidget*>(sender); k && HasKeyPoint(k))
        {
            SelectKeyPoint(k, true, -1, nullptr);
            k->SetSelected(true, false);
            m_Dragging = true;
            if (m_TimeLine) m_TimeLine->OnChildAction("key_point_selected", this);
        }
        else if (auto* a = dynamic_cast<CAnimationWidget*>(sender);
                 a && Find(m_Animations, a) != m_Animations.end())
        {
            a->SetSelected(true, false);
            if (m_TimeLine) m_TimeLine->OnChildAction("animation_selected", this);
        }
        return;
    }
    // The frame change goes on to the time line with the key point, not the bar, as sender.
    if (strcasecmp(action, "value_changed") == 0 && m_TimeLine)
        if (auto* k = dynamic_cast<CKeyPointWidget*>(sender))
            m_TimeLine->OnChildAction("key_point_changed", k);
}

bool CTimeLineWidget::CAnimationBarWidget::OnMouseMove(const IntVector& pos, int, bool broadcast)
{
    // Only broadcast moves drive the drag; direct ones are reported as not handled.
    if (!broadcast) return false;
    if (!m_Dragging || !m_SelectedKeyPoint || !m_TimeLine) return true;
    // The report reaches scripts, which may drop the key point or this bar.
    const CKeyPointWidgetPtr holdKeyPoint(m_SelectedKeyPoint);
    CKeyPointWidget& k = *m_SelectedKeyPoint;
    const int64_t lower = m_LowerLimit;
    // Control, or no key point above, lets the drag run up to the total frame count. The 64-bit
    // values keep lower + 1 and upper - 1 from wrapping.
    const int64_t upper = (k.GetPressModifiers() & ControlPressed) || !m_UpperKeyPoint
                              ? int64_t(m_TimeLine->m_TotalFrames)
                              : int64_t(m_UpperKeyPoint->GetFrame());
    // Neighbours moved together by scripts, or no frames at all, leave no room: the key point stays.
    if (lower + 1 > upper - 1) return true;
    // Frames stay strictly between the limits: neighbours at 10 and 20 allow 11 to 19.
    const int frame = int(std::clamp<int64_t>(m_TimeLine->GetFrameByPos(float(pos.x)), lower + 1, upper - 1));
    if (frame != k.GetFrame())
    {
        const CSelfHold hold(this);
        // SetFrame reports, so the time line hears "key_point_changed".
        k.SetFrame(frame, true);
    }
    return true;
}

bool CTimeLineWidget::CAnimationBarWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers,
                                                     bool broadcast)
{
    if (!broadcast) return false;
    const CSelfHold hold(this);
    // The end of a drag is reported with the selected key point as sender, which is null once the
    // bar's selection was cleared.
    if (m_Dragging)
    {
        m_Dragging = false;
        if (m_TimeLine) m_TimeLine->OnChildAction("key_point_changing_ended", m_SelectedKeyPoint);
    }
    return CImageWidget::OnMouseUp(pos, button, modifiers, broadcast);
}

} // namespace ko::gui
