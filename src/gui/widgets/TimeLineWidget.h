// The animation time line editor: a frame scale with a thumb on the current frame, one bar of key points
// per animated object (with the animations between neighbouring key points), a column of bar names and
// two scroll bars, laid out over panels its XML element declares. Selections and frame changes go to
// the parent as actions sent by the time line itself.
#pragma once

#include "core/math/Vector.h"
#include "gui/Widget.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ko::graphics
{
class CFont;
}

namespace ko::gui
{

class CLabelWidget;
class CScrollWidget;

class CTimeLineWidget : public CWidget
{
public:
    class CSelectable;
    class CKeyPointWidget;
    class CAnimationWidget;
    class CAnimationBarWidget;
    class CScaleBarWidget;
    class CScaleDrawerWidget;

    typedef boost::intrusive_ptr<CAnimationBarWidget> AnimationBarPtr;
    typedef std::pair<AnimationBarPtr, boost::intrusive_ptr<CLabelWidget>> AnimationBarEntry;
    typedef std::vector<AnimationBarEntry> AnimationBarList;

    // The factory's time line: no frames, 10 frames per second, 5 pixels per frame.
    CTimeLineWidget();
    CTimeLineWidget(const StringA88& id, int totalFrames, int framesPerSecond, float step);
    ~CTimeLineWidget() override;

    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    int GetCurrentFrame() const { return m_CurrentFrame; }
    // Stored as given; notify tells the parent "value_changed".
    void SetCurrentFrame(int frame, bool notify);
    int GetFramesPerSecond() const { return m_FramesPerSecond; }
    int GetTotalFrames() const { return m_TotalFrames; }
    float GetStep() const { return m_Step; }
    float GetScaleOffset() const { return m_ScaleOffset; }
    const graphics::CFont* GetFont() const { return m_Font; }
    bool IsDraggable() const { return m_Draggable; }
    void SetDraggable(bool draggable) { m_Draggable = draggable; }
    // Whether Load found every declared panel and built the layout.
    bool IsLoaded() const { return m_AnimationsContainer != nullptr; }

    int FrameToTime(int frame) const;
    int TimeToFrame(int milliseconds) const;
    // In the local x of a bar or of the scale bar, whose frame 0 lies at the scale offset.
    int GetFrameByPos(float x) const;
    float GetPosByFrame(int frame) const;

    unsigned EnumAnimationBars() const { return unsigned(m_Bars.size()); }
    const AnimationBarList& GetAnimationBars() const { return m_Bars; }
    // Null while the time line is not loaded.
    CAnimationBarWidget* AddAnimationBar(const std::u16string& name, int userData);
    CAnimationBarWidget* GetAnimationBarByUserData(int userData) const;
    bool RemoveAnimationBar(CAnimationBarWidget& bar);
    void Clear();
    CKeyPointWidget* GetSelectedKeyPoint() const;
    CAnimationWidget* GetSelectedAnimation() const;

    // The texture name of a picture role: "keypoint", "anim_normal", "anim_assigned", "anim_bar".
    StringA88 GetImageName(const char* role) const;
    CScaleBarWidget* GetScaleBar() const { return m_ScaleBar.get(); }

    // The horizontal scroll counts frames, the vertical one pixels.
    void SetScrollValue(bool vertical, float value);
    float GetScrollValue(bool vertical) const;
    CScrollWidget* GetScroll(bool vertical) const;

private:
    // One bar's share of a ripple: the key points that follow the dragged one, with their distances.
    struct RippleEntry
    {
        CAnimationBarWidget* bar;
        std::vector<std::pair<CKeyPointWidget*, int>> members;
    };

    static int ClampToInt(int64_t value);
    // Frames per second and step are divisors everywhere: values below 1 are replaced, with a warning.
    void SanitizeRates(const std::string& id, const char* operation);
    void UpdateHorizontalScroll();
    void UpdateScaleBar();
    void UpdateBarSizes();
    void UpdateVerticalScroll();
    void UpdateBarPositions();
    void ReportToParent(const char* action);
    misc::FloatVector ToParentSpace(const misc::IntVector& pos) const;
    float Width() const;
    float FirstBarHeight() const;
    bool HasBar(const CAnimationBarWidget* bar) const;

    void ResetRipple();
    void BuildRipple(CAnimationBarWidget& bar, CKeyPointWidget& keyPoint);
    void ApplyRipple();
    // The bars call these when key points leave them, so no ripple pointer outlives its key point.
    void ForgetKeyPoint(const CKeyPointWidget* keyPoint);
    void ForgetBar(const CAnimationBarWidget* bar);
    // A bar leaving the list forgets the time line and is forgotten by the ripple.
    void DetachBar(CAnimationBarWidget& bar);

    int m_TotalFrames;
    int m_FramesPerSecond;
    float m_Step;
    int m_CurrentFrame = 0;
    bool m_Draggable = true;
    const graphics::CFont* m_Font = nullptr;
    CWidgetPtr m_ScalePanel;
    CWidgetPtr m_AnimationsContainer;
    CWidgetPtr m_LabelsContainer;
    boost::intrusive_ptr<CScaleBarWidget> m_ScaleBar;
    AnimationBarList m_Bars;
    boost::intrusive_ptr<CScrollWidget> m_HorizontalScroll;
    boost::intrusive_ptr<CScrollWidget> m_VerticalScroll;
    std::map<std::string, StringA88> m_Images;
    bool m_Dragging = false;
    misc::FloatVector m_DragStart;
    misc::FloatVector m_DragStartOffset;
    // Kept in bar list order (not by address) so a ripple moves the same key points in the same order
    // every time.
    std::vector<RippleEntry> m_RippleGroup;
    CAnimationBarWidget* m_RippleBar = nullptr;
    CKeyPointWidget* m_RippleKeyPoint = nullptr;
    float m_ScaleOffset = 20;
};

typedef boost::intrusive_ptr<CTimeLineWidget> CTimeLineWidgetPtr;

} // namespace ko::gui
