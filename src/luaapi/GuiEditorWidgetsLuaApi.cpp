/*
 * Exposes the editor widgets to Lua: the tree view with its nodes, the transformation widget, and
 * the time line with its bars, key points and animations. Free functions in the anonymous
 * namespace adapt members whose form does not suit the binding directly: a nil handler name, a
 * defaulted parent, output arguments, and lists that are handed out as snapshot iterators.
 * AddEditorWidgetClasses then builds one class description per type and adds them all to the given
 * namespace in a single chain. Nested namespaces named after the widgets hold the helper types of
 * each widget, such as nodes, bars, pointer wrappers, vectors and iterators.
 */
#include "luaapi/GuiEditorWidgetsLuaApi.h"

#include "core/math/Location.h"
#include "graphics/images/Image.h"
#include "gui/WidgetFactory.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/TimeLineBars.h"
#include "gui/widgets/TimeLineWidget.h"
#include "gui/widgets/TransformationWidget.h"
#include "gui/widgets/TreeWidget.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/binding/std/GenericIterator.h"
#include "lua/host/Lua.h"

namespace ko::luaapi
{
namespace
{
using namespace ko::gui;
using graphics::CImage;
using misc::FloatRect;
using misc::FloatVector;
using CNode = CTreeWidget::CNode;
using TL = CTimeLineWidget;
using CBar = TL::CAnimationBarWidget;
using CKeyPoint = TL::CKeyPointWidget;
using CAnimation = TL::CAnimationWidget;

// The selection as scripts hold it: every entry keeps its node alive, so removing the selected nodes
// one by one (a parent before its descendants) never reaches a freed one.
using SelectedNodesT = std::vector<CTreeWidget::CNodePtr>;

// The time line's lists as scripts walk them: copies taken when asked, so inserting or removing key
// points or bars inside the loop, or swapping an element through Get, never touches the live lists.
using KeyPointIteratorT = misc::CSnapshotIterator<CKeyPointWidgetPtr, false>;
using ConstKeyPointIteratorT = misc::CSnapshotIterator<CKeyPointWidgetPtr, true>;
using AnimationIteratorT = misc::CSnapshotIterator<CAnimationWidgetPtr, false>;
using ConstAnimationIteratorT = misc::CSnapshotIterator<CAnimationWidgetPtr, true>;
using AnimationBarIteratorT = misc::CSnapshotIterator<TL::AnimationBarEntry, false>;
using ConstAnimationBarIteratorT = misc::CSnapshotIterator<TL::AnimationBarEntry, true>;

// ---- tree ----
// nil as the name takes the handler away.
void SetEventHandler(CTreeWidget& tree, lua::CLua& lua, const char* name)
{
    // A non-null name goes to the overload that also receives this Lua state, so the handler is
    // bound to the state the script is running in.
    if (name)
        tree.SetEventHandler(lua, name);
    else
        tree.SetEventHandler(CTreeWidget::EventHandler());
}
// The arguments are passed through in the order the script gives them, so the tree's own AddNode
// decides how the type and data are used.
CNode* AddNode(CTreeWidget& tree, const CImage& icon, const std::u16string& text, CNode* parent, int type,
               int data)
{
    return tree.AddNode(icon, text, parent, type, data);
}
// Registered under the same Lua name as AddNode and differs only in leaving out the parent, which
// becomes nullptr, so the two forms are told apart by their argument count.
CNode* AddTopNode(CTreeWidget& tree, const CImage& icon, const std::u16string& text, int type, int data)
{
    return tree.AddNode(icon, text, nullptr, type, data);
}
// The found node stays inside: the script's argument is a copy of its pointer.
void FindNodeByPos(const CTreeWidget& tree, const FloatVector& pos, CNode*, FloatRect& row)
{
    CNode* found = nullptr;
    // The tree fills row directly, so the script's rectangle argument holds the row bounds when
    // the call returns.
    tree.FindNodeByPos(pos, found, row);
}
// Finds a node by the value that SetUserData or AddNode's data argument stored on it.
CNode* FindNodeByUserData(const CTreeWidget& tree, int value)
{
    return tree.FindNodeByUserData(value);
}
void GetSelectedNodes(const CTreeWidget& tree, SelectedNodesT& out)
{
    // Gathers into the tree's own selection type first, then converts it into the counted pointers
    // that scripts hold.
    CTreeWidget::SelectedNodesT selected;
    tree.GetSelectedNodes(selected);
    // assign replaces whatever out held before, so a reused vector never keeps stale nodes, and an
    // empty selection leaves it empty.
    out.assign(selected.begin(), selected.end());
}
void SetUserData(CNode& node, int data)
{
    node.SetUserData(data);
}
int GetUserData(const CNode& node)
{
    return node.GetUserData();
}
// bits takes the FlagSelected, FlagExpanded and FlagGroup constants declared on the CNode class
// below.
void RaiseFlag(CNode& node, int bits)
{
    node.RaiseFlag(bits);
}
bool ReadFlag(CNode& node, int bits)
{
    return node.ReadFlag(bits);
}
void ClearFlag(CNode& node, int bits)
{
    node.ClearFlag(bits);
}
void AddSelectedNodesConstructors(mluabind::i::CheckedDeclarer<SelectedNodesT>& d)
{
    using Ops = mluabind::i::SequenceOps<SelectedNodesT, mluabind::i::PointeeElement<CNode>>;
    // Gives the Lua SelectedNodesT the two constructors from SequenceOps; elements are handled as
    // the CNode they point to rather than as the pointer type.
    d.Construct<&Ops::MakeCount>().Construct<&Ops::MakeCountOf>();
}

// ---- transformation ----
int GetDragType(const CTransformationWidget& widget)
{
    // Returned as int so that a script can compare it directly with the NoDrag and Drag constants,
    // which are also declared as int.
    return widget.GetDragType();
}

// ---- time line ----
CBar* AddAnimationBar(TL& timeLine, const std::u16string& name, int data)
{
    // data is the value that GetAnimationBarByUserData searches for later, so it serves as the
    // script's key for this bar.
    return timeLine.AddAnimationBar(name, data);
}
CBar* GetBarByUserData(TL& timeLine, int data)
{
    return timeLine.GetAnimationBarByUserData(data);
}
// The const twin of GetBarByUserData; both are registered under one Lua name, and the const form
// gives back a bar that only offers its const methods.
const CBar* GetConstBarByUserData(const TL& timeLine, int data)
{
    return timeLine.GetAnimationBarByUserData(data);
}
AnimationBarIteratorT GetAnimationBars(TL& timeLine)
{
    // The iterator copies the list of bar entries when this call is made, so bars that are added
    // or removed later do not show up in a loop that is already running.
    return AnimationBarIteratorT(timeLine.GetAnimationBars());
}
ConstAnimationBarIteratorT GetConstAnimationBars(const TL& timeLine)
{
    return ConstAnimationBarIteratorT(timeLine.GetAnimationBars());
}
unsigned EnumKeyPoints(CBar& bar)
{
    // Passed straight to the bar; the time line's EnumAnimationBars is bound directly because it
    // needs no adapting.
    return bar.EnumKeyPoints();
}
CKeyPoint* InsertKeyPoint(CBar& bar, int frame, bool interpolate, int value)
{
    // frame, interpolate and value are passed unchanged; the returned key point belongs to this
    // bar.
    return bar.InsertKeyPoint(frame, interpolate, value);
}
KeyPointIteratorT GetKeyPoints(CBar& bar)
{
    // Snapshot as for the bars: a loop that calls InsertKeyPoint or RemoveKeyPoint on the same bar
    // still walks the list as it was when the loop began.
    return KeyPointIteratorT(bar.GetKeyPoints());
}
ConstKeyPointIteratorT GetConstKeyPoints(const CBar& bar)
{
    return ConstKeyPointIteratorT(bar.GetKeyPoints());
}
AnimationIteratorT GetAnimations(CBar& bar)
{
    // The animations between key points, copied when this call is made, like the key point list.
    return AnimationIteratorT(bar.GetAnimations());
}
ConstAnimationIteratorT GetConstAnimations(const CBar& bar)
{
    return ConstAnimationIteratorT(bar.GetAnimations());
}
// Each lookup is bound twice, mutable and const, so a script holding a const bar still gets a key
// point, but only a const one.
CKeyPoint* GetKeyPointByFrame(CBar& bar, int frame)
{
    return bar.GetKeyPointByFrame(frame);
}
const CKeyPoint* GetConstKeyPointByFrame(const CBar& bar, int frame)
{
    return bar.GetKeyPointByFrame(frame);
}
// Unlike GetKeyPointByFrame, this asks the bar for the key point nearest to frame rather than for
// one at exactly that frame.
CKeyPoint* GetNearestKeyPointByFrame(CBar& bar, int frame)
{
    return bar.GetNearestKeyPointByFrame(frame);
}
const CKeyPoint* GetConstNearestKeyPointByFrame(const CBar& bar, int frame)
{
    return bar.GetNearestKeyPointByFrame(frame);
}
// This is the bar's own selection; the time line's GetSelectedKeyPoint, bound directly below, asks
// the whole time line instead.
CKeyPoint* GetBarSelectedKeyPoint(CBar& bar)
{
    return bar.GetSelectedKeyPoint();
}
CAnimation* GetBarSelectedAnimation(CBar& bar)
{
    return bar.GetSelectedAnimation();
}
// Reads the data given to AddAnimationBar when this bar was created.
int GetBarUserData(CBar& bar)
{
    return bar.GetUserData();
}
const CKeyPoint* GetLeft(const CAnimation& animation)
{
    // Only const forms exist for the two end points, so through an animation a script can read its
    // key points but never change them.
    return animation.GetLeft();
}
const CKeyPoint* GetRight(const CAnimation& animation)
{
    return animation.GetRight();
}
// nil names no texture: nothing changes.
void AddStateImage(CKeyPoint& keyPoint, int state, const char* texture)
{
    // state is passed through unchanged, so a script pairs it with the value it later gives to
    // SetState.
    if (texture) keyPoint.AddStateImage(state, texture);
}
} // namespace

// Each class description is built first and the whole set is registered in one chain at the end;
// gui is the namespace that receives every class declared here.
void AddEditorWidgetClasses(mluabind::NamespaceDeclaration& gui)
{
    using namespace mluabind;

    // Base<CWidget> lets a tree be passed wherever a script expects a widget; each constant is
    // converted to int so that scripts compare plain numbers.
    auto& tree = Class<CTreeWidget>("CTreeWidget")
                     .Base<CWidget>()
                     .Constant("EventNodeAdded", int(CTreeWidget::EventNodeAdded))
                     .Constant("EventNodeMoved", int(CTreeWidget::EventNodeMoved))
                     .Constant("EventNodeRemoved", int(CTreeWidget::EventNodeRemoved))
                     .Constant("EventCheckNodeParent", int(CTreeWidget::EventCheckNodeParent))
                     .Constant("EventIconClicked", int(CTreeWidget::EventIconClicked))
                     .Constant("EventTextDoubleClick", int(CTreeWidget::EventTextDoubleClick))
                     .Constant("EventOnNodeSelection", int(CTreeWidget::EventOnNodeSelection))
                     .Method("SetEventHandler", &SetEventHandler)
                     .Method("AddNode", &AddNode)
                     .Method("AddNode", &AddTopNode)
                     .Method("MoveNode", &CTreeWidget::MoveNode)
                     .Method("RemoveNode", &CTreeWidget::RemoveNode)
                     .Method("UpdateNodes", &CTreeWidget::UpdateNodes)
                     .Method("Clear", &CTreeWidget::Clear)
                     .Method("ScrollToNode", &CTreeWidget::ScrollToNode)
                     .Method("FindNodeByPos", &FindNodeByPos)
                     .Method("FindNodeByUserData", &FindNodeByUserData)
                     .Method("GetFirstNode", MutableForm(&CTreeWidget::GetFirstNode))
                     .Method("GetFirstNode", ConstForm(&CTreeWidget::GetFirstNode))
                     .Method("GetSelectedNodes", &GetSelectedNodes)
                     .Method("ClearSelection", &CTreeWidget::ClearSelection)
                     .Method("SetScrollValue", &CTreeWidget::SetScrollValue)
                     .Method("GetScrollValue", &CTreeWidget::GetScrollValue);
    // A checked declarer over the same description adds a constructor backed by
    // CreateWidget<CTreeWidget>, so scripts can create trees.
    i::CheckedDeclarer<CTreeWidget>(tree).Construct<&CreateWidget<CTreeWidget>>();

    // Nodes are counted: a script's node stays whole after its tree removed it or went.
    auto& node = Class<CNode>("CNode")
                     .Counted()
                     .Constant("FlagSelected", int(CNode::FlagSelected))
                     .Constant("FlagExpanded", int(CNode::FlagExpanded))
                     .Constant("FlagGroup", int(CNode::FlagGroup))
                     .Method("GetIcon", ConstForm(&CNode::GetIcon))
                     .Method("GetIcon", MutableForm(&CNode::GetIcon))
                     .Method("SetText", &CNode::SetText)
                     .Method("GetText", &CNode::GetText)
                     .Method("SetUserData", &SetUserData)
                     .Method("GetUserData", &GetUserData)
                     .Method("SetUserType", &CNode::SetUserType)
                     .Method("GetUserType", &CNode::GetUserType)
                     .Method("SetColor", &CNode::SetColor)
                     .Method("GetColor", &CNode::GetColor)
                     .Method("GetParent", MutableForm(&CNode::GetParent))
                     .Method("GetParent", ConstForm(&CNode::GetParent))
                     .Method("GetFirstChild", MutableForm(&CNode::GetFirstChild))
                     .Method("GetFirstChild", ConstForm(&CNode::GetFirstChild))
                     .Method("GetNextSibling", MutableForm(&CNode::GetNextSibling))
                     .Method("GetNextSibling", ConstForm(&CNode::GetNextSibling))
                     .Method("GetPrevSibling", MutableForm(&CNode::GetPrevSibling))
                     .Method("GetPrevSibling", ConstForm(&CNode::GetPrevSibling))
                     .Method("RaiseFlag", &RaiseFlag)
                     .Method("ReadFlag", &ReadFlag)
                     .Method("ClearFlag", &ClearFlag);

    // The flag constants are the values for SetTransformFlags, and the drag constants are the
    // values that GetDragType returns.
    auto& transformation =
        Class<CTransformationWidget>("CTransformationWidget")
            .Base<CWidget>()
            .Constant("FlagCanResize", int(CTransformationWidget::FlagCanResize))
            .Constant("FlagCanRotate", int(CTransformationWidget::FlagCanRotate))
            .Constant("FlagCanDistort", int(CTransformationWidget::FlagCanDistort))
            .Constant("FlagMaintainRatio", int(CTransformationWidget::FlagMaintainRatio))
            .Constant("NoDrag", int(CTransformationWidget::NoDrag))
            .Constant("DragResizePoint", int(CTransformationWidget::DragResizePoint))
            .Constant("DragRotatePoint", int(CTransformationWidget::DragRotatePoint))
            .Constant("DragPivotPoint", int(CTransformationWidget::DragPivotPoint))
            .Constant("DragAll", int(CTransformationWidget::DragAll))
            .Method("SetLocation", &CTransformationWidget::SetLocation)
            .Method("GetLocation", &CTransformationWidget::GetLocation)
            .Method("AdaptTransformingLocations", &CTransformationWidget::AdaptTransformingLocations)
            .Method("FitLocation", &CTransformationWidget::FitLocation)
            .Method("SetPivot", &CTransformationWidget::SetPivot)
            .Method("GetPivot", &CTransformationWidget::GetPivot)
            .Method("PivotToCenter", &CTransformationWidget::PivotToCenter)
            .Method("SetTransformFlags", &CTransformationWidget::SetTransformFlags)
            .Method("GetTransformFlags", &CTransformationWidget::GetTransformFlags)
            .Method("BeginMoving", &CTransformationWidget::BeginMoving)
            .Method("EndMoving", &CTransformationWidget::EndMoving)
            .Method("Move", &CTransformationWidget::Move)
            .Method("ResetTransformingLocations", &CTransformationWidget::ResetTransformingLocations)
            .Method("AddTransformingLocation", &CTransformationWidget::AddTransformingLocation)
            .Method("GetFirstTransformingLocation", &CTransformationWidget::GetFirstTransformingLocation)
            .Method("GetNextTransformingLocation", &CTransformationWidget::GetNextTransformingLocation)
            .Method("GetDragType", &GetDragType);
    // Created through CreateWidget in the same way as the tree.
    i::CheckedDeclarer<CTransformationWidget>(transformation)
        .Construct<&CreateWidget<CTransformationWidget>>();
    // A second constructor, taking a StringA88, is declared beside the checked one.
    transformation.Constructor<const StringA88&>();

    // Its methods are bound directly, except where const and mutable forms of a member need
    // separate wrappers above; no constructor is declared for it here.
    auto& timeLine = Class<TL>("CTimeLineWidget")
                         .Base<CWidget>()
                         .Method("GetCurrentFrame", &TL::GetCurrentFrame)
                         .Method("SetCurrentFrame", &TL::SetCurrentFrame)
                         .Method("GetFramesPerSecond", &TL::GetFramesPerSecond)
                         .Method("GetTotalFrames", &TL::GetTotalFrames)
                         .Method("IsDraggable", &TL::IsDraggable)
                         .Method("SetDraggable", &TL::SetDraggable)
                         .Method("FrameToTime", &TL::FrameToTime)
                         .Method("TimeToFrame", &TL::TimeToFrame)
                         .Method("GetFrameByPos", &TL::GetFrameByPos)
                         .Method("GetPosByFrame", &TL::GetPosByFrame)
                         .Method("EnumAnimationBars", &TL::EnumAnimationBars)
                         .Method("AddAnimationBar", &AddAnimationBar)
                         .Method("GetAnimationBarByUserData", &GetBarByUserData)
                         .Method("GetAnimationBarByUserData", &GetConstBarByUserData)
                         .Method("GetSelectedKeyPoint", &TL::GetSelectedKeyPoint)
                         .Method("GetSelectedAnimation", &TL::GetSelectedAnimation)
                         .Method("RemoveAnimationBar", &TL::RemoveAnimationBar)
                         .Method("Clear", &TL::Clear)
                         .Method("GetAnimationBars", &GetAnimationBars)
                         .Method("GetAnimationBars", &GetConstAnimationBars)
                         .Method("SetScrollValue", &TL::SetScrollValue)
                         .Method("GetScrollValue", &TL::GetScrollValue);

    // Bars, key points and animations are widgets without a Lua base: counted all the same, so one a
    // script holds stays whole after its time line dropped it.
    auto& bar = Class<CBar>("CAnimationBarWidget")
                    .Counted()
                    .Method("EnumKeyPoints", &EnumKeyPoints)
                    .Method("InsertKeyPoint", &InsertKeyPoint)
                    .Method("RemoveKeyPoint", &CBar::RemoveKeyPoint)
                    .Method("GetKeyPoints", &GetKeyPoints)
                    .Method("GetKeyPoints", &GetConstKeyPoints)
                    .Method("GetKeyPointByFrame", &GetKeyPointByFrame)
                    .Method("GetKeyPointByFrame", &GetConstKeyPointByFrame)
                    .Method("GetNearestKeyPointByFrame", &GetNearestKeyPointByFrame)
                    .Method("GetNearestKeyPointByFrame", &GetConstNearestKeyPointByFrame)
                    .Method("IsKeyPointSelected", &CBar::IsKeyPointSelected)
                    .Method("GetAnimations", &GetAnimations)
                    .Method("GetAnimations", &GetConstAnimations)
                    .Method("Clear", &CBar::Clear)
                    .Method("GetSelectedKeyPoint", &GetBarSelectedKeyPoint)
                    .Method("GetSelectedAnimation", &GetBarSelectedAnimation)
                    .Method("GetUserData", &GetBarUserData);

    // Scripts can mark an animation as assigned and read its two end points, and they can do
    // nothing else with it.
    auto& animation = Class<CAnimation>("CAnimationWidget")
                          .Counted()
                          .Method("SetAssigned", &CAnimation::SetAssigned)
                          .Method("GetLeft", &GetLeft)
                          .Method("GetRight", &GetRight);

    // SetState picks one of the images that AddStateImage registered for a state, and ClearStates
    // removes them.
    auto& keyPoint = Class<CKeyPoint>("CKeyPointWidget")
                         .Counted()
                         .Method("SetInterpolate", &CKeyPoint::SetInterpolate)
                         .Method("IsInterpolate", &CKeyPoint::IsInterpolate)
                         .Method("SetFrame", &CKeyPoint::SetFrame)
                         .Method("GetFrame", &CKeyPoint::GetFrame)
                         .Method("SetLock", &CKeyPoint::SetLock)
                         .Method("IsLock", &CKeyPoint::IsLock)
                         .Method("IsSelected", &CKeyPoint::IsSelected)
                         .Method("SetState", &CKeyPoint::SetState)
                         .Method("AddStateImage", &AddStateImage)
                         .Method("ClearStates", &CKeyPoint::ClearStates);

    // Pointer, vector, pair and iterator classes are declared here as well, because the wrappers
    // above return or take them; the const and mutable iterators each need their own class.
    gui.AddClass(tree)
        .AddClass(DeclarePtrClass<CTreeWidget>("CTreeWidgetPtrT"))
        .AddNamespace(DeclareNamespace("CTreeWidget")
                          .AddClass(node)
                          .AddNamespace(DeclareVectorClass<CTreeWidget::CNodePtr, i::PointeeElement<CNode>>(
                              "SelectedNodesT", &AddSelectedNodesConstructors)))
        .AddClass(transformation)
        .AddClass(timeLine)
        .AddNamespace(
            DeclareNamespace("CTimeLineWidget")
                .AddClass(bar)
                .AddClass(animation)
                .AddClass(keyPoint)
                .AddClass(DeclarePairClass<TL::AnimationBarPtr, CLabelWidgetPtr>(""))
                .AddClass(DeclarePtrClass<CBar>("CAnimationBarWidgetPtrT"))
                .AddClass(DeclarePtrClass<CKeyPoint>("CKeyPointWidgetPtrT"))
                .AddClass(DeclarePtrClass<CAnimation>("CAnimationWidgetPtrT"))
                .AddClass(DeclareIteratorClass<KeyPointIteratorT>("KeyPointIteratorT"))
                .AddClass(DeclareIteratorClass<ConstKeyPointIteratorT>("ConstKeyPointIteratorT"))
                .AddClass(DeclareIteratorClass<AnimationIteratorT>("AnimationIteratorT"))
                .AddClass(DeclareIteratorClass<ConstAnimationIteratorT>("ConstAnimationIteratorT"))
                .AddClass(DeclareIteratorClass<AnimationBarIteratorT>("AnimationBarIteratorT"))
                .AddClass(DeclareIteratorClass<ConstAnimationBarIteratorT>("ConstAnimationBarIteratorT")));
}

} // namespace ko::luaapi
