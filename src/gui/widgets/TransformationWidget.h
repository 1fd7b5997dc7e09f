// The gizmo with which a user moves, resizes, distorts and rotates a quadrilateral: the outline of a
// location with eight resize handles, four rotation zones, a pivot and its own cursor picture. Other
// locations attached to it follow every transformation, so a group is transformed as one.
#pragma once

#include "core/math/Location.h"
#include "graphics/images/Image.h"
#include "gui/Widget.h"

#include <vector>

namespace ko::gui
{

class CImageWidget;
typedef boost::intrusive_ptr<CImageWidget> CImageWidgetPtr;

class CTransformationWidget : public CWidget
{
public:
    enum TransformFlags
    {
        FlagCanResize = 1,
        FlagCanRotate = 2,
        FlagCanDistort = 4,
        FlagMaintainRatio = 8,
    };
    enum DragTypes
    {
        NoDrag = 0,
        DragResizePoint = 1,
        DragRotatePoint = 2,
        DragPivotPoint = 3,
        DragAll = 4,
    };
    // Indices of the cursor pictures.
    enum CursorPictures
    {
        CursorPictureNone = 0,
        CursorPictureResize = 1,
        CursorPictureRotate = 2,
        CursorPictureDistort = 3,
    };

    CTransformationWidget() : CTransformationWidget(StringA88()) {}
    explicit CTransformationWidget(const StringA88& id);
    ~CTransformationWidget() override;

    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;

    void SetLocation(const misc::Location& location);
    const misc::Location& GetLocation() const { return m_Location; }
    void SetPivot(const misc::FloatVector& point);
    const misc::FloatVector& GetPivot() const { return m_Pivot; }
    void PivotToCenter();
    void SetTransformFlags(int flags);
    int GetTransformFlags() const { return m_TransformFlags; }

    // A drag of the whole shape driven by a script; EndMoving ends it without a report.
    void BeginMoving(const misc::FloatVector& position);
    void EndMoving() { m_DragType = NoDrag; }
    void Move(const misc::FloatVector& delta);
    DragTypes GetDragType() const { return m_DragType; }

    void ResetTransformingLocations();
    void AddTransformingLocation(const misc::Location& location);
    // Re-expresses every transforming location in (u, v) coordinates of the gizmo's location.
    void AdaptTransformingLocations();
    // Fits the gizmo around the transforming locations (or takes the single one) and adapts them.
    void FitLocation(bool force);
    bool GetFirstTransformingLocation(misc::Location& out);
    bool GetNextTransformingLocation(misc::Location& out);

    // For inspection.
    CImageWidget* GetResizeHandle(int handle) const;
    CImageWidget* GetRotationZone(int zone) const;
    CImageWidget* GetPivotHandle() const { return m_PivotHandle.get(); }
    graphics::CImage& GetCursorPicture(int index);
    int GetCursorIndex() const { return m_Cursor; }
    int GetHandleNumber() const { return m_Handle; }
    const graphics::Color& GetLineColor() const { return m_LineColor; }
    // The adapted entries as they are stored: contour points and position in (u, v) coordinates.
    const std::vector<misc::Location>& GetTransformingLocations() const { return m_Transforming; }

private:
    misc::FloatVector ToAbsolute(const misc::FloatVector& point) const;
    static void SetHandleCentre(CImageWidget* handle, const misc::FloatVector& point);
    static misc::FloatVector GetHandleCentre(const CImageWidget* handle);
    static bool IsUsable(const CImageWidget* handle);
    static bool HandleContains(const CImageWidget* handle, const misc::IntVector& pos);
    void UpdateHandles();
    void UpdateHandleVisibility();
    void BeginDrag(int x, int y, DragTypes type, int handle);
    void ReportChanged();
    void ResizeByHandle();
    void RotateByHandle();
    void UpdateCursorImage();
    misc::Location TransformedLocation(const misc::Location& entry) const;
    // The resize handle whose rectangle contains pos, last in hover order wins; -1 when none.
    int HoveredResizeHandle(const misc::IntVector& pos) const;

    int m_TransformFlags = FlagCanResize | FlagCanRotate | FlagCanDistort;
    misc::Location m_Location;
    misc::FloatVector m_Pivot;
    graphics::Color m_LineColor;
    CImageWidgetPtr m_ResizeHandles[8];
    CImageWidgetPtr m_RotationZones[4];
    CImageWidgetPtr m_PivotHandle;

    DragTypes m_DragType = NoDrag;
    int m_Handle = 0;
    misc::FloatVector m_DragStart;
    misc::FloatVector m_Mouse;
    int m_PressModifiers = 0;
    int m_Modifiers = 0;
    misc::Location m_StartLocation;
    misc::FloatVector m_StartPivot;

    graphics::CImage m_CursorPictures[4];
    int m_Cursor = CursorPictureNone;

    std::vector<misc::Location> m_Transforming;
    size_t m_ReadPosition = 0;
    float m_FittedAngle = 0;
};

typedef boost::intrusive_ptr<CTransformationWidget> CTransformationWidgetPtr;

} // namespace ko::gui
