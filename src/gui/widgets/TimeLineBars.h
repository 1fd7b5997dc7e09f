// The rows of the time line: a bar per animated object holding key points at frames and, between each
// pair of neighbouring key points, an animation strip. Key points and animations are buttons that stay
// selected once pressed; a bar drags its selected key point between its neighbours and reports every
// selection and frame change to its time line.
#pragma once

#include "graphics/images/Image.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/TimeLineWidget.h"

#include <map>
#include <vector>

namespace ko::graphics
{
class CTexture;
}

namespace ko::gui
{

class CTimeLineWidget::CSelectable : public CButtonWidget
{
public:
    CSelectable(const graphics::CImage& strip, const StringA88& id);
    ~CSelectable() override;

    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    // Never "pressed": the item keeps the picture the press gave it.
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    // Tells the parent "selected".
    virtual void OnSelected();

    // A selected item shows the pressed picture; report calls OnSelected.
    void SetSelected(bool selected, bool report);
    bool IsSelected() const { return m_Selected; }
    // The modifier bits of the press that last selected the item.
    int GetPressModifiers() const { return m_PressModifiers; }

private:
    bool m_Selected = false;
    int m_PressModifiers = 0;
};

class CTimeLineWidget::CKeyPointWidget : public CSelectable
{
public:
    explicit CKeyPointWidget(const graphics::CImage& strip);
    ~CKeyPointWidget() override;

    // Centred on x, at the top of its bar.
    void SetOffset(float x, float y) override;
    void DoDraw(graphics::CRenderer* renderer) override;

    // Nothing while locked; report tells the parent "value_changed".
    void SetFrame(int frame, bool report);
    int GetFrame() const { return m_Frame; }
    void SetValue(int value) { m_Value = value; }
    int GetValue() const { return m_Value; }
    void SetInterpolate(bool interpolate) { m_Interpolate = interpolate; }
    bool IsInterpolate() const { return m_Interpolate; }
    void SetLock(bool lock) { m_Lock = lock; }
    bool IsLock() const { return m_Lock; }
    void SetState(int state) { m_State = state; }
    int GetState() const { return m_State; }
    // The picture drawn on top while the key point is in state; a name that finds no texture changes
    // nothing.
    void AddStateImage(int state, const char* textureName);
    void ClearStates() { m_StateImages.clear(); }

private:
    int m_Value = 0;
    int m_Frame = 0;
    bool m_Interpolate = false;
    bool m_Lock = false;
    int m_State = -1;
    std::map<int, const graphics::CTexture*> m_StateImages;
};

typedef boost::intrusive_ptr<CTimeLineWidget::CKeyPointWidget> CKeyPointWidgetPtr;

class CTimeLineWidget::CAnimationWidget : public CSelectable
{
public:
    CAnimationWidget(CKeyPointWidget* left, CKeyPointWidget* right, const graphics::CImage& normalStrip,
                     const graphics::CImage& assignedStrip);
    ~CAnimationWidget() override;

    void DoUpdate() override;

    CKeyPointWidget* GetLeft() const { return m_Left.get(); }
    CKeyPointWidget* GetRight() const { return m_Right.get(); }
    void SetLeft(CKeyPointWidget* keyPoint) { m_Left = keyPoint; }
    void SetRight(CKeyPointWidget* keyPoint) { m_Right = keyPoint; }
    // Also marks the left key point as interpolated, or not.
    void SetAssigned(bool assigned);
    bool IsAssigned() const { return m_Assigned; }
    // From the centre of the left key point to the right one's left edge.
    void UpdateGeometry();
    void UpdateImage();

private:
    bool Ready() const;

    CKeyPointWidgetPtr m_Left;
    CKeyPointWidgetPtr m_Right;
    bool m_Assigned = false;
    graphics::CImage m_NormalStrip;
    graphics::CImage m_AssignedStrip;
};

typedef boost::intrusive_ptr<CTimeLineWidget::CAnimationWidget> CAnimationWidgetPtr;

class CTimeLineWidget::CAnimationBarWidget : public CImageWidget
{
public:
    typedef std::vector<CKeyPointWidgetPtr> KeyPointList;
    typedef std::vector<CAnimationWidgetPtr> AnimationList;

    CAnimationBarWidget(CTimeLineWidget* timeLine, const StringA88& textureName, int userData);
    ~CAnimationBarWidget() override;

    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void DoUpdate() override;

    // Null once the bar has left its time line.
    CKeyPointWidget* InsertKeyPoint(int frame, bool interpolate, int value);
    bool RemoveKeyPoint(CKeyPointWidget* keyPoint);
    unsigned EnumKeyPoints() const { return unsigned(m_KeyPoints.size()); }
    const KeyPointList& GetKeyPoints() const { return m_KeyPoints; }
    CKeyPointWidget* GetKeyPointByFrame(int frame) const;
    CKeyPointWidget* GetNearestKeyPointByFrame(int frame) const;
    bool IsKeyPointSelected() const { return m_SelectedKeyPoint != nullptr; }
    CKeyPointWidget* GetSelectedKeyPoint() const { return m_SelectedKeyPoint; }
    CAnimationWidget* GetSelectedAnimation() const;
    const AnimationList& GetAnimations() const { return m_Animations; }
    void Clear();
    int GetUserData() const { return m_UserData; }
    void SetUserData(int userData) { m_UserData = userData; }
    CTimeLineWidget* GetTimeLine() const { return m_TimeLine; }

    void ClearBarSelection();
    // With limits, the drag bounds: lower -1 takes the predecessor's frame, no upper key point the
    // successor.
    void SelectKeyPoint(CKeyPointWidget* keyPoint, bool withLimits = false, int lowerLimit = -1,
                        CKeyPointWidget* upperKeyPoint = nullptr);
    void UpdateLayers();
    bool HasKeyPoint(const CKeyPointWidget* keyPoint) const;
    int GetLowerLimit() const { return m_LowerLimit; }
    CKeyPointWidget* GetUpperKeyPoint() const { return m_UpperKeyPoint; }
    bool IsDragging() const { return m_Dragging; }

private:
    friend class CTimeLineWidget;

    CTimeLineWidget* m_TimeLine;
    KeyPointList m_KeyPoints;
    AnimationList m_Animations;
    CKeyPointWidget* m_SelectedKeyPoint = nullptr;
    int m_LowerLimit = -1;
    CKeyPointWidget* m_UpperKeyPoint = nullptr;
    bool m_Dragging = false;
    int m_UserData;
};

} // namespace ko::gui
