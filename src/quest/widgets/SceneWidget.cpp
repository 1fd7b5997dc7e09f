/*
 * Shows one scene inside insets, optionally with a border, a background image and a close button
 * taken from a named template. Mouse moves are hit-tested against the scene to set the level's
 * focused object. Clicks are mapped back through the inverse of the drawing transform and
 * hit-tested, then either start the object's click script or run the level's wrong-click
 * functions. Closing and most click steps call level Lua functions, so the handlers hold this
 * widget and the objects they use for the whole call.
 */
#include "quest/widgets/SceneWidget.h"

#include "quest/model/Area.h"
#include "quest/model/Level.h"
#include "quest/model/LevelScripts.h"
#include "quest/model/SceneGroup.h"
#include "quest/threads/ObjectScripts.h"
#include "quest/widgets/Cursor.h"

#include "core/settings/SettingsGroup.h"
#include "graphics/render/Renderer.h"
#include "gui/Cursor.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "lua/host/Lua.h"

#include <strings.h>

namespace qe
{

using ko::misc::FloatMatrix;
using ko::misc::IntVector;
using ko::misc::detail::TruncToInt;

namespace
{
const char* const kLevelState = "qe_level";

// False when the level state is missing; otherwise the function's boolean answer.
bool LevelStateAnswer(const char* name)
{
    ko::lua::CLua* lua = ko::lua::CLua::GetLua(kLevelState);
    return lua && lua->CallLuaFunction<bool>(name);
}

// HitTest passes over scene objects that have any of these flags, or whose parent group has one;
// areas are checked only for ObjectFlagDisable.
constexpr int kMouseBlind = CBaseSceneObject::ObjectFlagDisable | CBaseSceneObject::ObjectFlagHidden |
                            CBaseSceneObject::ObjectFlagRemoved;

FloatVector Truncated(float x, float y)
{
    return FloatVector(float(TruncToInt(x)), float(TruncToInt(y)));
}
} // namespace

CSceneWidget::CSceneWidget() : CWidget(StringA88(), LayerTop, 0) {}

CSceneWidget::CSceneWidget(const std::string& templateId, bool showBorder,
                           const ko::core::CSettingsGroup* templates)
    : CWidget(StringA88(), showBorder ? 10 : 0, 0), m_ShowBorder(showBorder)
{
    // Runs after m_ShowBorder is set, since LoadTemplate builds the button and the background only
    // for a bordered widget; with no templates the empty group is used.
    LoadTemplate(templateId, templates ? *templates : ko::core::CSettingsGroup::Empty());
}

CSceneWidget::~CSceneWidget() = default;

void CSceneWidget::Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates)
{
    const ko::gui::CLoadHold hold(this, element, templates);
    // The attribute can only turn the border on; a widget built with one keeps it.
    if (element.GetValue(StringA88("show_border")) == "true") m_ShowBorder = true;
    LoadTemplate(element.GetValue(StringA88("scene_widget_template")), templates);
    CWidget::Load(element, templates);
}

void CSceneWidget::LoadTemplate(const std::string& templateId, const ko::core::CSettingsGroup& templates)
{
    // Held: the button's load may run a script that takes the template from its tree.
    const ko::core::HeldGroupPtrT held = ko::core::HeldGroup(
        templates.GetChildByAttribute(StringA88("scene_widget_template"), StringA88("id"), templateId));
    const ko::core::CSettingsGroup& tmpl = *held;
    // The template is looked up and held even without a border, but only a bordered widget uses
    // it.
    if (!m_ShowBorder) return;

    // A second template replaces the first one's button instead of adding another.
    if (m_CloseButton)
    {
        // Hidden, removed and purged before the new button is made, so only one close button stays
        // among the children.
        m_CloseButton->AddFlags(FlagHidden);
        RemoveWidget(m_CloseButton.get());
        PurgeDeadWidgets();
    }
    m_CloseButton = new ko::gui::CButtonWidget();
    m_CloseButton->Load(tmpl, templates);
    // This offset holds until the widget's next SetSize or SetCloseButtonText, which centre the
    // button at the bottom.
    m_CloseButton->SetOffset(40, 40);
    m_CloseButton->SetText(m_CloseButtonText);
    const FloatVector preferred = m_CloseButton->GetPreferredSize();
    m_CloseButton->SetSize(preferred.x, preferred.y);
    AddWidget(m_CloseButton);

    // The background is not a child widget: DoDraw draws it directly, under everything else, and
    // each bordered template makes a new one.
    m_Background = new ko::gui::CImageWidget(StringA88(tmpl.GetValue(StringA88("background")).c_str()),
                                             StringA88(), LayerTop, 0);
    m_Background->SetSize(GetSize().x, GetSize().y);
    ko::graphics::CImage& image = m_Background->GetImage();
    image.SetFlags(image.GetFlags() | ko::graphics::CImage::FlagBoxImage | ko::graphics::CImage::FlagIntDest);

    ko::gui::FloatInsets insets;
    ko::gui::ReadNamedInsets(tmpl, "insets", insets);
    // m_Origin takes the new insets only at the next SetScene.
    SetInsets(insets);
}

void CSceneWidget::SetScene(CScene* scene)
{
    const ko::gui::FloatInsets& insets = GetInsets();
    // Example: insets of 10 on every side and a scene of 800 by 600 give a widget of 820 by 620,
    // with the scene drawn from (10, 10). With no scene the size is the insets alone and the
    // origin stays.
    FloatVector size(insets.left + insets.right, insets.top + insets.bottom);
    m_Scene = scene;
    if (scene)
    {
        m_Origin = FloatVector(insets.left, insets.top);
        size += scene->GetSize();
        if (scene->ReadFlag(CScene::FlagSceneInNewWindow))
        {
            // The widget moves so that its scene field, not its inset corner, lands at the scene's
            // offset.
            const FloatVector at = scene->GetOffset() - m_Origin;
            SetOffset(at.x, at.y);
        }
    }
    SetSize(size.x, size.y);
    if (m_Background) m_Background->SetSize(size.x, size.y);
}

StringA88 CSceneWidget::GetSceneId() const
{
    return m_Scene ? m_Scene->GetId() : StringA88();
}

void CSceneWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    UpdateCloseButtonPos();
}

void CSceneWidget::SetCloseButtonText(const std::u16string& text)
{
    m_CloseButtonText = text;
    if (!m_CloseButton) return;
    m_CloseButton->SetText(text);
    const FloatVector preferred = m_CloseButton->GetPreferredSize();
    m_CloseButton->SetSize(preferred.x, preferred.y);
    UpdateCloseButtonPos();
}

void CSceneWidget::UpdateCloseButtonPos()
{
    if (!m_CloseButton) return;
    const FloatVector button = m_CloseButton->GetSize();
    // Example: a widget of 820 by 620 and a button of 100 by 30 give the offset (360, 590),
    // centred and flush with the bottom.
    m_CloseButton->SetOffset(GetSize().x / 2 - button.x / 2, GetSize().y - button.y);
}

void CSceneWidget::DisableCloseButton(bool disable)
{
    if (!m_CloseButton) return;
    if (disable)
        m_CloseButton->AddFlags(FlagDisabled);
    else
        m_CloseButton->RemFlags(FlagDisabled);
}

void CSceneWidget::OnChildAction(const char* action, CWidget* sender)
{
    const ko::gui::CSelfHold hold(this);
    CWidget::OnChildAction(action, sender);
    // Every child action reaches the base first. Only the close button's "pressed", compared
    // without case, closes the scene, after the parent hears "close_button_pressed".
    if (!sender || sender != m_CloseButton.get() || !action || strcasecmp(action, "pressed") != 0) return;
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("close_button_pressed", this);
    Close(false);
}

void CSceneWidget::Close(bool flag)
{
    const ko::gui::CSelfHold hold(this);
    // Set before the three level calls; flag goes only to the two close calls.
    m_Dead = true;
    CSceneWidget* self = this;
    CallLevelFunction("quest._OnCloseScene", self, flag);
    CallLevelFunction("quest.OnCloseScene", self, flag);
    CallLevelFunction("quest.OnLevelChanged");
}

void CSceneWidget::CloseChildScenes()
{
    const ko::gui::CSelfHold hold(this);
    // A snapshot: closing runs scripts that may add or remove children.
    const WidgetList children = GetWidgets();
    for (const ko::gui::CWidgetPtr& child : children)
        if (CSceneWidget* scene = dynamic_cast<CSceneWidget*>(child.get())) scene->Close(false);
}

// id by value: it may name a child's scene, which the closing scripts can drop before the next compare.
void CSceneWidget::CloseChildSceneById(StringA88 id, bool flag)
{
    const ko::gui::CSelfHold hold(this);
    const WidgetList children = GetWidgets();
    for (const ko::gui::CWidgetPtr& child : children)
        if (CSceneWidget* scene = dynamic_cast<CSceneWidget*>(child.get()))
            if (scene->GetSceneId() == id) scene->Close(flag);
}

// Scene objects are tried in child-list order before any area, so an object over an area wins and
// the first one that contains the point is returned. Only the object's own parent group is checked
// for the blind flags.
CBaseSceneObject* CSceneWidget::HitTest(CScene& scene, const FloatVector& p)
{
    for (const CBaseSceneObjectPtrT& object : scene.GetChildList())
    {
        if (object->GetObjectFlags() & kMouseBlind) continue;
        if (const CSceneGroup* group = object->GetParentGroup())
            if (group->GetObjectFlags() & kMouseBlind) continue;
        if (object->IsContains(p)) return object.get();
    }
    for (const CAreaPtrT& area : scene.GetAreaList())
    {
        if (area->ReadObjectFlag(CBaseSceneObject::ObjectFlagDisable)) continue;
        if (area->IsContains(p)) return area.get();
    }
    return nullptr;
}

bool CSceneWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    if (CBaseWidget::OnMouseMove(pos, modifiers, broadcast)) return true;
    if (broadcast) return false;
    const CScenePtrT scene = m_Scene;
    const boost::intrusive_ptr<CLevel> level(scene ? scene->GetParentLevel() : nullptr);
    // Without a scene or a level the move is still taken, and the focus is left as it was.
    if (!level) return true;
    // The drawing transform is not undone here, only for clicks.
    const FloatVector p = Truncated(float(pos.x) - m_Origin.x, float(pos.y) - m_Origin.y);
    if (CBaseSceneObject* hit = HitTest(*scene, p))
    {
        level->UpdateFocusedObject(hit);
        return true;
    }
    // A miss clears the focus only when pos is not right of or below the widget; a point left of
    // it or above it still clears the focus.
    if (float(pos.x) <= GetSize().x && float(pos.y) <= GetSize().y) level->UpdateFocusedObject(nullptr);
    return true;
}

bool CSceneWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    if (CBaseWidget::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    bool invertible = false;
    const FloatMatrix inverse = ko::misc::MatrixInvert(m_Matrix, &invertible);
    // A transform without an inverse (a scale of 0) shows nothing of the scene: a click there is not
    // a wrong click, it is ignored. Without a scene a click is a wrong click as ever.
    if (!invertible)
    {
        if (!m_Scene) HandleClick(FloatVector(float(pos.x), float(pos.y)), false);
        return true;
    }
    // Example: an m_Matrix that scales by 2, origin (10, 10) and pos (110, 50) give (100, 40),
    // then (50, 20) through the inverse, so q = (60, 30). HandleClick subtracts the origin again
    // and tests the scene point (50, 20).
    const FloatVector local = Truncated(float(pos.x) - m_Origin.x, float(pos.y) - m_Origin.y) * inverse;
    const FloatVector q =
        Truncated(float(TruncToInt(local.x)) + m_Origin.x, float(TruncToInt(local.y)) + m_Origin.y);
    HandleClick(q, true);
    return true;
}

bool CSceneWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    return CWidget::OnMouseUp(pos, button, modifiers, broadcast);
}

void CSceneWidget::HandleClick(const FloatVector& q, bool hit)
{
    // abs adds the widget's absolute position to q; it is the point handed to the click scripts.
    const FloatVector abs = GetAbsPos(false) + q;
    if (const CScenePtrT scene = hit ? m_Scene : CScenePtrT())
        // q is whole already; the origin may not be, and the scene point keeps its fraction.
        if (const CBaseSceneObjectPtrT object =
                HitTest(*scene, FloatVector(q.x - m_Origin.x, q.y - m_Origin.y)))
        {
            // Held from the hit on: every script the click runs, the first included, may remove it.
            RunMouseCickScript(object.get(), abs);
            return;
        }
    // A miss, or a click with no scene, runs nothing while a click script's thread is running.
    // Otherwise the three level functions run in this order.
    if (IsClickThreadRunning()) return;
    CallLevelFunction("cursor_lua_widget.AllowChangeCursor");
    CallLevelFunction("wrong_click", abs);
    CallLevelFunction("clear_cursor");
}

void CSceneWidget::RunMouseCickScript(CBaseSceneObject* object, const FloatVector& pos)
{
    // Held before the first script runs: "IsClikThread" may remove it as well as the click script.
    const CBaseSceneObjectPtrT hold(object);
    if (IsClickThreadRunning()) return;
    // Cleared before the script and read back after it: only a true answer gives
    // quest.right_click, and a missing level state gives wrong_click.
    CallLevelFunction("quest.SetModifyFlag", false);
    CCursor::Instance().SetIsDrag(false);
    CallLevelFunction("quest.SetClickPos", pos);
    // Both click and wrongItem are set, so the click events wrap the script, and an object without
    // a script still reaches CreateScript with the empty function.
    RunObjectScript(CBaseSceneObject::ScriptMouseClick, object, true, true);
    CallLevelFunction(LevelStateAnswer("quest.GetModifyFlag") ? "quest.right_click" : "wrong_click", pos);
    CallLevelFunction("clear_cursor");
}

void CSceneWidget::RunIventoryClickScript(CBaseSceneObject* object)
{
    // wrongItem is false, so an object and group without this script, or a chunk that fails, start
    // no thread.
    RunObjectScript(CBaseSceneObject::ScriptInventoryClick, object, true, false);
}

void CSceneWidget::RunObjectScript(int index, CBaseSceneObject* object, bool click, bool wrongItem)
{
    ::qe::RunObjectScript(index, object, click, wrongItem);
}

void CSceneWidget::RunMouseEnterScript(CBaseSceneObject* object)
{
    ::qe::RunMouseEnterScript(object);
}

void CSceneWidget::RunMouseLeaveScript(CBaseSceneObject* object)
{
    ::qe::RunMouseLeaveScript(object);
}

void CSceneWidget::UpdateFocusedObject()
{
    // The framework cursor's position is on the screen; the move expects it in this widget's space.
    // Subtracted as floats and saturated, as widgets map the cursor: a window moved far off gives the
    // nearest position an int holds, never an overflow.
    const IntVector screen = ko::gui::CCursor::Instance().GetPosition();
    const FloatVector at = GetAbsPos(true);
    OnMouseMove(IntVector(TruncToInt(float(screen.x) - at.x), TruncToInt(float(screen.y) - at.y)), 0, false);
}

void CSceneWidget::DoDraw(ko::graphics::CRenderer* renderer)
{
    if (!renderer) return;
    const ko::gui::CSelfHold hold(this);
    // The background is drawn first, the scene above it, and the child widgets such as the close
    // button last. The guard has restored the state by then, so the clip does not reach the
    // children.
    if (m_Background) m_Background->Draw(renderer);
    if (const CScenePtrT scene = m_Scene)
    {
        ko::graphics::CRenderStateGuard guard(*renderer);
        renderer->ApplyMatrix(m_Matrix * ko::misc::MatrixTranslation(m_Origin.x, m_Origin.y));
        if (m_ShowBorder)
        {
            const ko::misc::Poly4 field =
                ko::misc::Poly4FromRect(ko::misc::FloatRect(0, 0, scene->GetSize().x, scene->GetSize().y));
            // With a border the scene is clipped to its own rectangle and drawn over black.
            renderer->SetClipPoly(field);
            renderer->RenderFilledPoly4(field, ko::graphics::Color(0, 0, 0, 255));
        }
        scene->DrawGame(renderer);
    }
    CBaseWidget::DoDraw(renderer);
}

void CSceneWidget::DoUpdate()
{
    if (const CScenePtrT scene = m_Scene) scene->UpdateObjects();
}

} // namespace qe
