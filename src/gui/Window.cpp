/*
 * Builds a window from a window element and its template, with a background image stretched to the
 * window, an optional tool-tip label and frame, dragging, open and close sounds and effects, and
 * Lua dispatch of its events. Load reads the template and element, builds the pieces, sizes the
 * window from the background and calls the common load last. Each input handler asks the Lua event
 * table first and falls back to the base window only when no Lua function ran. SetSize may grow
 * the size to tile steps through one guarded nested call. DoUpdate keeps the tool-tip frame on the
 * label, and DoDraw paints both over the window.
 */
#include "gui/Window.h"

#include "core/app/Application.h"
#include "core/log/Log.h"
#include "core/math/HeldNumbers.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsRange.h"
#include "graphics/images/Image.h"
#include "graphics/render/Renderer.h"
#include "gui/EffectFactory.h"
#include "gui/SelfHold.h"
#include "gui/TileSteps.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetSound.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ko::gui
{

using misc::FloatVector;
using misc::IntRect;
using misc::IntVector;
using misc::detail::TruncToInt;
typedef CLuaEventDispatcher Ev;

namespace
{
// Given to the background so it is anchored on all four sides of the window.
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

} // namespace

// Empty id and no background: the preferred size is 0×0 and SetSize does no tile rounding.
CWindow::CWindow() : CBaseWindow(StringA88()) {}

// The window takes the background's size, which may be grown to tile steps, and the background is
// then given that size back.
CWindow::CWindow(const graphics::CImage& background, const StringA88& id) : CBaseWindow(id)
{
    SetBackground(CImageWidgetPtr(new CImageWidget(background, StringA88(), CWidget::LayerTop, 0)));
    SetSize(m_Background->GetSize().x, m_Background->GetSize().y);
    m_Background->SetSize(m_Size.x, m_Size.y);
}

CWindow::~CWindow() = default;

void CWindow::SetBackground(const CImageWidgetPtr& background)
{
    if (m_Background)
    {
        // Replaced: out of sight at once, out of the list at the next update.
        m_Background->AddFlags(FlagHidden);
        RemoveWidget(m_Background.get());
    }
    // A null background leaves the window without one.
    m_Background = background;
    if (!background) return;
    background->SetAnchors(kAllAnchors);
    graphics::CImage& image = background->GetImage();
    image.SetFlags(image.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    AddWidget(background);
}

// ---- size ------------------------------------------------------------------------------------------

void CWindow::SetSize(float width, float height)
{
    // The base size is set first; rounding below starts from the size as the base stored it.
    CBaseWidget::SetSize(width, height);
    if (!m_Background || (m_TileStep.x == 0 && m_TileStep.y == 0)) return;
    // The size set again is not rounded again: it may not be a float of its own whole numbers.
    if (m_TileRounding) return;
    // Rounded from the size as held.
    if (const auto grown =
            TileStepSize(m_Background->GetImage().GetTextureSize(), m_TileStep, m_Size.x, m_Size.y))
    {
        // The flag makes the nested call return after the base SetSize, so a grown size is set
        // once and not rounded again; it is cleared so the next outside call rounds.
        m_TileRounding = true;
        SetSize(grown->x, grown->y);
        m_TileRounding = false;
    }
}

FloatVector CWindow::GetPreferredSize() const
{
    // The background texture's full size in pixels.
    if (!m_Background) return FloatVector(0, 0);
    return FloatVector(m_Background->GetImage().GetTextureSize());
}

// ---- loading ---------------------------------------------------------------------------------------

void CWindow::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    // Sounds, effects, tile steps, insets, background and tool tip come from the found template t;
    // the Lua state, action script, event table and "moveable" come from the element itself.
    const CLoadHold hold(this, element, templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "window_template");
    const core::CSettingsGroup& t = *held;

    // Cleared first, so a reload starts with no sounds before the template is read.
    m_OpenSound = StringA88();
    m_CloseSound = StringA88();
    t.ReadFixedString(StringA88("open_sound"), m_OpenSound);
    t.ReadFixedString(StringA88("close_sound"), m_CloseSound);
    m_ShowEffect = t.GetWString(StringA88("show_effect"));
    m_HideEffect = t.GetWString(StringA88("hide_effect"));
    // Kept so StartEffect's warning can name the file that named the effects.
    m_EffectsFile = core::CSettings::FileOf(t);
    m_TileStep = IntVector(t.GetInt(StringA88("tile_step_x")), t.GetInt(StringA88("tile_step_y")));

    // An empty "lua" value means no state. A name with no registered state logs a warning and also
    // leaves the window with no state.
    const std::string& luaName = element.GetValue(StringA88("lua"));
    lua::CLua* state = luaName.empty() ? nullptr : lua::CLua::GetLua(luaName);
    if (!luaName.empty() && !state)
        WarnOnce(element, "lua", luaName, "names no Lua state; no handlers are called");
    SetLua(state);
    m_ActionScript = element.GetValue(StringA88("on_action_script"));
    SetLuaTable(element.GetValue(StringA88("lua_overload_table")));

    FloatInsets insets;
    ReadNamedInsets(t, "insets", insets);
    SetInsets(insets);

    // Left as it was when the key is absent (true on a new window); any value other than exactly
    // "true" turns dragging off.
    if (element.IsValue(StringA88("moveable")))
        m_Moveable = element.GetValue(StringA88("moveable")) == "true";

    StringA88 backgroundName;
    t.ReadFixedString(StringA88("background"), backgroundName);
    // Built even from an empty name, so the window always gets a background widget; only a
    // non-empty name that finds no texture is warned about.
    CImageWidgetPtr background(new CImageWidget(backgroundName, StringA88(), CWidget::LayerTop, 0));
    if (!backgroundName.empty() && !background->GetImage().GetTexture())
        WarnOnce(t, "background", backgroundName.c_str(), "names no texture");

    // Dropped on every load and rebuilt below only when the template names a label template.
    m_ToolTipLabel.reset();
    m_ToolTipBackground.reset();
    m_ToolTipInsets = IntInsets();
    if (!t.GetValue(StringA88("label_template")).empty())
    {
        // Held: a script its load runs may load the window again, which lets this label go.
        const CLabelWidgetPtr label(new CLabelWidget());
        m_ToolTipLabel = label;
        label->Load(t, templates);
        label->SetJustifications(JustifyCenterH, JustifyTop);
        label->SetFlags(FlagHidden);
        label->SetInsets(FloatInsets());
        label->SetDrawFrame(false);

        StringA88 frameName;
        t.ReadFixedString(StringA88("tool_tip_background"), frameName);
        if (!frameName.empty())
        {
            // The frame is a separate widget, not added as a child; DoDraw draws it and DoUpdate
            // places it.
            m_ToolTipBackground = new CImageWidget(frameName, StringA88(), CWidget::LayerTop, 0);
            graphics::CImage& image = m_ToolTipBackground->GetImage();
            image.SetFlags(image.GetFlags() | graphics::CImage::FlagBoxImage);

            FloatInsets frame;
            ReadNamedInsets(t, "tool_tip_background_insets", frame);
            // Each inset is truncated to an int; 3.7 becomes 3.
            m_ToolTipInsets = IntInsets(TruncToInt(frame.left), TruncToInt(frame.right),
                                        TruncToInt(frame.top), TruncToInt(frame.bottom));

            // Words are found as substrings, and "left" is tested before "right", "top" before
            // "bottom". For example, "top_left" gives left and top, and an empty value centres on
            // both axes.
            const std::string& j = t.GetValue(StringA88("label_justification"));
            auto has = [&j](const char* word) { return j.find(word) != std::string::npos; };
            const int h = has("left") ? JustifyLeft : has("right") ? JustifyRight : JustifyCenterH;
            const int v = has("top") ? JustifyTop : has("bottom") ? JustifyBottom : JustifyCenterV;
            label->SetJustifications(h, v);
            const bool multiLine = t.GetBool(StringA88("multi_string_flag"));
            label->SetWordBreak(multiLine);
            float width = 0;
            // Range-checked to [0, kMaxReach] and left at 0 when absent; only a multi-line label
            // gets this width.
            core::ReadFloatInRange(t, StringA88("label_width"), width, 0, core::kMaxReach);
            if (multiLine) label->SetSize(width, 0);
        }
        if (t.IsValue(StringA88("tool_tip_color"))) label->SetColor(t.GetColor(StringA88("tool_tip_color")));
        if (t.IsValue(StringA88("tool_tip_bkcolor")))
            label->SetTextBackgroundColor(t.GetColor(StringA88("tool_tip_bkcolor")));
    }

    // The window takes the background's own size, possibly grown to tile steps, and the background
    // is stretched to the result before it replaces the old one.
    SetSize(background->GetSize().x, background->GetSize().y);
    background->SetSize(m_Size.x, m_Size.y);
    SetBackground(background);

    // Runs last, so the common keys apply after the window-specific setup.
    CBaseWidget::Load(element, templates);
}

// ---- opening and closing ---------------------------------------------------------------------------

void CWindow::StartEffect(std::u16string& name)
{
    // An empty name means no effect is set or it was already used.
    if (name.empty()) return;
    EffectFactory& factory = EffectFactory::Instance();
    if (factory.IsRegistered(name))
        AddEffect(factory.Create(name));
    else
        WarnOnce(m_EffectsFile, "effect", WideToUtf8(name),
                 "names no effect type; the window opens or closes without it");
    // Cleared even when unknown, so each named effect starts at most once per Load.
    name.clear();
}

void CWindow::OnOpen()
{
    // Holds the window alive while the sound plays and the effect starts.
    CSelfHold hold(this);
    PlayWidgetSound(m_OpenSound);
    StartEffect(m_ShowEffect);
}

bool CWindow::OnClose()
{
    CSelfHold hold(this);
    PlayWidgetSound(m_CloseSound);
    StartEffect(m_HideEffect);
    // Closing is never refused here.
    return true;
}

// ---- actions and input -----------------------------------------------------------------------------

void CWindow::OnChildAction(const char* action, CWidget* sender)
{
    CSelfHold hold(this);
    // The base handling always runs before any Lua is asked.
    CBaseWidget::OnChildAction(action, sender);
    if (!m_Events.GetLua()) return;
    // With no event table, only the named global script hears actions. With a table set, the
    // action script is not called and the table's handler is used instead.
    if (m_Events.GetTable().empty())
    {
        if (!m_ActionScript.empty()) m_Events.CallGlobal(m_ActionScript, this, action, sender);
        return;
    }
    bool called = false;
    m_Events.Call<void>(Ev::EventOnChildAction, called, this, action, sender);
}

bool CWindow::OnChar(char16_t ch, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    // Lua's return value is used only when a handler actually ran, as the flag reports; otherwise
    // the base window answers. Every input handler below follows the same pattern.
    const bool r = m_Events.Call<bool>(Ev::EventOnChar, called, this, int(ch), modifiers, keyData, broadcast);
    return called ? r : CBaseWindow::OnChar(ch, modifiers, keyData, broadcast);
}

bool CWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    const bool r = m_Events.Call<bool>(Ev::EventOnKeyDown, called, this, key, modifiers, keyData, broadcast);
    return called ? r : CBaseWindow::OnKeyDown(key, modifiers, keyData, broadcast);
}

bool CWindow::OnKeyUp(int key, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    const bool r = m_Events.Call<bool>(Ev::EventOnKeyUp, called, this, key, modifiers, keyData, broadcast);
    return called ? r : CBaseWindow::OnKeyUp(key, modifiers, keyData, broadcast);
}

bool CWindow::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    if (m_Dragging)
    {
        const core::CApplication* app = core::CApplication::Instance();
        // Without an application, a 1024×768 screen is assumed.
        const IntVector screen = app ? app->GetRenderer().GetSourceResolution() : IntVector(1024, 768);
        const FloatVector abs = GetAbsPos(true);
        float lowX = 0, highX = float(screen.x) - m_Size.x;
        float lowY = 0, highY = float(screen.y) - m_Size.y;
        // A window larger than the screen gets a reversed range. For example, screen 1024 and
        // width 1200 give [0, −176], swapped to [−176, 0], so the window can slide to show either
        // edge.
        if (highX < lowX) std::swap(lowX, highX);
        if (highY < lowY) std::swap(lowY, highY);
        // pos and m_DragAnchor are both in window space, so the window moves by the pointer's
        // travel since the press. With abs (100,50), anchor (10,10) and pos (30,15), wanted is
        // (120,55).
        const FloatVector wanted = abs + (FloatVector(pos) - m_DragAnchor);
        const FloatVector limited(std::clamp(wanted.x, lowX, highX), std::clamp(wanted.y, lowY, highY));
        // The offset shifts by the clamped move, leaving the parent's part of the absolute
        // position unchanged.
        const FloatVector offset = m_Offset + (limited - abs);
        SetOffset(offset.x, offset.y);
        return true;
    }
    bool called = false;
    const bool r = m_Events.Call<bool>(Ev::EventOnMouseMove, called, this, pos, modifiers, broadcast);
    return called ? r : CBaseWindow::OnMouseMove(pos, modifiers, broadcast);
}

bool CWindow::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    const bool r =
        m_Events.Call<bool>(Ev::EventOnMouseDown, called, this, pos, int(button), modifiers, broadcast);
    // A handled press never starts a drag.
    if (called ? r : CBaseWindow::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    // Only a press delivered to this window, inside its bounds (half-open) and with dragging
    // allowed, starts a drag.
    if (broadcast) return false;
    if (!m_Moveable || pos.x < 0 || pos.y < 0 || float(pos.x) >= m_Size.x || float(pos.y) >= m_Size.y)
        return false;
    m_Dragging = true;
    m_DragAnchor = FloatVector(pos);
    return true;
}

bool CWindow::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    // Any release ends a drag, broadcast or not, before the handlers run.
    m_Dragging = false;
    bool called = false;
    const bool r =
        m_Events.Call<bool>(Ev::EventOnMouseUp, called, this, pos, int(button), modifiers, broadcast);
    return called ? r : CBaseWindow::OnMouseUp(pos, button, modifiers, broadcast);
}

bool CWindow::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    const bool r = m_Events.Call<bool>(Ev::EventOnDoubleClick, called, this, pos, modifiers, broadcast);
    return called ? r : CBaseWindow::OnDoubleClick(pos, modifiers, broadcast);
}

bool CWindow::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    const bool r = m_Events.Call<bool>(Ev::EventOnMouseWheel, called, this, pos, steps, modifiers, broadcast);
    return called ? r : CBaseWindow::OnMouseWheel(pos, steps, modifiers, broadcast);
}

// ---- Lua's Super calls -----------------------------------------------------------------------------

bool CWindow::SuperOnChar(int ch, int modifiers, int keyData, bool broadcast)
{
    // Lua's int is narrowed to 16 bits.
    return CBaseWindow::OnChar(static_cast<char16_t>(ch), modifiers, keyData, broadcast);
}
bool CWindow::SuperOnKeyDown(int key, int modifiers, int keyData, bool broadcast)
{
    return CBaseWindow::OnKeyDown(key, modifiers, keyData, broadcast);
}
bool CWindow::SuperOnKeyUp(int key, int modifiers, int keyData, bool broadcast)
{
    return CBaseWindow::OnKeyUp(key, modifiers, keyData, broadcast);
}
bool CWindow::SuperOnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    return CBaseWindow::OnMouseMove(pos, modifiers, broadcast);
}
bool CWindow::SuperOnMouseDown(const IntVector& pos, int button, int modifiers, bool broadcast)
{
    MouseButtons b;
    // A button number ToMouseButton cannot convert returns false without calling the base.
    return ToMouseButton(button, b) && CBaseWindow::OnMouseDown(pos, b, modifiers, broadcast);
}
bool CWindow::SuperOnMouseUp(const IntVector& pos, int button, int modifiers, bool broadcast)
{
    MouseButtons b;
    return ToMouseButton(button, b) && CBaseWindow::OnMouseUp(pos, b, modifiers, broadcast);
}
bool CWindow::SuperOnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    return CBaseWindow::OnDoubleClick(pos, modifiers, broadcast);
}
bool CWindow::SuperOnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    return CBaseWindow::OnMouseWheel(pos, steps, modifiers, broadcast);
}
void CWindow::SuperOnChildAction(const char* action, CWidget* sender)
{
    CBaseWidget::OnChildAction(action, sender);
}

// ---- tool tips -------------------------------------------------------------------------------------

IntRect CWindow::ToolTipBox(const FloatVector& offset, const FloatVector& size) const
{
    // Offset and size are truncated; with a frame, the box shrinks by the insets. For example,
    // offset (10.9,20), size (100,30) and insets left 2, right 3, top 4, bottom 5 give
    // (12,24,95,21).
    IntRect r(TruncToInt(offset.x), TruncToInt(offset.y), TruncToInt(size.x), TruncToInt(size.y));
    if (!m_ToolTipBackground) return r;
    const IntInsets& in = m_ToolTipInsets;
    return IntRect(r.x + in.left, r.y + in.top, r.width - in.left - in.right, r.height - in.top - in.bottom);
}

void CWindow::ShowToolTip(const IntVector& position, const std::u16string& text)
{
    if (!m_ToolTipLabel) return;
    CLabelWidget& label = *m_ToolTipLabel;
    label.SetText(text);
    // Clearing every flag shows the label.
    label.SetFlags(0);
    label.ResizeToFitText(true);
    const FloatVector size = label.GetSize();
    // The label's top centre is placed at position.
    const FloatVector corner(float(position.x) - size.x / 2.0f, float(position.y));
    IntRect box = ToolTipBox(corner, size);
    // Left and top are pushed in first, then right and bottom are pulled back, so the right and
    // bottom edges win when the box is larger than the window. For example, width 300, x 250 and
    // box width 100 give x 200.
    if (box.x < 0) box.x = 0;
    if (box.y < 0) box.y = 0;
    if (float(box.x + box.width) > m_Size.x) box.x = TruncToInt(m_Size.x) - box.width;
    if (float(box.y + box.height) > m_Size.y) box.y = TruncToInt(m_Size.y) - box.height;
    IntVector at(box.x, box.y);
    // The clamped box is the inset one, so the label's offset moves back out by the left and top
    // insets.
    if (m_ToolTipBackground) at = IntVector(at.x - m_ToolTipInsets.left, at.y - m_ToolTipInsets.top);
    label.SetOffset(float(at.x), float(at.y));
}

void CWindow::HideToolTip()
{
    if (m_ToolTipLabel) m_ToolTipLabel->SetFlags(FlagHidden);
}

// ---- frame -----------------------------------------------------------------------------------------

void CWindow::DoDraw(graphics::CRenderer* renderer)
{
    CSelfHold hold(this);
    bool called = false;
    // Lua's draw runs first and cannot stop the base draw.
    m_Events.Call<void>(Ev::EventDoDraw, called, this, renderer);
    CBaseWindow::DoDraw(renderer);
    // The tool tip is drawn after the window and its children, frame under label.
    if (!m_ToolTipLabel || (m_ToolTipLabel->GetFlags() & FlagHidden)) return;
    // Local references keep both widgets alive while they draw, even if a reload drops the
    // members.
    const CLabelWidgetPtr label = m_ToolTipLabel;
    if (const CImageWidgetPtr frame = m_ToolTipBackground) frame->Draw(renderer);
    label->Draw(renderer);
}

void CWindow::DoUpdate()
{
    CSelfHold hold(this);
    bool called = false;
    // Lua's update runs before the frame is placed and before the base update.
    m_Events.Call<void>(Ev::EventDoUpdate, called, this);
    if (m_ToolTipBackground && m_ToolTipLabel)
    {
        // The frame follows the axis-aligned bounds of the label's four corners on every update.
        const misc::Poly4 poly = m_ToolTipLabel->GetPoly();
        float x0 = poly.points[0].x, y0 = poly.points[0].y, x1 = x0, y1 = y0;
        for (const FloatVector& p : poly.points)
        {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        const IntRect box = ToolTipBox(FloatVector(x0, y0), FloatVector(x1 - x0, y1 - y0));
        m_ToolTipBackground->SetOffset(float(box.x), float(box.y));
        m_ToolTipBackground->SetSize(float(box.width), float(box.height));
    }
    CBaseWindow::DoUpdate();
}

} // namespace ko::gui
