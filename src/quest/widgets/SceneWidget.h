// Shows one scene of the running level and turns the mouse into script runs: the object under the mouse
// becomes the level's focused object, a click runs the hit object's click script as a script thread (a
// click on nothing is a wrong click). With a border it draws a black field, a background and a close
// button, and reports its closing to the scripts.
#pragma once

#include "quest/model/Scene.h"

#include "core/math/FloatMatrix.h"
#include "gui/Widget.h"

#include <string>

namespace ko::gui
{
class CButtonWidget;
class CImageWidget;
} // namespace ko::gui

namespace qe
{

class CSceneWidget : public ko::gui::CWidget
{
public:
    CSceneWidget();
    // Null templates read as the empty group.
    CSceneWidget(const std::string& templateId, bool showBorder, const ko::core::CSettingsGroup* templates);
    ~CSceneWidget() override;

    void SetSize(float width, float height) override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseMove(const ko::misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                     bool broadcast) override;
    bool OnMouseUp(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                   bool broadcast) override;
    void Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates) override;
    void DoDraw(ko::graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    void SetScene(CScene* scene);
    CScene* GetScene() const { return m_Scene.get(); }
    // A copy: the scene may go (SetScene) while a script keeps the answer.
    StringA88 GetSceneId() const;
    void CloseChildScenes();
    void CloseChildSceneById(StringA88 id, bool flag);
    void RunMouseCickScript(CBaseSceneObject* object, const FloatVector& pos);
    void RunIventoryClickScript(CBaseSceneObject* object);
    void SetInitPos(const FloatVector& pos) { m_InitPos = ko::core::HeldReach(pos); }
    const FloatVector& GetInitPos() const { return m_InitPos; }
    void SetCloseButtonText(const std::u16string& text);
    void UpdateCloseButtonPos();
    void DisableCloseButton(bool disable);
    ko::gui::CButtonWidget* GetCloseButton() const { return m_CloseButton.get(); }
    ko::gui::CImageWidget* GetBackground() const { return m_Background.get(); }
    bool IsDead() const { return m_Dead; }
    bool GetShowBorder() const { return m_ShowBorder; }
    const FloatVector& GetSceneOrigin() const { return m_Origin; }
    void SetTransformationMatrix(const ko::misc::FloatMatrix& matrix) { m_Matrix = matrix; }
    const ko::misc::FloatMatrix& GetTransformationMatrix() const { return m_Matrix; }
    // The mouse move again, at the framework cursor's position.
    void UpdateFocusedObject();

    // The object-script runner, as the level calls it.
    static void RunObjectScript(int index, CBaseSceneObject* object, bool click, bool wrongItem);
    static void RunMouseEnterScript(CBaseSceneObject* object);
    static void RunMouseLeaveScript(CBaseSceneObject* object);

    // The first object of the total child list under the scene point p, else the first area; null for
    // none. Disabled, hidden and removed objects, and the children of such groups, are passed over.
    static CBaseSceneObject* HitTest(CScene& scene, const FloatVector& p);

private:
    void LoadTemplate(const std::string& templateId, const ko::core::CSettingsGroup& templates);
    void Close(bool flag);
    // q: the widget point with the drawing transform undone; hits nothing when hit is false.
    void HandleClick(const FloatVector& q, bool hit);

    boost::intrusive_ptr<ko::gui::CImageWidget> m_Background;
    boost::intrusive_ptr<ko::gui::CButtonWidget> m_CloseButton;
    CScenePtrT m_Scene;
    FloatVector m_Origin;
    bool m_ShowBorder = false;
    FloatVector m_InitPos;
    std::u16string m_CloseButtonText;
    bool m_Dead = false;
    ko::misc::FloatMatrix m_Matrix;
};

using CSceneWidgetPtrT = boost::intrusive_ptr<CSceneWidget>;

} // namespace qe
