/*
 * Drives a gizmo over a quadrilateral location (a position, four contour corners relative to it
 * and an angle about it) and an absolute pivot. UpdateHandles places eight resize handles on the
 * corners and edge midpoints, four rotation zones on the corners and the pivot handle. OnMouseDown
 * picks one of them and BeginDrag snapshots the location, the pivot and the pointer. Broadcast
 * mouse moves then resize, distort, rotate or move from that snapshot and report to the parent,
 * and the release reports "transform_ended". FitLocation stores attached locations in the gizmo's
 * (u, v) coordinates, and they are read back transformed, one at a time.
 */
#include "gui/widgets/TransformationWidget.h"

#include "core/math/FloatMatrix.h"
#include "core/math/Geometry.h"
#include "core/math/HeldNumbers.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/render/Renderer.h"
#include "gui/Cursor.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/widgets/ImageWidget.h"

#include <cmath>

namespace ko::gui
{

using misc::FloatMatrix;
using misc::FloatRect;
using misc::FloatVector;
using misc::IntVector;
using misc::Location;
using misc::MatrixRotation;

namespace
{
// The widget asks for mouse-move and mouse-up broadcasts. OnMouseMove and OnMouseUp act only on
// broadcast calls, so drags are driven by these broadcasts rather than by hits on the widget
// itself.
const int kGizmoMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;
// Either bit makes a handle unusable in IsUsable; UpdateHandleVisibility always sets both
// together.
const int kUnusable = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
// Hit and hover order of the resize handles: corners before edge midpoints.
const int kResizeOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};
// The arrow of the cursor pictures points a quarter turn's half away from the x axis.
const float kCursorTurn = 0.785375f;
// Shorter sides than this give no ratio to resize by.
const float kMinLength = 0.001f;

// Handle numbers wrap modulo 8 both ways: the neighbour below 0 is 7.
int Wrap(int handle)
{
    // C++ remainder keeps the dividend's sign, hence the extra +8: Wrap(-1) is ((-1) + 8) % 8 = 7,
    // and Wrap(9) is (1 + 8) % 8 = 1.
    return ((handle % 8) + 8) % 8;
}

float Length(const FloatVector& v)
{
    return misc::CalculateFloatVectorModule(v);
}

// Resize and pivot results are checked with this so that a NaN or infinite point is dropped
// instead of stored.
bool IsFinite(const FloatVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The foot of the perpendicular from p to the line through a and b.
FloatVector Proj(const FloatVector& p, const FloatVector& a, const FloatVector& b)
{
    return misc::GetOrthogonalPos(a, b, p);
}

// Corners at even numbers, edge midpoints at odd ones, relative and unturned like the contour.
void HandlePoints(const misc::Poly4& contour, FloatVector (&points)[8])
{
    // Each step writes a corner and the midpoint of the side to the next corner; k = 3 wraps to
    // corner 0, so handle 7 sits between corners 3 and 0.
    for (int k = 0; k < 4; ++k)
    {
        const FloatVector& c = contour.points[k];
        points[2 * k] = c;
        // Example: corners (0,0) and (10,0) give points[0] = (0,0) and points[1] = (5,0).
        points[2 * k + 1] = c + (contour.points[(k + 1) % 4] - c) / 2.0f;
    }
}

// The unit square's corners, in the contour's order; FitLocation maps them through GetAbsPos to
// get each attached location's absolute corners.
const FloatVector kUnitCorners[4] = {FloatVector(0, 0), FloatVector(1, 0), FloatVector(1, 1),
                                     FloatVector(0, 1)};
} // namespace

// The thirteen handle widgets are created empty here, and Load gives them images and sizes. DoDraw
// draws them and OnMouseDown hit-tests them explicitly.
CTransformationWidget::CTransformationWidget(const StringA88& id) : CWidget(id, LayerTop, kGizmoMask)
{
    // The handles start disabled as every image widget does; the visibility rules free them.
    for (auto& handle : m_ResizeHandles)
        handle = new CImageWidget(graphics::CImage(), StringA88(), LayerTop, 0);
    for (auto& zone : m_RotationZones) zone = new CImageWidget(graphics::CImage(), StringA88(), LayerTop, 0);
    m_PivotHandle = new CImageWidget(graphics::CImage(), StringA88(), LayerTop, 0);
}

CTransformationWidget::~CTransformationWidget() = default;

// An out-of-range number yields null instead of reading past the array.
CImageWidget* CTransformationWidget::GetResizeHandle(int handle) const
{
    return handle >= 0 && handle < 8 ? m_ResizeHandles[handle].get() : nullptr;
}

CImageWidget* CTransformationWidget::GetRotationZone(int zone) const
{
    return zone >= 0 && zone < 4 ? m_RotationZones[zone].get() : nullptr;
}

graphics::CImage& CTransformationWidget::GetCursorPicture(int index)
{
    // An out-of-range index falls back to picture 0, the none picture, which Load never gives a
    // texture.
    return m_CursorPictures[index >= 0 && index < 4 ? index : 0];
}

// ---- location and handles --------------------------------------------------------------------------

void CTransformationWidget::SetLocation(const Location& location)
{
    // The places a script gives, held within a screen position's reach as every other place is; the
    // pivot and the handles are worked out from them.
    m_Location = location;
    m_Location.pos = core::HeldReach(location.pos);
    for (FloatVector& point : m_Location.contour.points) point = core::HeldReach(point);
    // The pivot is left where it was; only the handle positions follow the new location.
    UpdateHandles();
}

void CTransformationWidget::SetPivot(const FloatVector& point)
{
    // The pivot is kept in absolute coordinates: UpdateHandles centres the pivot handle on it
    // directly, without ToAbsolute.
    m_Pivot = core::HeldReach(point);
    UpdateHandles();
}

void CTransformationWidget::PivotToCenter()
{
    // A held location's centre may still lie past the reach (a far contour, a turn).
    m_Pivot = core::HeldReach(m_Location.GetAbsPos(FloatVector(0.5f, 0.5f)));
    UpdateHandles();
}

void CTransformationWidget::SetTransformFlags(int flags)
{
    m_TransformFlags = flags;
    // Flags only change which handles can be used; the location stays as it is.
    UpdateHandleVisibility();
}

FloatVector CTransformationWidget::ToAbsolute(const FloatVector& point) const
{
    // The point is made absolute by adding pos and is then turned by the angle about pos. With
    // angle 0, pos (100,50) and point (10,0) give (110,50).
    return (m_Location.pos + point) * MatrixRotation(m_Location.angle, m_Location.pos.x, m_Location.pos.y);
}

void CTransformationWidget::SetHandleCentre(CImageWidget* handle, const FloatVector& point)
{
    if (!handle) return;
    // The offset is the handle's top-left corner, so half the size is taken off: size (8,8)
    // centred on (20,20) gives offset (16,16). A handle of no size sits exactly on the point.
    const FloatVector offset = point - handle->GetSize() / 2.0f;
    handle->SetOffset(offset.x, offset.y);
}

FloatVector CTransformationWidget::GetHandleCentre(const CImageWidget* handle)
{
    return handle ? handle->GetOffset() + handle->GetSize() / 2.0f : FloatVector(0, 0);
}

bool CTransformationWidget::IsUsable(const CImageWidget* handle)
{
    // Null counts as unusable, as do hidden or disabled handles.
    return handle && !(handle->GetFlags() & kUnusable);
}

bool CTransformationWidget::HandleContains(const CImageWidget* handle, const IntVector& pos)
{
    const misc::Poly4 poly = handle->GetPoly();
    // The hit area is the axis-aligned rectangle spanned by the handle polygon's points 0 and 2,
    // tested with the pointer's integer position converted to float.
    return FloatRect(poly.points[0], poly.points[2]).IsContains(float(pos.x), float(pos.y));
}

void CTransformationWidget::UpdateHandles()
{
    FloatVector points[8];
    HandlePoints(m_Location.contour, points);
    // Even handles land on corners and odd ones on edge midpoints, all turned into screen space.
    for (int h = 0; h < 8; ++h) SetHandleCentre(m_ResizeHandles[h].get(), ToAbsolute(points[h]));
    // Rotation zones share their centres with the corner resize handles. Because OnMouseDown tests
    // resize handles first, a corner's handle takes hits inside itself, and the larger zone (twice
    // its size, from Load) catches the ring around it.
    for (int k = 0; k < 4; ++k) SetHandleCentre(m_RotationZones[k].get(), ToAbsolute(points[2 * k]));
    SetHandleCentre(m_PivotHandle.get(), m_Pivot);
}

void CTransformationWidget::UpdateHandleVisibility()
{
    const bool resize = m_TransformFlags & FlagCanResize;
    // With resize allowed every handle is first enabled. The odd (edge) handles are then disabled
    // again under MaintainRatio, so only corner drags remain, and those keep the ratio in
    // ResizeByHandle.
    for (auto& handle : m_ResizeHandles) handle->SetFlags(resize ? 0 : kUnusable);
    if (resize)
        for (int h = 1; h < 8; h += 2)
            m_ResizeHandles[h]->SetFlags(m_TransformFlags & FlagMaintainRatio ? kUnusable : 0);
    // The rotation zones and the pivot share the CanRotate flag. Distortion has no handle of its
    // own; it changes what a Control-resize does.
    const int rotate = m_TransformFlags & FlagCanRotate ? 0 : kUnusable;
    for (auto& zone : m_RotationZones) zone->SetFlags(rotate);
    m_PivotHandle->SetFlags(rotate);
}

// ---- drags -----------------------------------------------------------------------------------------

void CTransformationWidget::BeginDrag(int x, int y, DragTypes type, int handle)
{
    // Resizes and whole-shape moves are computed from these snapshots plus the pointer's travel
    // since m_DragStart, so every move recomputes from the start state instead of adding up steps.
    m_DragType = type;
    m_Handle = handle;
    m_DragStart = FloatVector(float(x), float(y));
    m_StartLocation = m_Location;
    m_StartPivot = m_Pivot;
}

void CTransformationWidget::ReportChanged()
{
    // Without a parent the change goes unreported; the location is already updated either way.
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("changed", this);
}

void CTransformationWidget::BeginMoving(const FloatVector& position)
{
    // BeginDrag takes integers, so the position is truncated and any fraction of it is lost.
    // Broadcast moves then shift the whole shape by the pointer's travel from here (the DragAll
    // case).
    BeginDrag(misc::detail::TruncToInt(position.x), misc::detail::TruncToInt(position.y), DragAll, 0);
}

void CTransformationWidget::Move(const FloatVector& delta)
{
    // Each move adds to what was held: the sum is held again.
    m_Location.pos = core::HeldReach(m_Location.pos + delta);
    // Position and pivot move together, whatever drag is running.
    m_Pivot = core::HeldReach(m_Pivot + delta);
    UpdateHandles();
    ReportChanged();
}

void CTransformationWidget::ResizeByHandle()
{
    // OnMouseDown only stores 0..7, but the number is wrapped anyway so that neighbour arithmetic
    // like h - 1 stays valid.
    const int h = Wrap(m_Handle);
    const bool shift = m_Modifiers & ShiftPressed;
    const bool control = m_Modifiers & ControlPressed;
    const bool alt = m_Modifiers & AltPressed;
    const bool ratio = m_TransformFlags & FlagMaintainRatio;
    const bool distort = m_TransformFlags & FlagCanDistort;

    // The mouse's way in the contour's own axes.
    const FloatMatrix unturn = MatrixRotation(-m_Location.angle, m_Location.pos.x, m_Location.pos.y);
    // Both pointer positions are turned back by the same rotation about pos, so their difference
    // is the travel expressed in the contour's unturned axes; at angle 0 it is simply m_Mouse -
    // m_DragStart.
    const FloatVector d = m_Mouse * unturn - m_DragStart * unturn;

    // S holds the start shape's handle points and N the new ones, both relative to pos and
    // unturned. N starts as a copy, so points that no branch writes stay put.
    FloatVector S[8], N[8];
    HandlePoints(m_StartLocation.contour, S);
    for (int i = 0; i < 8; ++i) N[i] = S[i];
    auto s = [&S](int i) -> const FloatVector& { return S[Wrap(i)]; };
    // Both accessors wrap their index, so expressions like h + 4 or a - 1 name the opposite or
    // neighbouring point.
    auto n = [&N](int i) -> FloatVector& { return N[Wrap(i)]; };
    // A side of no length (a contour without area, as the default location's) gives nothing to scale
    // by: the step is dropped rather than stored as NaN.
    bool degenerate = false;
    auto scale = [&degenerate](float length, const FloatVector& side)
    {
        const float l = Length(side);
        // The negated comparison also catches a NaN length. The step is then marked degenerate and
        // returns 0, so the caller's arithmetic stays finite until the step is dropped at the end.
        if (!(l >= kMinLength))
        {
            degenerate = true;
            return 0.0f;
        }
        return length / l;
    };

    // By default the grabbed handle follows the pointer freely; the branches below constrain it.
    n(h) = s(h) + d;
    if (h % 2 == 1)
    {
        // With Control and distortion allowed, an edge handle moves freely. With Shift as well, it
        // is projected onto the line through its neighbours, which at this point are still the
        // start corners, so it slides along its own edge.
        if (control && distort)
        {
            if (shift) n(h) = Proj(s(h) + d, n(h - 1), n(h + 1));
        }
        else
            n(h) = Proj(s(h) + d, s(h + 4), s(h));
        // The edge's two corners move by the same offset as its midpoint, so the edge keeps its
        // shape; in the example corners 0 and 2 become (0,-2) and (10,-2).
        n(h - 1) = n(h) - (s(h) - s(h - 1));
        n(h + 1) = n(h) + (s(h + 1) - s(h));
        if (alt)
        {
            const int a = h + 4;
            // With Alt the opposite edge moves by the mirrored offset, scaling about the centre.
            // In the example, midpoint 5 goes from (5,4) to (5,6) and corners 4 and 6 become
            // (10,6) and (0,6).
            n(a) = s(a) - (n(h) - s(h));
            n(a - 1) = n(a) - (s(a) - s(a - 1));
            n(a + 1) = n(a) + (s(a + 1) - s(a));
        }
    }
    else
    {
        // For a corner handle, o is the opposite corner.
        const int o = h + 4;
        // In the distort case the neighbouring corners are not rescaled below, so only the grabbed
        // corner moves.
        const bool distortCase = control && distort && !ratio;
        if (shift || ratio)
        {
            // Shift, or a kept ratio, projects the corner onto the diagonal through the opposite
            // corner, so the shape's proportions survive.
            n(h) = Proj(s(h) + d, s(o), s(h));
            if (control && !ratio)
            {
                // Shift with Control, without a kept ratio, slides the corner along whichever of
                // its two edges lies nearer the pointer. u and v are the pointer's feet on the two
                // edge lines, and b is -1 for the edge towards h - 2 and 1 for the one towards h +
                // 2.
                const FloatVector F = s(h) + d;
                const FloatVector u = Proj(F, s(h - 2), s(h));
                const FloatVector v = Proj(F, s(h + 2), s(h));
                const int b = Length(F - v) > Length(F - u) ? -1 : 1;
                n(h) = b < 0 ? u : v;
                // With Alt, the far corner of that edge mirrors the moved corner through the
                // edge's start midpoint s(h + b), so the edge grows or shrinks equally at both
                // ends.
                if (alt) n(h + 2 * b) = s(h + b) * 2.0f - n(h);
            }
        }
        if (!distortCase)
            for (int a : {h - 2, h + 2})
            {
                // Each neighbour a is rescaled about the axis from the opposite corner. t and v
                // are the feet of the old and new grabbed corners on that axis. For a rectangle
                // (0,0)-(10,4) with corner (10,4) dragged to (15,6), neighbour (10,0) goes to
                // (15,0) and (0,4) goes to (0,6).
                const FloatVector t = Proj(s(h), s(o), s(a));
                const FloatVector v = Proj(n(h), s(o), s(a));
                n(a) = v + (s(a) - t) * scale(Length(n(h) - v), s(h) - t);
            }
        if (alt)
        {
            if (!distortCase)
            {
                // With Alt, the opposite corner takes the mirrored offset, and each neighbour is
                // rescaled again about the new grabbed corner so that both ends of its sides
                // follow.
                n(o) = s(o) - (n(h) - s(h));
                for (int a : {h - 2, h + 2})
                {
                    const FloatVector w = Proj(s(o), n(h), n(a));
                    const FloatVector A = Proj(n(o), n(h), n(a));
                    n(a) = A + (n(a) - w) * scale(Length(n(o) - A), s(o) - w);
                }
            }
            else if (!shift)
                n(o) = s(o) - (n(h) - s(h));
        }
    }
    // A dropped step leaves the shape as the last accepted move left it; the pointer's next move
    // is again measured from the drag start.
    if (degenerate) return;
    for (const FloatVector& p : N)
        if (!IsFinite(p)) return;

    // A corner that crossed the far diagonal folds the shape over itself.
    for (int c = 0; c < 8; c += 2)
    {
        FloatVector X(0, 0);
        misc::GetLinesIntersect(n(c), n(c + 4), n(c + 2), n(c - 2), X);
        // X is where the diagonal through c crosses the other diagonal. If c now lies closer to
        // its opposite corner than X does, it has passed X, and the step is refused.
        if (Length(n(c) - n(c + 4)) < Length(n(c + 4) - X)) return;
    }

    // The copy keeps pos and angle; only the four corners, the even points of N, are replaced.
    Location resized = m_Location;
    for (int k = 0; k < 4; ++k) resized.contour.points[k] = N[2 * k];
    // The pivot keeps its place in the shape.
    const FloatVector pivot = resized.GetAbsPos(m_StartLocation.GetPolyPos(m_StartPivot));
    // The pivot's (u, v) place in the start shape is carried into the new shape. If that mapping
    // gives a non-finite point, the whole step is dropped.
    if (!IsFinite(pivot)) return;
    m_Location = resized;
    m_Pivot = core::HeldReach(pivot);
    UpdateHandles();
    ReportChanged();
}

void CTransformationWidget::RotateByHandle()
{
    // S is the previous move's pointer, not the press point, because the drag is restarted after
    // every turn.
    const FloatVector P = m_Pivot, C = m_Mouse, S = m_DragStart;
    const FloatVector a = C - P;
    // a points from the pivot to the pointer, and b to the pointer pushed one more step along its
    // last motion. Once b is scaled to a's length, the angle between them is about the step's turn
    // about the pivot.
    FloatVector b = C + (C - S) - P;
    const float la = Length(a), lb = Length(b);
    // A pointer on the pivot gives no direction. The move is ignored, and the drag is not
    // restarted, so the next move is measured from the same point.
    if (la < 0.001f || lb < 0.001f) return;
    b = b * (la / lb);
    const float lba = Length(b - a);
    float theta =
        std::acos(misc::ClampFloat((la * la + la * la - lba * lba) / (2.0f * la * la), -1.0f, 1.0f));
    const FloatVector target = P + b;
    // acos gives no sign, so the pointer is turned both ways about the pivot and the sign whose
    // result lands nearer P + b is kept.
    if (Length(C * MatrixRotation(theta, P.x, P.y) - target) >
        Length(C * MatrixRotation(-theta, P.x, P.y) - target))
        theta = -theta;
    m_Location.angle = m_StartLocation.angle + theta;
    // The position is turned about the pivot, so the shape turns about the pivot and not about its
    // own pos; the pivot itself stays.
    m_Location.pos = core::HeldReach(m_StartLocation.pos * MatrixRotation(theta, P.x, P.y));
    // Every move turns by the step since the one before.
    BeginDrag(misc::detail::TruncToInt(m_Mouse.x), misc::detail::TruncToInt(m_Mouse.y), DragRotatePoint,
              m_Handle);
    UpdateHandles();
    ReportChanged();
}

// ---- input -----------------------------------------------------------------------------------------

bool CTransformationWidget::OnMouseDown(const IntVector& pos, MouseButtons, int modifiers, bool)
{
    DragTypes type = NoDrag;
    int number = 0;
    // Priority: resize handles in kResizeOrder (corners first), then rotation zones, then the
    // pivot; the first hit wins. Any mouse button starts a drag.
    for (int h : kResizeOrder)
        if (IsUsable(m_ResizeHandles[h].get()) && HandleContains(m_ResizeHandles[h].get(), pos))
        {
            type = DragResizePoint;
            number = h;
            break;
        }
    // The type check in the condition stops the scan at the first zone hit.
    for (int k = 0; type == NoDrag && k < 4; ++k)
        if (IsUsable(m_RotationZones[k].get()) && HandleContains(m_RotationZones[k].get(), pos))
        {
            type = DragRotatePoint;
            number = k;
        }
    if (type == NoDrag)
    {
        // Nothing usable under the pointer: the press is not taken, so it can reach other widgets.
        if (!IsUsable(m_PivotHandle.get()) || !HandleContains(m_PivotHandle.get(), pos)) return false;
        type = DragPivotPoint;
    }
    BeginDrag(pos.x, pos.y, type, number);
    // The keys held at the press are kept, so that OnMouseMove can tell when they change mid-drag.
    m_PressModifiers = modifiers;
    return true;
}

int CTransformationWidget::HoveredResizeHandle(const IntVector& pos) const
{
    int found = -1;
    for (int h : kResizeOrder)
        if (IsUsable(m_ResizeHandles[h].get()) && HandleContains(m_ResizeHandles[h].get(), pos)) found = h;
    return found;
}

bool CTransformationWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    // Only broadcast moves are handled; direct ones are answered false.
    if (!broadcast) return false;
    // The reports reach scripts, which may take the gizmo out of the tree.
    CSelfHold hold(this);
    m_Mouse = FloatVector(float(pos.x), float(pos.y));
    // Resizes are recomputed from the snapshot plus the total travel. Without a restart, a key
    // change would reshape the whole drag under the new mode and make the shape jump.
    if (m_DragType != NoDrag && modifiers != m_PressModifiers)
    {
        // The drag goes on from the current shape under the new keys.
        BeginDrag(pos.x, pos.y, m_DragType, m_Handle);
        m_PressModifiers = modifiers;
    }
    // ResizeByHandle reads these keys to choose its mode.
    m_Modifiers = modifiers;

    // Taken before the switch, so that a script ending the drag inside a report does not change
    // this call's answer.
    const bool dragging = m_DragType != NoDrag;
    switch (m_DragType)
    {
    case DragResizePoint:
        ResizeByHandle();
        // The distort picture follows the Control key alone, whether or not FlagCanDistort is set.
        m_Cursor = modifiers & ControlPressed ? CursorPictureDistort : CursorPictureResize;
        break;
    case DragRotatePoint:
        RotateByHandle();
        m_Cursor = CursorPictureRotate;
        break;
    case DragPivotPoint:
        // A drag a script began far away (BeginMoving) moves by as far: held as a script's place is.
        m_Pivot = core::HeldReach(m_StartPivot + (m_Mouse - m_DragStart));
        SetHandleCentre(m_PivotHandle.get(), m_Pivot);
        // A pivot drag reports "pivot_moved" instead of "changed", because the location is
        // untouched.
        if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("pivot_moved", this);
        m_Cursor = CursorPictureNone;
        break;
    case DragAll:
        // The whole shape moves by the total travel since the drag began, applied to the start
        // position and pivot.
        m_Location.pos = core::HeldReach(m_StartLocation.pos + (m_Mouse - m_DragStart));
        m_Pivot = core::HeldReach(m_StartPivot + (m_Mouse - m_DragStart));
        UpdateHandles();
        ReportChanged();
        m_Cursor = CursorPictureNone;
        break;
    case NoDrag:
        m_Cursor = CursorPictureNone;
        break;
    }

    bool hovered = false;
    // Hover feedback is only given while idle. A resize handle takes precedence over a rotation
    // zone; among zones the last hit wins. m_Handle is set so that UpdateCursorImage can aim the
    // picture.
    if (!dragging)
    {
        const int h = HoveredResizeHandle(pos);
        if (h >= 0)
        {
            m_Cursor = modifiers & ControlPressed ? CursorPictureDistort : CursorPictureResize;
            m_Handle = h;
            hovered = true;
        }
        else
            for (int k = 0; k < 4; ++k)
                if (IsUsable(m_RotationZones[k].get()) && HandleContains(m_RotationZones[k].get(), pos))
                {
                    m_Cursor = CursorPictureRotate;
                    m_Handle = k;
                    hovered = true;
                }
    }
    UpdateCursorImage();
    // The move is taken while dragging or hovering a handle, so other widgets do not also react to
    // it.
    return dragging || hovered;
}

bool CTransformationWidget::OnMouseUp(const IntVector&, MouseButtons, int, bool broadcast)
{
    // A release that ends no drag, or that is not a broadcast, is left to others.
    if (!broadcast || m_DragType == NoDrag) return false;
    CSelfHold hold(this);
    const DragTypes ended = m_DragType;
    // Ended before the report, so a script answering it sees no drag and may start another.
    m_DragType = NoDrag;
    // A pivot drag ends without a report; whole-shape drags started by BeginMoving do get
    // "transform_ended" here.
    if (ended != DragPivotPoint)
        if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("transform_ended", this);
    return true;
}

// ---- cursor ----------------------------------------------------------------------------------------

void CTransformationWidget::UpdateCursorImage()
{
    // With no picture to show, the system cursor is left as it is.
    if (m_Cursor == CursorPictureNone) return;
    CCursor& cursor = CCursor::Instance();
    // The system cursor is hidden while the gizmo draws its own picture.
    if (cursor.GetCursor() != CCursor::CursorNone) cursor.SetCursor(CCursor::CursorNone);
    float r = 0;
    if (m_Cursor == CursorPictureResize || m_Cursor == CursorPictureRotate)
    {
        // A resize picture aims away from the opposite handle (the halving does not change the
        // direction), and a rotate picture aims away from the pivot.
        const FloatVector s =
            m_Cursor == CursorPictureResize
                ? (m_Mouse - GetHandleCentre(m_ResizeHandles[Wrap(m_Handle + 4)].get())) / 2.0f
                : m_Mouse - GetHandleCentre(m_PivotHandle.get());
        // On the opposite handle or the pivot itself there is no direction: the picture stays unturned.
        const float length = Length(s);
        if (length > 0 && std::isfinite(length))
        {
            // acos gives the angle from the x axis in 0..pi, and a negative y mirrors it. For
            // example s = (0,5) gives pi/2, before the fixed turn is added.
            r = std::acos(misc::ClampFloat(s.x / length, -1.0f, 1.0f));
            if (s.y < 0) r = -r;
            r += kCursorTurn;
        }
    }
    graphics::CImage& picture = m_CursorPictures[m_Cursor];
    const FloatRect& rect = picture.GetRect();
    // Points are multiplied from the left, as in ToAbsolute, so the picture is first centred on
    // the pointer and then turned about it.
    picture.SetTransformationMatrix(
        misc::MatrixTranslation(m_Mouse.x - rect.width / 2, m_Mouse.y - rect.height / 2) *
        MatrixRotation(r, m_Mouse.x, m_Mouse.y));
}

// ---- loading and drawing ---------------------------------------------------------------------------

void CTransformationWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    CWidget::Load(element, templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "transformation_template");
    const core::CSettingsGroup& t = *held;
    // A key that is present names a texture; a name that finds none is warned about and leaves the
    // picture without texture (a handle of no size, never hit).
    auto read = [&t](const char* key, StringA88& name)
    {
        if (!t.IsValue(StringA88(key))) return false;
        t.ReadFixedString(StringA88(key), name);
        return true;
    };
    auto check = [&t](const char* key, const StringA88& name, const graphics::CImage& image)
    {
        // A missing texture is only warned about; the image stays set with no texture.
        if (!name.empty() && !image.GetTexture()) WarnOnce(t, key, name.c_str(), "names no texture");
    };
    StringA88 name;
    if (read("resize_point_image", name))
        for (auto& handle : m_ResizeHandles)
        {
            handle->SetImage(name);
            // Each handle is sized to its image's rectangle, which also decides its hit area in
            // HandleContains.
            handle->SetSize(handle->GetImage().GetRect().width, handle->GetImage().GetRect().height);
            check("resize_point_image", name, handle->GetImage());
        }
    if (read("pivot_point_image", name))
    {
        m_PivotHandle->SetImage(name);
        m_PivotHandle->SetSize(m_PivotHandle->GetImage().GetRect().width,
                               m_PivotHandle->GetImage().GetRect().height);
        check("pivot_point_image", name, m_PivotHandle->GetImage());
    }
    // Index 0, the none picture, has no key and never gets a texture.
    static const char* const kCursorKeys[4] = {nullptr, "resize_cursor_image", "rotate_cursor_image",
                                               "distort_cursor_image"};
    for (int i = 1; i < 4; ++i)
        if (read(kCursorKeys[i], name))
        {
            m_CursorPictures[i].SetTexture(name, true);
            check(kCursorKeys[i], name, m_CursorPictures[i]);
        }
    // Without the key, the line colour stays as it was.
    if (t.IsValue(StringA88("color_lines"))) m_LineColor = t.GetColor(StringA88("color_lines"));
    for (int k = 0; k < 4; ++k)
    {
        const FloatVector& size = m_ResizeHandles[2 * k]->GetSize();
        // Rotation zones are twice a corner handle's size: an 8 by 8 handle gives a 16 by 16 zone,
        // reaching 4 pixels past the handle on each side.
        m_RotationZones[k]->SetSize(2 * size.x, 2 * size.y);
    }
    // Sizes changed above, so the handles are recentred, and visibility is applied again from the
    // current flags.
    UpdateHandles();
    UpdateHandleVisibility();
}

void CTransformationWidget::DoDraw(graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    // The outline joins the corner handles' centres, so it is drawn even while resizing is off and
    // those handles are hidden.
    for (int k = 0; k < 8; k += 2)
        renderer->RenderLine(GetHandleCentre(m_ResizeHandles[k].get()),
                             GetHandleCentre(m_ResizeHandles[Wrap(k + 2)].get()), m_LineColor);
    auto draw = [renderer](CImageWidget* handle)
    {
        if (IsUsable(handle)) handle->Draw(renderer);
    };
    // Later draws lie on top: zones, then the pivot, then corner handles, then edge handles;
    // unusable ones are skipped.
    for (int k = 3; k >= 0; --k) draw(m_RotationZones[k].get());
    draw(m_PivotHandle.get());
    for (int h = 6; h >= 0; h -= 2) draw(m_ResizeHandles[h].get());
    for (int h = 7; h >= 1; h -= 2) draw(m_ResizeHandles[h].get());
    // The cursor picture goes last, above everything else.
    m_CursorPictures[m_Cursor].Draw(*renderer);
}

// ---- transforming locations ------------------------------------------------------------------------

void CTransformationWidget::ResetTransformingLocations()
{
    m_Transforming.clear();
    // A new list starts the reading at its beginning.
    m_ReadPosition = 0;
}

void CTransformationWidget::AddTransformingLocation(const Location& location)
{
    // Entries are stored as given, in absolute form. FitLocation, through
    // AdaptTransformingLocations, turns them into the (u, v) form that TransformedLocation
    // expects.
    m_Transforming.push_back(location);
}

void CTransformationWidget::AdaptTransformingLocations()
{
    // A single entry's position becomes the centre (0.5, 0.5) instead of being mapped.
    const bool single = m_Transforming.size() == 1;
    for (Location& entry : m_Transforming)
    {
        const FloatMatrix turn = MatrixRotation(entry.angle, entry.pos.x, entry.pos.y);
        for (FloatVector& point : entry.contour.points)
            point = m_Location.GetPolyPos((entry.pos + point) * turn);
        entry.pos = single ? FloatVector(0.5f, 0.5f) : m_Location.GetPolyPos(entry.pos);
    }
}

void CTransformationWidget::FitLocation(bool force)
{
    // With nothing attached, the gizmo keeps its location.
    if (m_Transforming.empty()) return;
    if (force || m_Transforming.size() != 1)
    {
        // Several entries, or a forced fit, get an axis-aligned bounding box of every entry's
        // corners. Boxes (0,0)-(10,10) and (20,5)-(30,15) give pos (15,7.5) and a contour from
        // (-15,-7.5) to (15,7.5).
        FloatVector lo = m_Transforming.front().GetAbsPos(kUnitCorners[0]), hi = lo;
        for (const Location& entry : m_Transforming)
            for (const FloatVector& uv : kUnitCorners)
            {
                const FloatVector p = entry.GetAbsPos(uv);
                lo = FloatVector(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y));
                hi = FloatVector(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y));
            }
        Location bounds;
        bounds.pos = (lo + hi) / 2.0f;
        bounds.contour = misc::Poly4FromRect(FloatRect(lo, hi)) - bounds.pos;
        SetLocation(bounds);
    }
    else
        SetLocation(m_Transforming.front());
    AdaptTransformingLocations();
    PivotToCenter();
    // The angle at fit time is remembered, so that reading back adds only the turn made since.
    m_FittedAngle = m_Location.angle;
}

Location CTransformationWidget::TransformedLocation(const Location& entry) const
{
    Location out = entry;
    // An entry's angle grows by the gizmo's turn since FitLocation.
    out.angle = entry.angle + (m_Location.angle - m_FittedAngle);
    out.pos = m_Location.GetAbsPos(entry.pos);
    const FloatMatrix unturn = MatrixRotation(-out.angle, out.pos.x, out.pos.y);
    // Each (u, v) contour point is made absolute, turned back by the entry's new angle about its
    // new pos and made relative to that pos again.
    for (FloatVector& point : out.contour.points) point = m_Location.GetAbsPos(point) * unturn - out.pos;
    return out;
}

bool CTransformationWidget::GetFirstTransformingLocation(Location& out)
{
    // Reading always restarts at the first entry; an empty list answers false.
    m_ReadPosition = 0;
    if (m_ReadPosition >= m_Transforming.size()) return false;
    out = TransformedLocation(m_Transforming[m_ReadPosition]);
    return true;
}

bool CTransformationWidget::GetNextTransformingLocation(Location& out)
{
    // The index stops at the size, so calls past the end keep answering false without running
    // further.
    if (m_ReadPosition < m_Transforming.size()) ++m_ReadPosition;
    if (m_ReadPosition >= m_Transforming.size()) return false;
    out = TransformedLocation(m_Transforming[m_ReadPosition]);
    return true;
}

} // namespace ko::gui
