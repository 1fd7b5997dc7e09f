/*
 * Declares the quest engine's widgets, the game cursor and the objects box as classes in a
 * mluabind namespace declaration that the caller passes in, each Add function appending its
 * classes to it in a fixed order. Members whose signatures a script cannot use as they stand go
 * through small free functions here: the cursor's drawing, the box's entry constructor, insertion
 * and snapshot iterators, and the scene widget's mouse handlers, which turn a script's number into
 * a mouse button. Nothing here keeps state between calls.
 */
#include "quest/luaapi/QuestWidgetsLuaApi.h"

#include "quest/model/Level.h"
#include "quest/widgets/AlphaImageWidget.h"
#include "quest/widgets/Cursor.h"
#include "quest/widgets/ObjectsBoxWidget.h"
#include "quest/widgets/SceneWidget.h"

#include "core/settings/SettingsGroup.h"
#include "graphics/render/Renderer.h"
#include "gui/widgets/ButtonWidget.h"
#include "lua/binding/Declare.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/binding/InstanceTable.h"
#include "lua/host/Lua.h"

#include <vector>

using namespace mluabind;

namespace qe
{

namespace
{
using ko::graphics::CImage;
using ko::misc::IntVector;

// A walk over the box's entries as they were when it was asked for: the loop may insert or remove, and
// an entry it holds stays alive.
template <bool Const> class BoxIterator
{
public:
    using Element = BoxItem;
    // Const changes nothing in the walk itself; it only sets this flag, which makes the two
    // aliases below distinct types for the mutable and the const GetObjects.
    static constexpr bool IsConstIterator = Const;

    // Whether default-built or built over an empty box, the iterator is at the end from the start.
    BoxIterator() = default;
    explicit BoxIterator(const CObjectsBox::ItemList& items) : m_Items(items.begin(), items.end()) {}

    // Stopping at the end means that calling Next past the last entry leaves the position at the
    // size, so IsEnd stays true.
    void Next()
    {
        if (!IsEnd()) ++m_Position;
    }
    // Get does no bounds check, so it must only be called while IsValid is true.
    BoxItem& Get() { return *m_Items[m_Position]; }
    const BoxItem& Get() const { return *m_Items[m_Position]; }
    bool IsEnd() const { return m_Position >= m_Items.size(); }
    bool IsValid() const { return !IsEnd(); }

private:
    std::vector<BoxItemPtr> m_Items;
    std::size_t m_Position = 0;
};
using ObjectsListIteratorT = BoxIterator<false>;
using ConstObjectsListIteratorT = BoxIterator<true>;

// Lua calls this as the cursor's Draw method, with the cursor as the first argument; the renderer
// is passed on unchanged.
void DrawCursor(const CCursor& cursor, ko::graphics::CRenderer* renderer)
{
    cursor.Draw(renderer);
}

// Bound below as BoxItem's constructor, so a script builds an entry from the scene object and its
// inventory state, in that order.
BoxItem* NewBoxItem(const CBaseSceneObjectPtrT& item, const CSceneObjectPtrT& state)
{
    return new BoxItem(item, state);
}
// Forwards the object and the one given as after to the box's InsertObject.
void InsertBoxObject(CObjectsBox& box, const CBaseSceneObjectPtrT& item, CBaseSceneObject* after)
{
    box.InsertObject(item, after);
}
// This and the const form below are both registered under the one name GetObjects; each returns a
// walk over the box's current item list.
ObjectsListIteratorT GetBoxObjects(CObjectsBox& box)
{
    return ObjectsListIteratorT(box.GetItemList());
}
ConstObjectsListIteratorT GetConstBoxObjects(const CObjectsBox& box)
{
    return ConstObjectsListIteratorT(box.GetItemList());
}

// The button comes as a number: one outside the three is no button and the press goes nowhere.
bool SceneMouseDown(CSceneWidget& widget, const IntVector& pos, int button, int modifiers, bool broadcast)
{
    // The && keeps OnMouseDown from running, and b from being read, when ToMouseButton fails; the
    // call then returns false.
    ko::gui::CBaseWidget::MouseButtons b;
    return ko::gui::ToMouseButton(button, b) && widget.OnMouseDown(pos, b, modifiers, broadcast);
}
// The same conversion as SceneMouseDown, for a released button.
bool SceneMouseUp(CSceneWidget& widget, const IntVector& pos, int button, int modifiers, bool broadcast)
{
    ko::gui::CBaseWidget::MouseButtons b;
    return ko::gui::ToMouseButton(button, b) && widget.OnMouseUp(pos, b, modifiers, broadcast);
}
} // namespace

// The pointer class goes in before the class. The two constructors differ only in the first
// argument, a string or an image, which is followed by a string, a 32-bit unsigned number and an
// int.
void AddAlphaImageWidgetLuaApi(NamespaceDeclaration& qe)
{
    qe.AddClass(DeclarePtrClass<CAlphaImageWidget>("CAlphaImageWidgetPtrT"))
        .AddClass(Class<CAlphaImageWidget>("CAlphaImageWidget")
                      .Base<ko::gui::CImageWidget>()
                      .Constructor<const StringA88&, const StringA88&, uint32_t, int>()
                      .Constructor<const CImage&, const StringA88&, uint32_t, int>());
}

void AddCursorLuaApi(NamespaceDeclaration& qe)
{
    // The instance table "g_Cursor" comes first, then the pointer class, then the counted cursor
    // class, whose Draw goes through DrawCursor.
    qe.AddNamespace(ko::lua::DeclareInstanceTable<CCursor>("g_Cursor"))
        .AddClass(DeclarePtrClass<CCursor>("CCursorPtrT"))
        .AddClass(Class<CCursor>("CCursor")
                      .Counted()
                      .Constructor<>()
                      .Method("Draw", &DrawCursor)
                      .Method("ClearCursor", &CCursor::ClearCursor)
                      .Method("SetCursorObject", &CCursor::SetCursorObject)
                      .Method("GetCursorObject", &CCursor::GetCursorObject)
                      .Method("SetWorkAreaSize", &CCursor::SetWorkAreaSize)
                      .Method("SetWorkAreaOffset", &CCursor::SetWorkAreaOffset)
                      .Method("SetIsDrag", &CCursor::SetIsDrag)
                      .Method("GetIsDrag", &CCursor::GetIsDrag)
                      .Method("SetShowHints", &CCursor::SetShowHints)
                      .Method("GetShowHints", &CCursor::GetShowHints)
                      .Method("SetHintOffset", &CCursor::SetHintOffset)
                      .Method("GetHintOffset", &CCursor::GetHintOffset)
                      .Method("SetHintText", &CCursor::SetHintText)
                      .Method("GetHintText", &CCursor::GetHintText)
                      .Method("SetCursorObjectScale", &CCursor::SetCursorObjectScale)
                      .Method("SetObjectOffset", &CCursor::SetObjectOffset)
                      .Method("SetPreObjectOffset", &CCursor::SetPreObjectOffset)
                      .Method("SetPreObject", &CCursor::SetPreObject)
                      .Method("SetObjectWidth", &CCursor::SetObjectWidth)
                      .Method("SetHintFont", &CCursor::SetHintFont)
                      .Method("SetDisableHints", &CCursor::SetDisableHints)
                      .Method("GetDisableHints", &CCursor::GetDisableHints));
}

void AddObjectsBoxLuaApi(NamespaceDeclaration& qe)
{
    // Entries are counted: a script's entry outlives its removal from the box.
    auto& boxItem = Class<BoxItem>("BoxItem")
                        .Counted()
                        .Property("Item", &BoxItem::Item)
                        .Property("InventState", &BoxItem::InventState);
    // Attaches NewBoxItem as the entry class's constructor before the class is added below.
    i::CheckedDeclarer<BoxItem>(boxItem).Construct<&NewBoxItem>();

    // The iterator classes sit in a namespace "CObjectsBox" that is added before the class of the
    // same name. InsertObject and both GetObjects go through the wrappers above.
    qe.AddClass(boxItem)
        .AddClass(DeclarePtrClass<CObjectsBox>("CObjectsBoxPtrT"))
        .AddNamespace(
            DeclareNamespace("CObjectsBox")
                .AddClass(DeclareIteratorClass<ObjectsListIteratorT>("ObjectsListIteratorT"))
                .AddClass(DeclareIteratorClass<ConstObjectsListIteratorT>("ConstObjectsListIteratorT")))
        .AddClass(Class<CObjectsBox>("CObjectsBox")
                      .Counted()
                      .Constructor<>()
                      .Method("RemoveObject", &CObjectsBox::RemoveObject)
                      .Method("InsertObject", &InsertBoxObject)
                      .Method("EnumObjects", &CObjectsBox::EnumObjects)
                      .Method("Clear", &CObjectsBox::Clear)
                      .Method("FindObjectInBox", &CObjectsBox::FindObjectInBox)
                      .Method("SetItemNextState", &CObjectsBox::SetItemNextState)
                      .Method("SetItemStateById", &CObjectsBox::SetItemStateById)
                      .Method("GetObject", &CObjectsBox::GetObject)
                      .Method("GetObjects", &GetBoxObjects)
                      .Method("GetObjects", &GetConstBoxObjects));
}

// Both widgets derive from CWidget on the Lua side, and each comes after its pointer class. The
// scene widget can also be built from a string, a flag and a settings group. The cast on
// UpdateFocusedObject fixes the member's type to the form with no arguments, which picks that
// overload where there are several.
void AddSceneWidgetsLuaApi(NamespaceDeclaration& qe)
{
    qe.AddClass(DeclarePtrClass<CObjectsBoxWidget>("CObjectsBoxWidgetPtrT"))
        .AddClass(Class<CObjectsBoxWidget>("CObjectsBoxWidget")
                      .Base<ko::gui::CWidget>()
                      .Constructor<>()
                      .Method("SetObjectsBox", &CObjectsBoxWidget::SetObjectsBox)
                      .Method("GetSelectedObject", &CObjectsBoxWidget::GetSelectedObject)
                      .Method("GetOverObject", &CObjectsBoxWidget::GetOverObject))
        .AddClass(DeclarePtrClass<CSceneWidget>("CSceneWidgetPtrT"))
        .AddClass(Class<CSceneWidget>("CSceneWidget")
                      .Base<ko::gui::CWidget>()
                      .Constructor<>()
                      .Constructor<const std::string&, bool, const ko::core::CSettingsGroup*>()
                      .Method("SetScene", &CSceneWidget::SetScene)
                      .Method("GetScene", &CSceneWidget::GetScene)
                      .Method("CloseChildScenes", &CSceneWidget::CloseChildScenes)
                      .Method("CloseChildSceneById", &CSceneWidget::CloseChildSceneById)
                      .Method("GetSceneId", &CSceneWidget::GetSceneId)
                      .Method("RunMouseCickScript", &CSceneWidget::RunMouseCickScript)
                      .Method("RunIventoryClickScript", &CSceneWidget::RunIventoryClickScript)
                      .Method("OnMouseDown", &SceneMouseDown)
                      .Method("OnMouseUp", &SceneMouseUp)
                      .Method("SetInitPos", &CSceneWidget::SetInitPos)
                      .Method("GetInitPos", &CSceneWidget::GetInitPos)
                      .Method("SetCloseButtonText", &CSceneWidget::SetCloseButtonText)
                      .Method("UpdateCloseButtonPos", &CSceneWidget::UpdateCloseButtonPos)
                      .Method("DisableCloseButton", &CSceneWidget::DisableCloseButton)
                      .Method("IsDead", &CSceneWidget::IsDead)
                      .Method("SetTransformationMatrix", &CSceneWidget::SetTransformationMatrix)
                      .Method("GetTransformationMatrix", &CSceneWidget::GetTransformationMatrix)
                      .Method("GetCloseButton", &CSceneWidget::GetCloseButton)
                      .Method("UpdateFocusedObject",
                              static_cast<void (CSceneWidget::*)()>(&CSceneWidget::UpdateFocusedObject)));
}

} // namespace qe
