/*
 * Builds a framed panel from a box image and an optional content widget that the box holds itself.
 * The constructors, SetSize, SetStretchMode and SetContent all lay the frame over the widget's
 * whole rectangle again. Load reads the insets from the template, and the frame image and stretch
 * word from the element; it fills any zero dimension from the frame and only then runs the base
 * load. Update and draw handle the content after the widget's own pass. Mouse moves and wheel
 * turns are swallowed, and a press is reported to the parent.
 */
#include "gui/widgets/ImageBoxWidget.h"

#include "core/math/Poly4.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/render/Renderer.h"
#include "gui/SelfHold.h"
#include "gui/WalkDoor.h"
#include "gui/WidgetLoading.h"

namespace ko::gui
{

using misc::FloatVector;
using misc::IntVector;

CImageBoxWidget::CImageBoxWidget(const StringA88& frameTexture, const StringA88& id, uint32_t layer,
                                 int broadcastMask)
    : CImageBoxWidget(graphics::CImage(frameTexture), id, layer, broadcastMask)
{
}

CImageBoxWidget::CImageBoxWidget(const graphics::CImage& frame, const StringA88& id, uint32_t layer,
                                 int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Frame(frame)
{
    m_Frame.SetFlags(graphics::CImage::FlagBoxImage);
    // The frame's own rectangle gives the starting size; SetSize then places the frame at (0, 0)
    // with that size.
    SetSize(m_Frame.GetRect().width, m_Frame.GetRect().height);
}

CImageBoxWidget::~CImageBoxWidget() = default;

void CImageBoxWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    // The frame follows every resize.
    UpdateFrame();
}

void CImageBoxWidget::UpdateFrame()
{
    // The stretch mode and content play no part here: the frame always covers (0, 0) to the
    // widget's size.
    m_Frame.SetRect(misc::FloatRect(0, 0, m_Size.x, m_Size.y));
}

void CImageBoxWidget::SetStretchMode(int mode)
{
    // Out-of-range values such as -1 or 5 leave both the mode and the frame as they were.
    if (mode < 0 || mode > StretchFill) return;
    m_StretchMode = mode;
    UpdateFrame();
}

void CImageBoxWidget::SetContent(CWidget* content)
{
    m_Content = content;
    if (m_Content)
    {
        const FloatVector size = m_Content->GetSize();
        // Centred once, here: in a 200 x 100 box, a 50 x 20 content gets offset (75, 40). A later
        // SetSize moves only the frame.
        m_Content->SetOffset(m_Size.x / 2 - size.x / 2, m_Size.y / 2 - size.y / 2);
    }
    UpdateFrame();
}

void CImageBoxWidget::DoUpdate()
{
    CWidget::DoUpdate();
    // The content may be taken away by its own update.
    if (const CWidgetPtr content = m_Content)
        if (!WalkStopsAt(Walk::Update, content.get())) content->Update();
}

void CImageBoxWidget::DoDraw(graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    m_Frame.Draw(*renderer);
    // Held locally for the same reason as in DoUpdate; the frame is drawn over the children, and
    // the content over the frame.
    const CWidgetPtr content = m_Content;
    if (!content) return;
    const FloatInsets& in = GetInsets();
    graphics::CRenderStateGuard state(*renderer);
    misc::Poly4 clip;
    // The clip quad runs clockwise inside the insets: a 200 x 100 box with insets of 10 clips to
    // (10, 10) through (190, 90).
    clip.points[0] = FloatVector(in.left, in.top);
    clip.points[1] = FloatVector(m_Size.x - in.right, in.top);
    clip.points[2] = FloatVector(m_Size.x - in.right, m_Size.y - in.bottom);
    clip.points[3] = FloatVector(in.left, m_Size.y - in.bottom);
    renderer->SetClipPoly(clip);
    content->Draw(renderer);
}

bool CImageBoxWidget::OnMouseMove(const IntVector&, int, bool)
{
    // Returning true marks the move as handled by the box.
    return true;
}

bool CImageBoxWidget::OnMouseWheel(const IntVector&, int, int, bool)
{
    return true;
}

bool CImageBoxWidget::OnMouseDown(const IntVector&, MouseButtons, int, bool)
{
    // Keeps the box alive while the parent reacts, since the parent's handler may drop it.
    CSelfHold hold(this);
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("on_mouse_down", this);
    return true;
}

void CImageBoxWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The template provides the insets; the element provides the frame image and stretch word.
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "imagebox_template");
    const core::CSettingsGroup& t = *held;
    FloatInsets insets;
    ReadNamedInsets(t, "insets", insets);
    SetInsets(insets);

    StringA88 name;
    element.ReadFixedString(StringA88("frame_image"), name);
    m_Frame.SetTexture(name, true);
    // A warning is given only for a non-empty name that yields no texture.
    if (!name.empty() && !m_Frame.GetTexture()) WarnOnce(element, "image", name.c_str(), "names no texture");
    m_Frame.SetFlags(graphics::CImage::FlagBoxImage);

    // The words are in StretchMode order, so the index is the mode; an unknown or missing word
    // keeps the current mode.
    static const char* const modes[] = {"no", "fit", "width", "height", "fill"};
    const std::string& stretch = element.GetValue(StringA88("stretch"));
    for (int i = StretchNone; i <= StretchFill; ++i)
        if (stretch == modes[i])
        {
            m_StretchMode = i;
            break;
        }

    // Zero dimensions take the frame's size, so a box without an explicit size matches its image.
    float width = m_Size.x, height = m_Size.y;
    if (width == 0) width = m_Frame.GetRect().width;
    if (height == 0) height = m_Frame.GetRect().height;
    SetSize(width, height);
    CWidget::Load(element, templates);
}

} // namespace ko::gui
