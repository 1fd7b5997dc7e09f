// The transformation gizmo through real window messages: drags of corners, edge midpoints, rotation
// zones and the pivot under each modifier key, the flags that hide handles, the cursor pictures, the
// locations that follow the gizmo, degenerate shapes, broken templates, and exact pixels of its drawing.
#include "support/GuiHarness.h"

#include "core/math/FloatMatrix.h"
#include "core/math/Geometry.h"
#include "gui/BaseWindow.h"
#include "gui/Cursor.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/TransformationWidget.h"

#include <cmath>
#include <functional>

namespace ko::test
{
namespace
{
using gui::CTransformationWidget;
using gui::CTransformationWidgetPtr;
using misc::FloatVector;
using misc::IntRect;
using misc::IntVector;
using misc::Location;
typedef std::vector<std::string> Events;

const float kPi = 3.14159265f;
// Each texture is filled with one of these colours, so a pixel's value shows which picture covers
// it. The outline checks expect the lines drawn from color_lines in kTemplates to come out as
// kLines.
const uint32_t kHandle = 0xFF00FF00u, kPivot = 0xFF0000FFu, kResizeCursor = 0xFFFF0000u,
               kRotateCursor = 0xFFFFFF00u, kDistortCursor = 0xFFFF00FFu, kLines = 0xFF00FFFFu;

// A bit set of held modifier keys that Keys() turns into key states, so any mix such as Shift |
// Control fits in one int.
enum Keys
{
    None = 0,
    Shift = 1,
    Control = 2,
    Alt = 4,
};

// The contour is relative to pos and runs from (-w/2, -h/2) to (w/2, h/2), and angle turns it. For
// example, Rect(300, 200, 100, 50) puts the corners at 250..350 by 175..225 on screen.
Location Rect(float x, float y, float w, float h, float angle = 0)
{
    Location l;
    l.pos = FloatVector(x, y);
    l.contour = misc::Poly4FromRect(misc::FloatRect(-w / 2, -h / 2, w, h));
    l.angle = angle;
    return l;
}

misc::Poly4 Quad(FloatVector a, FloatVector b, FloatVector c, FloatVector d)
{
    return misc::Poly4FromPoints(a, b, c, d);
}

bool Finite(const FloatVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// A location counts as finite only when its position, its angle and all four contour points are
// finite. The degenerate-shape and broken-template cases rely on this.
bool Finite(const Location& l)
{
    bool ok = Finite(l.pos) && std::isfinite(l.angle);
    for (const FloatVector& p : l.contour.points) ok = ok && Finite(p);
    return ok;
}

bool Finite(const misc::FloatMatrix& m)
{
    for (auto& row : m.m)
        for (float e : row)
            if (!std::isfinite(e)) return false;
    return true;
}

::testing::AssertionResult Near(const FloatVector& a, const FloatVector& b, float tolerance)
{
    // Each axis is compared on its own, so the tolerance is a square rather than a circle around
    // b.
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

::testing::AssertionResult Near(const Location& a, const Location& b, float tolerance)
{
    // The message is built only on failure and prints both locations in full, so a mismatch in any
    // one of the four points can be seen.
    auto fail = [&]() -> ::testing::AssertionResult
    {
        ::testing::AssertionResult r = ::testing::AssertionFailure();
        r << "pos (" << a.pos.x << ", " << a.pos.y << ") angle " << a.angle << " contour";
        for (const FloatVector& p : a.contour.points) r << " (" << p.x << ", " << p.y << ")";
        r << " vs pos (" << b.pos.x << ", " << b.pos.y << ") angle " << b.angle << " contour";
        for (const FloatVector& p : b.contour.points) r << " (" << p.x << ", " << p.y << ")";
        return r;
    };
    // Points are compared index by index. The same corners shifted by one index would fail, so the
    // contour's order is part of what is checked.
    if (!Near(a.pos, b.pos, tolerance) || std::fabs(a.angle - b.angle) > tolerance) return fail();
    for (int k = 0; k < 4; ++k)
        if (!Near(a.contour.points[k], b.contour.points[k], tolerance)) return fail();
    return ::testing::AssertionSuccess();
}

// All five image names refer to textures that SetUp registers. The template case copies this
// string and replaces one value at a time to break it.
const char* const kTemplates =
    "<GUITemplates>"
    "<transformation_template id='gizmo' resize_point_image='handle' pivot_point_image='pivot'"
    " resize_cursor_image='cur_resize' rotate_cursor_image='cur_rotate' distort_cursor_image='cur_distort'"
    " color_lines='#255 0 255 255'/>"
    "</GUITemplates>";

// The fixture gizmo is a 100 x 50 rectangle centred at (300, 200), with its pivot at that centre.
// The resize, rotation and drawing cases work from these numbers.
class Gizmo : public LoggedWindowTest<>
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        // Returns early when the base setup failed, so nothing below runs on a harness that is not
        // ready.
        if (HasFatalFailure()) return;
        // The textures are registered before Make, because Load resolves the template's image
        // names. The template case shows that an unknown name is logged and leaves the handles
        // that use it without a size.
        Texture("handle", 8, 8, kHandle);
        Texture("pivot", 8, 8, kPivot);
        Texture("cur_resize", 16, 16, kResizeCursor);
        Texture("cur_rotate", 16, 16, kRotateCursor);
        Texture("cur_distort", 16, 16, kDistortCursor);
        OpenWindow();
        gizmo = Make("<transformation_widget id='gizmo' transformation_template='gizmo'/>");
        gizmo->SetLocation(Rect(300, 200, 100, 50));
        gizmo->PivotToCenter();
    }
    void TearDown() override
    {
        // The gizmo is released before the base tear-down runs, while the harness it was added to
        // is still in place.
        gizmo.reset();
        LoggedWindowTest::TearDown();
    }

    // Each widget is loaded from its element and templates and added to the log, whose actions the
    // cases compare. The 1024 x 768 size holds every point the cases press.
    CTransformationWidgetPtr Make(const std::string& element, const std::string& templates = kTemplates)
    {
        CTransformationWidgetPtr g(new CTransformationWidget());
        g->Load(Xml(element), Xml(templates));
        g->SetSize(1024, 768);
        log->AddWidget(g);
        return g;
    }

    // Holds the keys for the messages posted until the next frame has run them.
    void Keys(int keys)
    {
        SetKeyDown(platform::VK_SHIFT, keys & Shift);
        SetKeyDown(platform::VK_CONTROL, keys & Control);
        SetKeyDown(platform::VK_MENU, keys & Alt);
    }
    // A handle's screen centre is the gizmo offset plus the handle offset plus half the handle
    // size, rounded to whole pixels. For handle 2 of the fixture this gives (350, 175).
    IntVector Centre(const gui::CImageWidget* handle) const
    {
        const FloatVector c = gizmo->GetOffset() + handle->GetOffset() + handle->GetSize() / 2.0f;
        return IntVector(int(std::lround(c.x)), int(std::lround(c.y)));
    }
    IntVector Handle(int h) const { return Centre(gizmo->GetResizeHandle(h)); }
    // Press, one move by delta, release, all under keys.
    void Drag(IntVector from, IntVector delta, int keys)
    {
        // Keys are set before the press and cleared only after Frame, because the posted messages
        // are handled at the frame and read the key states then.
        Keys(keys);
        Press(from.x, from.y);
        // MK_LBUTTON marks the move as made with the button held, so it counts as a drag step
        // rather than a hover.
        Move(from.x + delta.x, from.y + delta.y, platform::MK_LBUTTON);
        Release(from.x + delta.x, from.y + delta.y);
        Frame();
        Keys(None);
    }

    CTransformationWidgetPtr gizmo;
};

// ---- construction and registration ------------------------------------------------------------------

TEST_F(Gizmo, FactoryBuildsTheDefaultGizmo)
{
    // The gizmo is made by its registered name and is never loaded, so these are the defaults
    // before any template.
    gui::CWidgetPtr w = gui::WidgetFactory::Instance().Create(StringA88("transformation_widget"));
    auto* g = dynamic_cast<CTransformationWidget*>(w.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetTransformFlags(), 7);
    EXPECT_EQ(g->GetBroadcastMask(), 72);
    EXPECT_EQ(g->GetDragType(), CTransformationWidget::NoDrag);
    EXPECT_EQ(g->GetCursorIndex(), 0);
    EXPECT_TRUE(Near(g->GetLocation(), Location(), 0));
    EXPECT_EQ(g->GetPivot(), FloatVector(0, 0));
    EXPECT_EQ(g->GetLineColor().alpha, 255);
    EXPECT_EQ(g->GetLineColor().red, 255);
    // Handles are the gizmo's own, not children, and stay unusable until flags are applied.
    EXPECT_TRUE(g->GetWidgets().empty());
    // All eight resize handles and the pivot start disabled. Index 8 and index -1 are out of range
    // and return null.
    for (int h = 0; h < 8; ++h) EXPECT_EQ(g->GetResizeHandle(h)->GetFlags(), gui::CBaseWidget::FlagDisabled);
    EXPECT_EQ(g->GetPivotHandle()->GetFlags(), gui::CBaseWidget::FlagDisabled);
    EXPECT_EQ(g->GetResizeHandle(8), nullptr);
    EXPECT_EQ(g->GetRotationZone(-1), nullptr);
}

TEST_F(Gizmo, LoadSizesHandlesAndZonesFromTheTemplate)
{
    // The handles and the pivot take the 8 x 8 texture size. The zones measure 16 x 16, and the
    // template case shows they lose their size together with the resize handles when
    // resize_point_image is missing.
    for (int h = 0; h < 8; ++h) EXPECT_EQ(gizmo->GetResizeHandle(h)->GetSize(), FloatVector(8, 8));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(gizmo->GetRotationZone(k)->GetSize(), FloatVector(16, 16));
    EXPECT_EQ(gizmo->GetPivotHandle()->GetSize(), FloatVector(8, 8));
    EXPECT_EQ(gizmo->GetLineColor().red, 0);
    EXPECT_EQ(gizmo->GetLineColor().blue, 255);
    // Handle 2k is corner k, 2k + 1 the middle of the edge after it; zone k sits on corner k.
    const IntVector expected[8] = {{250, 175}, {300, 175}, {350, 175}, {350, 200},
                                   {350, 225}, {300, 225}, {250, 225}, {250, 200}};
    // For example, handle 3 is the middle of the right edge, halfway between corners (350, 175)
    // and (350, 225).
    for (int h = 0; h < 8; ++h) EXPECT_EQ(Handle(h), expected[h]) << h;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Centre(gizmo->GetRotationZone(k)), expected[2 * k]);
    EXPECT_EQ(Centre(gizmo->GetPivotHandle()), IntVector(300, 200));
}

// ---- resizing ---------------------------------------------------------------------------------------

// Every drag of a 100 x 50 rectangle centred at (300, 200), its pivot in the middle; contours are
// relative to the position, which a resize never moves.
TEST_F(Gizmo, ResizeDragsByHandleAndKeys)
{
    // One drag per case, always starting from the fixture shape. In "corner", handle 2 moves from
    // local (50, -25) by (10, -10) to (60, -35), while the opposite corner (-50, 25) stays fixed.
    struct Case
    {
        const char* name;
        // 15 keeps corners in ratio, so a plain drag follows the diagonal just as Shift does. 3
        // drops distortion, so Control has no effect on a midpoint.
        int flags;
        float angle;
        // Handle 7 is the left midpoint, between corners 3 and 0. Dragging it by (-10, 3) moves
        // only that edge, to x = -60, and the 3 is ignored.
        int handle;
        // Shift|Control with delta (5, -20) keeps corner 1 on its upright edge at x = 50, so it
        // rises to (50, -45). Adding Alt moves corner 2 the mirrored way, to (50, 45).
        int keys;
        // A screen delta on a turned shape is turned back by its angle. (10, 10) at a quarter turn
        // becomes local (10, -10), so that case gives the same contour as "corner".
        IntVector delta;
        // Shift projects the mouse onto the diagonal from the fixed corner (-50, 25). The mouse is
        // at (120, -50) from that corner; its dot product with (100, -50) is 14500, divided by
        // 12500 gives 1.16, and the corner lands at (66, -33).
        misc::Poly4 contour;
        // The expected pivot is the mean of the four new corners. For "corner distorted", the x
        // values (-50 + 60 + 50 - 50) / 4 = 2.5 and the y values give -2.5, so the pivot is
        // (302.5, 197.5).
        FloatVector pivot;
    } cases[] = {
        {"corner", 7, 0, 2, None, {10, -10}, Quad({-50, -35}, {60, -35}, {60, 25}, {-50, 25}), {305, 195}},
        {"corner on its diagonal",
         7,
         0,
         2,
         Shift,
         {20, 0},
         Quad({-50, -33}, {66, -33}, {66, 25}, {-50, 25}),
         {308, 196}},
        {"corner kept in ratio",
         15,
         0,
         2,
         None,
         {20, 0},
         Quad({-50, -33}, {66, -33}, {66, 25}, {-50, 25}),
         {308, 196}},
        {"corner distorted",
         7,
         0,
         2,
         Control,
         {10, -10},
         Quad({-50, -25}, {60, -35}, {50, 25}, {-50, 25}),
         {302.5f, 197.5f}},
        {"corner about the centre",
         7,
         0,
         2,
         Alt,
         {10, -10},
         Quad({-60, -35}, {60, -35}, {60, 35}, {-60, 35}),
         {300, 200}},
        {"corner along its nearer edge",
         7,
         0,
         2,
         Shift | Control,
         {5, -20},
         Quad({-50, -25}, {50, -45}, {50, 25}, {-50, 25}),
         {300, 195}},
        {"corner along its edge, the edge's far end mirrored",
         7,
         0,
         2,
         Shift | Control | Alt,
         {5, -20},
         Quad({-50, -25}, {50, -45}, {50, 45}, {-50, 25}),
         {300, 200}},
        {"corner distorted, the opposite mirrored",
         7,
         0,
         2,
         Control | Alt,
         {10, -10},
         Quad({-50, -25}, {60, -35}, {50, 25}, {-60, 35}),
         {300, 200}},
        {"corner of a turned shape",
         7,
         kPi / 2,
         2,
         None,
         {10, 10},
         Quad({-50, -35}, {60, -35}, {60, 25}, {-50, 25}),
         {305, 205}},
        {"corner below 0 wraps to 6",
         7,
         0,
         0,
         None,
         {-10, -10},
         Quad({-60, -35}, {50, -35}, {50, 25}, {-60, 25}),
         {295, 195}},
        {"midpoint", 7, 0, 1, None, {7, -10}, Quad({-50, -35}, {50, -35}, {50, 25}, {-50, 25}), {300, 195}},
        {"midpoint with Shift alone",
         7,
         0,
         1,
         Shift,
         {7, -10},
         Quad({-50, -35}, {50, -35}, {50, 25}, {-50, 25}),
         {300, 195}},
        {"midpoint moving freely",
         7,
         0,
         1,
         Control,
         {7, -10},
         Quad({-43, -35}, {57, -35}, {50, 25}, {-50, 25}),
         {303.5f, 195}},
        {"midpoint sliding along its edge",
         7,
         0,
         1,
         Control | Shift,
         {7, -10},
         Quad({-43, -25}, {57, -25}, {50, 25}, {-50, 25}),
         {303.5f, 200}},
        {"midpoint without distortion moves on its axis",
         3,
         0,
         1,
         Control,
         {7, -10},
         Quad({-50, -35}, {50, -35}, {50, 25}, {-50, 25}),
         {300, 195}},
        {"midpoint with the opposite edge",
         7,
         0,
         1,
         Alt,
         {7, -10},
         Quad({-50, -35}, {50, -35}, {50, 35}, {-50, 35}),
         {300, 200}},
        {"midpoint 7 takes corners 6 and 0",
         7,
         0,
         7,
         None,
         {-10, 3},
         Quad({-60, -25}, {50, -25}, {50, 25}, {-60, 25}),
         {295, 200}},
    };
    // Each case resets the flags, the shape and the pivot, so no case builds on the one before it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gizmo->SetTransformFlags(c.flags);
        gizmo->SetLocation(Rect(300, 200, 100, 50, c.angle));
        gizmo->PivotToCenter();
        // The log is cleared so that only this drag's events are compared.
        log->actions.clear();
        Drag(Handle(c.handle), c.delta, c.keys);
        Location expected = Rect(300, 200, 100, 50, c.angle);
        expected.contour = c.contour;
        EXPECT_TRUE(Near(gizmo->GetLocation(), expected, 1e-3f));
        EXPECT_TRUE(Near(gizmo->GetPivot(), c.pivot, 1e-3f));
        // A single move logs exactly one change, and the release ends the transform.
        EXPECT_EQ(log->actions, (Events{"changed gizmo", "transform_ended gizmo"}));
        EXPECT_EQ(gizmo->GetDragType(), CTransformationWidget::NoDrag);
        // The dragged handle follows the new shape.
        const misc::Poly4 poly = gizmo->GetLocation().GetPoly();
        // Handle 2k sits on corner k, and odd handle 2k + 1 sits midway between corners k and k +
        // 1.
        const int k = c.handle / 2;
        const FloatVector at =
            c.handle % 2 ? (poly.points[k] + poly.points[(k + 1) % 4]) / 2.0f : poly.points[k];
        // The tolerance is half a pixel because Handle() rounds the handle's centre.
        EXPECT_TRUE(Near(FloatVector(Handle(c.handle)), at, 0.5f));
    }
}

// A distorted corner pulled across the far diagonal would fold the shape; the step is dropped.
TEST_F(Gizmo, AFoldIsLeftUnchanged)
{
    const Location before = gizmo->GetLocation();
    // Corner 1 ends at local (-40, 20). The diagonal from (-50, -25) to (50, 25) has y = -20 at x
    // = -40, so the corner would cross to the side where corner 3 lies.
    Drag(Handle(2), IntVector(-90, 45), Control);
    EXPECT_TRUE(Near(gizmo->GetLocation(), before, 0));
    EXPECT_EQ(gizmo->GetPivot(), FloatVector(300, 200));
    // The dropped step logs no change, but the release still ends the transform.
    EXPECT_EQ(log->actions, (Events{"transform_ended gizmo"}));
}

// New keys in the middle of a drag restart it from the shape reached so far.
TEST_F(Gizmo, ChangedKeysRestartTheDragFromTheCurrentShape)
{
    const IntVector p = Handle(2);
    Press(p.x, p.y);
    Move(p.x + 10, p.y - 10, platform::MK_LBUTTON);
    Frame();
    const Location first = gizmo->GetLocation();
    // Shift is now held with the mouse at the same point. The diagonal runs from the fixed corner
    // (-50, 25) through the reached corner (60, -35), and the mouse already lies on it.
    Keys(Shift);
    Move(p.x + 10, p.y - 10, platform::MK_LBUTTON);
    Frame();
    // Without the restart the corner would jump onto the old diagonal, at (62, -31).
    EXPECT_TRUE(Near(gizmo->GetLocation(), first, 1e-3f));
    // The release and the key reset keep the next case from starting mid-drag.
    Release(p.x + 10, p.y - 10);
    Frame();
    Keys(None);
}

// ---- rotating and the pivot ------------------------------------------------------------------------

TEST_F(Gizmo, AQuarterTurnOfARotationZoneTurnsByAQuarter)
{
    // Inside zone 1 around corner 1, outside its resize handle.
    const IntVector start(356, 169);
    // This equals the position, because SetUp calls PivotToCenter.
    const FloatVector pivot(300, 200);
    const FloatVector arm = FloatVector(start) - pivot;
    const float radius = misc::CalculateFloatVectorModule(arm), from = std::atan2(arm.y, arm.x);
    // The 16 x 16 zone around corner (350, 175) spans 342..357, while the 8 x 8 handle spans only
    // 346..353. So the point (356, 169) hits the zone but not the handle.
    Press(start.x, start.y);
    const int steps = 30;
    // The steps follow a circle around the pivot, each rounded to whole pixels. The 0.03 tolerance
    // on the angle absorbs that rounding.
    for (int i = 1; i <= steps; ++i)
    {
        const float a = from + kPi / 2 * float(i) / steps;
        Move(int(std::lround(pivot.x + radius * std::cos(a))),
             int(std::lround(pivot.y + radius * std::sin(a))), platform::MK_LBUTTON);
    }
    Frame();
    // These are read before the release, while the drag and the rotate picture are still active.
    EXPECT_EQ(gizmo->GetDragType(), CTransformationWidget::DragRotatePoint);
    EXPECT_EQ(gizmo->GetCursorIndex(), CTransformationWidget::CursorPictureRotate);
    Release(0, 0);
    Frame();
    EXPECT_NEAR(gizmo->GetLocation().angle, kPi / 2, 0.03f);
    // Turned about the pivot, which is the position: the position stays.
    EXPECT_TRUE(Near(gizmo->GetLocation().pos, pivot, 1e-3f));
    // Corner 1 at local (50, -25), turned a quarter, becomes (25, 50), which is (325, 250) on
    // screen.
    EXPECT_TRUE(Near(FloatVector(Handle(2)), FloatVector(325, 250), 1.5f));
    // Thirty moves may log several changes, so only the first and last entries are checked.
    ASSERT_GE(log->actions.size(), 2u);
    EXPECT_EQ(log->actions.front(), "changed gizmo");
    EXPECT_EQ(log->actions.back(), "transform_ended gizmo");
}

TEST_F(Gizmo, TurningAboutAnOffCentrePivotMovesThePosition)
{
    gizmo->SetPivot(FloatVector(250, 175)); // corner 0
    Press(356, 169);
    // A quarter turn about (250, 175) in small steps.
    const FloatVector arm = FloatVector(356, 169) - FloatVector(250, 175);
    const float radius = misc::CalculateFloatVectorModule(arm), from = std::atan2(arm.y, arm.x);
    for (int i = 1; i <= 40; ++i)
    {
        const float a = from + kPi / 2 * float(i) / 40;
        Move(int(std::lround(250 + radius * std::cos(a))), int(std::lround(175 + radius * std::sin(a))),
             platform::MK_LBUTTON);
    }
    Release(0, 0);
    Frame();
    const float angle = gizmo->GetLocation().angle;
    EXPECT_NEAR(angle, kPi / 2, 0.03f);
    // The expected position is the old one turned about the pivot by the angle reached. A quarter
    // turn takes (300, 200) around (250, 175) to about (225, 225).
    const FloatVector expected = FloatVector(300, 200) * misc::MatrixRotation(angle, 250, 175);
    EXPECT_TRUE(Near(gizmo->GetLocation().pos, expected, 1e-3f));
    EXPECT_EQ(gizmo->GetPivot(), FloatVector(250, 175));
}

TEST_F(Gizmo, PivotDragReportsPivotMovedAndNoEnd)
{
    const Location before = gizmo->GetLocation();
    // At the fixture's sizes, (300, 200) is covered by the pivot handle alone.
    Press(300, 200);
    Move(320, 210, platform::MK_LBUTTON);
    Move(331, 215, platform::MK_LBUTTON);
    Release(331, 215);
    Frame();
    EXPECT_EQ(gizmo->GetPivot(), FloatVector(331, 215));
    EXPECT_EQ(Centre(gizmo->GetPivotHandle()), IntVector(331, 215));
    EXPECT_TRUE(Near(gizmo->GetLocation(), before, 0));
    // Each move logs one pivot_moved. There is no change and no transform_ended, since the shape
    // does not move.
    EXPECT_EQ(log->actions, (Events{"pivot_moved gizmo", "pivot_moved gizmo"}));
    EXPECT_EQ(gizmo->GetDragType(), CTransformationWidget::NoDrag);
}

// ---- flags ------------------------------------------------------------------------------------------

TEST_F(Gizmo, MaintainRatioHidesTheMidpoints)
{
    gizmo->SetTransformFlags(15);
    // Midpoints get the flags value 3 and corners keep 0; the rotation case reads 3 on hidden
    // zones as well.
    for (int h = 0; h < 8; ++h) EXPECT_EQ(gizmo->GetResizeHandle(h)->GetFlags(), h % 2 ? 3 : 0) << h;
    Drag(Handle(1), IntVector(0, -10), None);
    EXPECT_TRUE(Near(gizmo->GetLocation(), Rect(300, 200, 100, 50), 0));
    EXPECT_EQ(log->actions, Events{});
    // Not drawn either: the outline runs where the handle was.
    EXPECT_NE(Px(300, 172), kHandle);
    EXPECT_EQ(Px(250, 172), kHandle);
}

TEST_F(Gizmo, WithoutRotationZonesAndPivotAreNeitherDrawnNorHit)
{
    // The frame with full flags shows that the pivot is drawn before it is hidden.
    Frame();
    EXPECT_EQ(Px(300, 200), kPivot);
    gizmo->SetTransformFlags(CTransformationWidget::FlagCanResize | CTransformationWidget::FlagCanDistort);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(gizmo->GetRotationZone(k)->GetFlags(), 3);
    EXPECT_EQ(gizmo->GetPivotHandle()->GetFlags(), 3);
    // The first press hits the spot of zone 1 and the second the pivot's spot. With both hidden,
    // neither drag reaches anything, and the interior of the shape is no handle.
    Drag(IntVector(356, 169), IntVector(30, 30), None);
    Drag(IntVector(300, 200), IntVector(30, 30), None);
    EXPECT_TRUE(Near(gizmo->GetLocation(), Rect(300, 200, 100, 50), 0));
    EXPECT_EQ(gizmo->GetPivot(), FloatVector(300, 200));
    EXPECT_EQ(log->actions, Events{});
    EXPECT_NE(Px(300, 200), kPivot);
    // Without resizing no resize handle is drawn or hit.
    gizmo->SetTransformFlags(CTransformationWidget::FlagCanRotate);
    Drag(Handle(1), IntVector(10, 10), None);
    EXPECT_TRUE(Near(gizmo->GetLocation(), Rect(300, 200, 100, 50), 0));
    EXPECT_EQ(log->actions, Events{});
    // With FlagCanRotate alone, the spots of midpoint 1 and corner 0 stay clear while the pivot is
    // still drawn.
    EXPECT_NE(Px(300, 172), kHandle);
    EXPECT_NE(Px(250, 172), kHandle);
    EXPECT_EQ(Px(300, 200), kPivot);
}

// ---- a script's drag --------------------------------------------------------------------------------

TEST_F(Gizmo, ScriptMovesTheWholeShape)
{
    // This begins a DragAll without a press. The expected numbers fit a start of (310, 200) with
    // the fractions dropped: moving the mouse to (320, 215) then shifts everything by (10, 15).
    gizmo->BeginMoving(FloatVector(310.7f, 200.2f));
    EXPECT_EQ(gizmo->GetDragType(), CTransformationWidget::DragAll);
    Move(320, 215);
    Frame();
    EXPECT_EQ(gizmo->GetLocation().pos, FloatVector(310, 215));
    EXPECT_EQ(gizmo->GetPivot(), FloatVector(310, 215));
    // Corner 0, which was at (250, 175), moves by the same (10, 15).
    EXPECT_EQ(Handle(0), IntVector(260, 190));
    // The move ends before the release, and the log shows no transform_ended: a drag begun this
    // way ends without one.
    gizmo->EndMoving();
    Release(320, 215);
    Frame();
    // A move by a given amount takes the shape back to (300, 200) and logs the second change.
    gizmo->Move(FloatVector(-10, -15));
    EXPECT_EQ(gizmo->GetLocation().pos, FloatVector(300, 200));
    EXPECT_EQ(log->actions, (Events{"changed gizmo", "changed gizmo"}));
}

// What a script gives, however far, leaves the shape and its pivot within a screen position's reach (NaN
// giving 0), also through the sums of moves and the drags a script begins.
TEST_F(Gizmo, ScriptPlacesAreHeldWithinReach)
{
    // Each case is held to ±32767 per axis, and NaN becomes 0, as the expected values list.
    const float inf = INFINITY, nan = NAN;
    struct Case
    {
        const char* name;
        std::function<void(CTransformationWidget&)> act;
        FloatVector pos, pivot;
    };
    const Case cases[] = {
        {"pivot set far", [&](CTransformationWidget& g) { g.SetPivot(FloatVector(inf, nan)); },
         FloatVector(300, 200), FloatVector(32767, 0)},
        {"location set far, pivot to its centre",
         [&](CTransformationWidget& g)
         {
             // Position (-inf, NaN) is held to (-32767, 0), and the pivot moves to the centre at
             // that same point.
             g.SetLocation(Rect(-inf, nan, 100, 50));
             g.PivotToCenter();
         },
         FloatVector(-32767, 0), FloatVector(-32767, 0)},
        {"a contour point set far",
         [&](CTransformationWidget& g)
         {
             Location far = Rect(300, 200, 100, 50);
             // Only this point lies far away. The position and the pivot stay put, and the loop
             // below checks that the point is held.
             far.contour.points[2] = FloatVector(1e30f, -inf);
             g.SetLocation(far);
         },
         FloatVector(300, 200), FloatVector(300, 200)},
        {"pivot to a centre past the reach",
         [&](CTransformationWidget& g)
         {
             // The contour spans 9950..10050, centred 10000 from the position, so the centre lies
             // at 42000. The pivot is held at 32767 while the position stays at 32000.
             Location far = Rect(32000, 0, 100, 50);
             far.contour = misc::Poly4FromRect(misc::FloatRect(9950, -25, 100, 50));
             g.SetLocation(far);
             g.PivotToCenter();
         },
         FloatVector(32000, 0), FloatVector(32767, 0)},
        {"moved by infinity", [&](CTransformationWidget& g) { g.Move(FloatVector(inf, -inf)); },
         FloatVector(32767, -32767), FloatVector(32767, -32767)},
        {"moved by NaN", [&](CTransformationWidget& g) { g.Move(FloatVector(nan, 5)); }, FloatVector(0, 205),
         FloatVector(0, 205)},
        {"moved twice past the reach",
         [&](CTransformationWidget& g)
         {
             // The first move gives x = 30300, which fits. The second gives 60300, which is held
             // at 32767; y is held at -32767 the same way.
             g.Move(FloatVector(30000, -30000));
             g.Move(FloatVector(30000, -30000));
         },
         FloatVector(32767, -32767), FloatVector(32767, -32767)},
        {"a drag begun far away",
         [&](CTransformationWidget& g)
         {
             // With the start at (1e30, -1e30) and the mouse at (320, 215), the drag adds a huge
             // negative x and a huge positive y, which are held to (-32767, 32767).
             g.BeginMoving(FloatVector(1e30f, -1e30f));
             Move(320, 215);
             Frame();
             g.EndMoving();
         },
         FloatVector(-32767, 32767), FloatVector(-32767, 32767)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the fixture shape.
        gizmo->SetLocation(Rect(300, 200, 100, 50));
        gizmo->PivotToCenter();
        c.act(*gizmo);
        EXPECT_EQ(gizmo->GetLocation().pos, c.pos);
        EXPECT_EQ(gizmo->GetPivot(), c.pivot);
        // The contour points must also end up finite and within reach.
        for (const FloatVector& point : gizmo->GetLocation().contour.points)
            EXPECT_TRUE(Finite(point) && std::fabs(point.x) <= 32767 && std::fabs(point.y) <= 32767);
    }
}

// ---- hover and cursor pictures ----------------------------------------------------------------------

TEST_F(Gizmo, HoverChoosesTheCursorPicture)
{
    struct Case
    {
        IntVector at;
        int keys;
        // kind is the system cursor: CursorNone while the gizmo shows a picture over a handle, and
        // CursorPointer elsewhere. The last case expects handle 1 again, the number kept from the
        // zone 1 hover before it.
        int cursor, handle, kind;
    } cases[] = {
        {{350, 175}, None, CTransformationWidget::CursorPictureResize, 2, gui::CCursor::CursorNone},
        {{350, 175}, Control, CTransformationWidget::CursorPictureDistort, 2, gui::CCursor::CursorNone},
        {{300, 225}, None, CTransformationWidget::CursorPictureResize, 5, gui::CCursor::CursorNone},
        {{356, 169}, None, CTransformationWidget::CursorPictureRotate, 1, gui::CCursor::CursorNone},
        {{500, 500}, None, CTransformationWidget::CursorPictureNone, 1, gui::CCursor::CursorPointer},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.at.x);
        // Keys are held through the frame and cleared after it, so the hover reads Control.
        Keys(c.keys);
        Move(c.at.x, c.at.y);
        Frame();
        Keys(None);
        EXPECT_EQ(gizmo->GetCursorIndex(), c.cursor);
        EXPECT_EQ(gizmo->GetHandleNumber(), c.handle);
        EXPECT_EQ(gui::CCursor::Instance().GetCursor(), c.kind);
    }
    // Hovering alone logs nothing.
    EXPECT_EQ(log->actions, Events{});
}

// The picture is centred on the mouse and turned by the direction from the opposite handle, plus an
// eighth of a turn: from the corner of a square that direction is an eighth the other way.
TEST_F(Gizmo, CursorPictureIsCentredOnTheMouseAndTurned)
{
    // On this square, corner 1 is at (350, 250) and its opposite, corner 3, is at (250, 350).
    gizmo->SetLocation(Rect(300, 300, 100, 100));
    Move(350, 250); // corner 1, opposite corner 3: the picture stays square
    Frame();
    // The direction from (250, 350) to (350, 250) is an eighth of a turn, and the added eighth
    // cancels it. So the 16 x 16 picture stays square and covers 342..357.
    EXPECT_EQ(LitBox(kResizeCursor, 200, 150, 500, 450), IntRect(342, 242, 16, 16));
    Keys(Control);
    Move(350, 250);
    Frame();
    Keys(None);
    // With Control held, the distort picture takes the same place and the resize picture is gone.
    EXPECT_EQ(LitBox(kDistortCursor, 200, 150, 500, 450), IntRect(342, 242, 16, 16));
    EXPECT_EQ(LitBox(kResizeCursor, 200, 150, 500, 450).width, 0);

    Move(350, 300); // the midpoint of the right edge, straight right of its opposite: an eighth turn
    Frame();
    // Turned an eighth, the square becomes a diamond whose tips lie about 11.3 px from the centre.
    // (359, 300) and (350, 309) fall inside; (362, 300) lies past the tip, and (356, 306) lies
    // past the edge, since 6 + 6 > 11.3.
    EXPECT_EQ(Px(350, 300), kResizeCursor);
    EXPECT_EQ(Px(359, 300), kResizeCursor);
    EXPECT_EQ(Px(350, 309), kResizeCursor);
    EXPECT_NE(Px(356, 306), kResizeCursor);
    EXPECT_NE(Px(362, 300), kResizeCursor);
    const IntRect diamond = LitBox(kResizeCursor, 200, 150, 500, 450);
    // Turning keeps the picture's bounds centred on the mouse.
    EXPECT_EQ(diamond.x + diamond.width / 2, 350);
    EXPECT_EQ(diamond.y + diamond.height / 2, 300);
}

// ---- transforming locations -------------------------------------------------------------------------

TEST_F(Gizmo, FitOneLocationTakesItWhole)
{
    const Location one = Rect(200, 150, 40, 20, 0.4f);
    gizmo->ResetTransformingLocations();
    gizmo->AddTransformingLocation(one);
    gizmo->FitLocation(false);
    EXPECT_TRUE(Near(gizmo->GetLocation(), one, 0));
    ASSERT_EQ(gizmo->GetTransformingLocations().size(), 1u);
    // The stored entry is not in screen terms: the one location that fills the gizmo is kept with
    // pos (0.5, 0.5).
    EXPECT_EQ(gizmo->GetTransformingLocations()[0].pos, FloatVector(0.5f, 0.5f));
    EXPECT_TRUE(Near(gizmo->GetPivot(), one.pos, 1e-3f));
    Location back;
    ASSERT_TRUE(gizmo->GetFirstTransformingLocation(back));
    EXPECT_TRUE(Near(back, one, 1e-3f));
    // Past the end, GetNextTransformingLocation keeps returning false.
    EXPECT_FALSE(gizmo->GetNextTransformingLocation(back));
    EXPECT_FALSE(gizmo->GetNextTransformingLocation(back));

    // Forced, the gizmo bounds the one location instead, unturned.
    gizmo->ResetTransformingLocations();
    gizmo->AddTransformingLocation(Rect(200, 150, 40, 20, kPi / 2));
    // A 40 x 20 rectangle turned a quarter covers 20 across and 40 down, so the forced bounds are
    // unturned with those sizes.
    gizmo->FitLocation(true);
    EXPECT_TRUE(Near(gizmo->GetLocation(), Rect(200, 150, 20, 40), 1e-3f));
}

TEST_F(Gizmo, TransformingLocationsFollowTheGizmoInOrder)
{
    const Location originals[3] = {Rect(200, 150, 40, 20, 0.3f), Rect(420, 260, 60, 30),
                                   Rect(300, 330, 20, 20, -1.0f)};
    gizmo->ResetTransformingLocations();
    for (const Location& l : originals) gizmo->AddTransformingLocation(l);
    gizmo->FitLocation(false);
    // The gizmo bounds them all, unturned, its pivot in the middle.
    const misc::FloatRect bounds = gizmo->GetLocation().GetPoly().GetBoundingRect();
    EXPECT_EQ(gizmo->GetLocation().angle, 0.0f);
    for (const Location& l : originals)
    {
        const misc::FloatRect r = l.GetPoly().GetBoundingRect();
        // Only the horizontal extent is compared here.
        EXPECT_LE(bounds.x, r.x + 1e-3f);
        EXPECT_GE(bounds.Right(), r.Right() - 1e-3f);
    }
    // Reads every location back, calling First and then Next until one returns false.
    auto readBack = [&]()
    {
        std::vector<Location> out;
        Location l;
        for (bool more = gizmo->GetFirstTransformingLocation(l); more;
             more = gizmo->GetNextTransformingLocation(l))
            out.push_back(l);
        return out;
    };
    // A drag that goes nowhere gives them back as they came.
    Drag(Handle(2), IntVector(0, 0), None);
    std::vector<Location> back = readBack();
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(back[i], originals[i], 1e-4f)) << i;

    // Moved by the script: each moves the same way.
    gizmo->Move(FloatVector(10, -5));
    back = readBack();
    for (int i = 0; i < 3; ++i)
    {
        Location moved = originals[i];
        moved.pos += FloatVector(10, -5);
        EXPECT_TRUE(Near(back[i], moved, 1e-3f)) << i;
    }

    // Turned: each turns about the pivot by the gizmo's angle.
    const FloatVector pivot = gizmo->GetPivot();
    // An offset of (6, -6) from the centre of zone 1 goes past the 8 x 8 handle's half size of 4
    // but stays within the zone's 8.
    const IntVector zone = Centre(gizmo->GetRotationZone(1)) + IntVector(6, -6);
    const FloatVector arm = FloatVector(zone) - pivot;
    const float radius = misc::CalculateFloatVectorModule(arm), from = std::atan2(arm.y, arm.x);
    Press(zone.x, zone.y);
    for (int i = 1; i <= 10; ++i)
    {
        // Half a radian in ten steps.
        const float a = from + 0.5f * float(i) / 10;
        Move(int(std::lround(pivot.x + radius * std::cos(a))),
             int(std::lround(pivot.y + radius * std::sin(a))), platform::MK_LBUTTON);
    }
    Release(0, 0);
    Frame();
    const float angle = gizmo->GetLocation().angle;
    EXPECT_NEAR(angle, 0.5f, 0.05f);
    back = readBack();
    for (int i = 0; i < 3; ++i)
    {
        Location turned = originals[i];
        // Each moved position is turned about the pivot, and each location's own angle gains the
        // same amount. The contours stay as they are, being relative.
        turned.pos = (originals[i].pos + FloatVector(10, -5)) * misc::MatrixRotation(angle, pivot.x, pivot.y);
        turned.angle += angle;
        EXPECT_TRUE(Near(back[i], turned, 2e-3f)) << i;
    }
}

TEST_F(Gizmo, EmptyListFitsNothingAndReadsNothing)
{
    gizmo->ResetTransformingLocations();
    // Even when forced, fitting an empty list leaves the gizmo's location as it was.
    gizmo->FitLocation(true);
    EXPECT_TRUE(Near(gizmo->GetLocation(), Rect(300, 200, 100, 50), 0));
    Location l;
    EXPECT_FALSE(gizmo->GetFirstTransformingLocation(l));
    EXPECT_FALSE(gizmo->GetNextTransformingLocation(l));
}

// ---- degenerate shapes ------------------------------------------------------------------------------

// The all-zero default location puts every handle on one point; nested handle sizes make each one the
// first hit at its own distance, so every handle is dragged under every key set. Nothing may become NaN.
TEST_F(Gizmo, DragsOnTheAllZeroLocationStayFinite)
{
    // A widget of its own at offset (400, 300), whose all-zero location puts every handle at (400,
    // 300). The fixture gizmo is given flags 0 so that it takes no hits.
    CTransformationWidgetPtr zero =
        Make("<transformation_widget id='zero' transformation_template='gizmo'/>");
    zero->SetOffset(400, 300);
    gizmo->SetTransformFlags(0); // out of the way
    // Sizes grow along the hit order: resize 0, 2, 4, 6, 1, 3, 5, 7, then zones 0..3, then the pivot.
    std::vector<gui::CImageWidget*> order;
    for (int h : {0, 2, 4, 6, 1, 3, 5, 7}) order.push_back(zero->GetResizeHandle(h));
    for (int k = 0; k < 4; ++k) order.push_back(zero->GetRotationZone(k));
    order.push_back(zero->GetPivotHandle());
    // The sizes grow 4, 8, ..., 52 along the hit order, so entry i has a half size of 2(i + 1).
    for (size_t i = 0; i < order.size(); ++i) order[i]->SetSize(float(4 * (i + 1)), float(4 * (i + 1)));
    for (int flags : {7, 15})
        for (size_t target = 0; target < order.size(); ++target)
            for (int keys : {0, 1, 2, 3, 4, 5, 6, 7})
            {
                SCOPED_TRACE(testing::Message()
                             << "flags " << flags << " target " << target << " keys " << keys);
                zero->SetTransformFlags(flags);
                zero->SetLocation(Location());
                zero->SetPivot(FloatVector(0, 0));
                // The reset comes before the skip, so each case that runs starts from a zero
                // shape.
                if (flags == 15 && target >= 4 && target < 8) continue; // hidden midpoints
                // d = 2·target + 1 lies within the target's half size 2(target + 1) but beyond the
                // previous entry's 2·target. For example, target 3 (handle 6, 16 px) covers
                // 392..407 and includes 407, while target 2 (12 px) covers 394..405 and does not.
                const int d = int(2 * target + 1);
                Keys(keys);
                Press(400 + d, 300 + d);
                Move(400, 300, platform::MK_LBUTTON); // onto the opposite handle and the pivot
                Move(400 + d + 13, 300 + d - 7, platform::MK_LBUTTON);
                Move(400 + d + 20, 300 + d + 9, platform::MK_LBUTTON);
                Release(400 + d + 20, 300 + d + 9);
                // Hovering after the release, where the handles meet, sets each cursor picture
                // with no direction to turn by.
                Move(400, 300); // hovering where every handle meets
                Frame();
                Keys(None);
                EXPECT_TRUE(Finite(zero->GetLocation()));
                EXPECT_TRUE(Finite(zero->GetPivot()));
                for (int h = 0; h < 8; ++h) EXPECT_TRUE(Finite(zero->GetResizeHandle(h)->GetOffset()));
                for (int i = 1; i < 4; ++i)
                    EXPECT_TRUE(Finite(zero->GetCursorPicture(i).GetTransformationMatrix())) << i;
            }
}

// On its opposite handle the resize cursor has no direction and stays unturned.
TEST_F(Gizmo, CursorWithoutDirectionStaysUnturned)
{
    // A 0 x 0 shape puts every handle, including each one's opposite, on (300, 200).
    gizmo->SetLocation(Rect(300, 200, 0, 0));
    Move(300, 200);
    Frame();
    EXPECT_EQ(gizmo->GetCursorIndex(), CTransformationWidget::CursorPictureResize);
    const misc::FloatMatrix m = gizmo->GetCursorPicture(1).GetTransformationMatrix();
    EXPECT_TRUE(Finite(m));
    // The matrix is a translation only: centring a 16 x 16 picture on (300, 200) gives (292, 192).
    EXPECT_EQ(m, misc::MatrixTranslation(292, 192));
    EXPECT_EQ(LitBox(kResizeCursor, 200, 100, 400, 300), IntRect(292, 192, 16, 16));
}

// ---- bad templates ----------------------------------------------------------------------------------

TEST_F(Gizmo, TemplateNamingMissingTexturesLoadsWithoutThem)
{
    struct Case
    {
        const char* key;
        bool handlesSized, pivotSized;
    } cases[] = {
        {"resize_point_image", false, true},  {"pivot_point_image", true, false},
        {"resize_cursor_image", true, true},  {"rotate_cursor_image", true, true},
        {"distort_cursor_image", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        std::string templ = kTemplates;
        const std::string key = std::string(c.key) + "='";
        const size_t at = templ.find(key) + key.size();
        // Replaces only the text between key=' and the next quote with absent_ plus the key,
        // keeping the other four image names.
        templ.replace(at, templ.find('\'', at) - at, std::string("absent_") + c.key);
        CTransformationWidgetPtr g =
            Make("<transformation_widget id='broken' transformation_template='gizmo'/>", templ);
        g->SetLocation(Rect(600, 500, 100, 50));
        g->PivotToCenter();
        // Each missing name is logged exactly once.
        EXPECT_EQ(CountLog(std::string(c.key) + " \"absent_" + c.key + "\" names no texture"), 1);
        // A missing resize image leaves both the resize handles and the zones at zero size, while
        // a missing pivot image affects only the pivot.
        EXPECT_EQ(g->GetResizeHandle(2)->GetSize(), c.handlesSized ? FloatVector(8, 8) : FloatVector(0, 0));
        EXPECT_EQ(g->GetRotationZone(1)->GetSize(), c.handlesSized ? FloatVector(16, 16) : FloatVector(0, 0));
        EXPECT_EQ(g->GetPivotHandle()->GetSize(), c.pivotSized ? FloatVector(8, 8) : FloatVector(0, 0));
        // Hover and drag every kind of handle; the widget works with whatever it has.
        for (IntVector p :
             {IntVector(650, 475), IntVector(600, 475), IntVector(600, 500), IntVector(656, 469)})
        {
            Keys(Control);
            Move(p.x, p.y);
            Keys(None);
            Drag(p, IntVector(5, -5), None);
        }
        EXPECT_TRUE(Finite(g->GetLocation()));
        // Marked dead, with a frame run, before the next case makes another widget over the same
        // area.
        g->AddFlags(gui::CBaseWidget::FlagDead);
        Frame();
    }
    // A template id that finds nothing: no handle has a size, and nothing is hit.
    CTransformationWidgetPtr g = Make("<transformation_widget id='lost' transformation_template='nope'/>");
    EXPECT_EQ(CountLog("transformation_template \"nope\" names no template"), 1);
    g->SetLocation(Rect(600, 500, 100, 50));
    log->actions.clear();
    // The spot of corner 1 on a widget with no template: no hit and no events.
    Drag(IntVector(650, 475), IntVector(5, 5), None);
    EXPECT_EQ(log->actions, Events{});
    EXPECT_EQ(g->GetResizeHandle(2)->GetSize(), FloatVector(0, 0));
}

// ---- drawing ----------------------------------------------------------------------------------------

// The outline runs through the centres of the corner handles, turned with the shape.
TEST_F(Gizmo, OutlineRunsThroughTheHandleCentres)
{
    // Flags 0 draw no handles, so only the outline is lit.
    gizmo->SetTransformFlags(0);
    gizmo->SetLocation(Rect(500, 400, 200, 120, 0.3f));
    Frame();
    // A 3 x 3 neighbourhood around the rounded point allows for the rasterised line being a pixel
    // off.
    auto lineNear = [this](FloatVector p)
    {
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Px(x + dx, y + dy) == kLines) return true;
        return false;
    };
    const misc::Poly4 poly = gizmo->GetLocation().GetPoly();
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const FloatVector a = poly.points[k], b = poly.points[(k + 1) % 4];
        // across is the unit normal of the edge.
        const FloatVector along = (b - a) / misc::CalculateFloatVectorModule(b - a);
        const FloatVector across(-along.y, along.x);
        for (float t : {0.25f, 0.4f, 0.6f, 0.75f})
        {
            const FloatVector p = a + (b - a) * t;
            EXPECT_TRUE(lineNear(p)) << t;
            // Pixels 4 px to either side stay unlit, so the line is thin and follows the edge.
            EXPECT_FALSE(lineNear(p + across * 4.0f)) << t;
            EXPECT_FALSE(lineNear(p - across * 4.0f)) << t;
        }
    }
    const misc::FloatRect r = poly.GetBoundingRect();
    // Without a region, this covers every pixel of the line colour.
    const IntRect lit = LitBox(kLines);
    EXPECT_NEAR(lit.x, r.x, 1.0f);
    EXPECT_NEAR(lit.y, r.y, 1.0f);
    EXPECT_NEAR(lit.x + lit.width, r.Right(), 1.0f);
    EXPECT_NEAR(lit.y + lit.height, r.Bottom(), 1.0f);
}

// Every handle on one point, each a colour of its own and smaller than the one drawn before it: the
// rings show the drawing order, zones 3..0, the pivot, corners 6..0, midpoints 7..1.
TEST_F(Gizmo, HandlesDrawInOrder)
{
    std::vector<gui::CImageWidget*> order;
    for (int k = 3; k >= 0; --k) order.push_back(gizmo->GetRotationZone(k));
    order.push_back(gizmo->GetPivotHandle());
    for (int h : {6, 4, 2, 0, 7, 5, 3, 1}) order.push_back(gizmo->GetResizeHandle(h));
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < order.size(); ++i)
    {
        // Each ring gets a colour of its own, so a pixel shows which ring was drawn there last.
        const uint32_t colour = 0xFF000000u | uint32_t(19 * (i + 1)) << 16 | uint32_t(255 - 15 * i);
        colours.push_back(colour);
        Texture("ring" + std::to_string(i), 4, 4, colour);
        order[i]->SetImage(StringA88(("ring" + std::to_string(i)).c_str()));
        // The sizes shrink from 54 to 6 along the drawing order.
        const float size = float(54 - 4 * i);
        order[i]->SetSize(size, size);
    }
    Location point;
    // An all-zero contour at (500, 400) puts every handle on that point.
    point.pos = FloatVector(500, 400);
    gizmo->SetLocation(point);
    gizmo->SetPivot(point.pos);
    Frame();
    for (size_t i = 0; i < order.size(); ++i)
    {
        // Ring i covers 500 - half..500 + half - 1. Its last column and top row lie outside ring i
        // + 1, whose half is 2 smaller, so the colour there is ring i's own.
        const int half = int(27 - 2 * i);
        EXPECT_EQ(Px(500 + half - 1, 400), colours[i]) << i;
        EXPECT_EQ(Px(500, 400 - half), colours[i]) << i;
    }
    // Hidden midpoints are not drawn: the last corner shows through them.
    gizmo->SetTransformFlags(15);
    Frame();
    // The column at 502 lies inside hidden midpoint 1. Rings 9..11 are hidden as well, so corner 0
    // (index 8, 22 px) shows there.
    EXPECT_EQ(Px(500 + 27 - 2 * 12 - 1, 400), colours[8]);
}

} // namespace
} // namespace ko::test
