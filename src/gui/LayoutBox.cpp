/*
 * Loads the layout tree from settings elements, then sizes and places it in passes. Sum gathers
 * the participating children's fixed main sizes, largest cross size and flex weights. SizeFromSums
 * turns those into the box's size, adding insets and raising it to the owner's preferred size and
 * the minimum. DoLayout sizes the tree bottom-up and ends in Resize, which hands the size to the
 * owner widget or, for a pure box, shares it out through ArrangeChildren. PlaceChildren then walks
 * top-down to set offsets, and every walk first asks WalkStopsAt and returns early when the native
 * stack runs low.
 */
#include "gui/LayoutBox.h"

#include "core/math/HeldNumbers.h"
#include "core/memory/Snapshot.h"
#include "core/settings/SettingsGroup.h"
#include "core/settings/SettingsRange.h"
#include "gui/WalkDoor.h"
#include "gui/WidgetFactory.h"
#include "gui/WidgetLoading.h"
#include "gui/Widget.h"

#include <algorithm>

namespace ko::gui
{

using core::CSettingsGroup;
using misc::FloatVector;
typedef CBaseWidget::CLayoutBox CLayoutBox;

namespace
{
FloatVector Max(const FloatVector& a, const FloatVector& b)
{
    return FloatVector(std::max(a.x, b.x), std::max(a.y, b.y));
}

// The larger of the owner's size and preferred size; false when there is no owner, or none after its
// preferred size, which may be a script's that ends it (owner is the box's own field, read again).
bool OwnerExtent(CBaseWidget* const& owner, FloatVector& out)
{
    if (!owner) return false;
    const FloatVector preferred = owner->GetPreferredSize();
    if (!owner) return false;
    out = Max(owner->GetSize(), preferred);
    return true;
}

// "stretch" / "start" / ...: the index of the text in names, or -1.
int IndexOf(const std::string& text, std::initializer_list<const char*> names)
{
    int i = 0;
    for (const char* name : names)
    {
        if (text == name) return i;
        ++i;
    }
    return -1;
}
} // namespace

void CLayoutBox::SetInsets(const FloatInsets& insets)
{
    m_Insets = insets;
    if (m_Owner) m_Owner->SetInsets(insets);
}

void CLayoutBox::Load(const CSettingsGroup& element, const CSettingsGroup& templates, CBaseWidget* widget)
{
    // SetMinSize only ever raises the minimum, so a 0 left here never lowers a minimum set
    // earlier.
    float width = 0, height = 0;
    core::ReadFloatInRange(element, StringA88("width"), width, 0, core::kMaxReach);
    core::ReadFloatInRange(element, StringA88("height"), height, 0, core::kMaxReach);
    SetMinSize(width, height);
    element.ReadBool(StringA88("abs_pos"), m_AbsPos);
    const std::string& orient = element.GetValue(StringA88("orient"));
    // Any other orient value keeps the current direction; a box made for "hbox" has it set before
    // its Load is called.
    if (orient == "horizontal")
        m_Horizontal = true;
    else if (orient == "vertical")
        m_Horizontal = false;
    element.ReadUInt(StringA88("flex"), m_Flex);
    // The name lists follow the enums' order, so the index is the Align or Pack value; an unknown
    // or absent value keeps the current one.
    const int align = IndexOf(element.GetValue(StringA88("align")), {"stretch", "start", "center", "end"});
    if (align >= 0) m_Align = align;
    const int pack = IndexOf(element.GetValue(StringA88("pack")), {"start", "center", "end"});
    if (pack >= 0) m_Pack = pack;
    FloatInsets insets;
    if (ReadNamedInsets(element, "insets", insets)) SetInsets(insets);

    // When the stack runs low, the box keeps the keys read above but builds no children.
    if (WalkStopsAt(Walk::Load, widget)) return;
    // A child's Load may run a script that changes or frees the element's children.
    for (const core::SettingsGroupPtrT& child : misc::SnapshotOf(element.GetChildren()))
    {
        const StringA88 name = child->GetId();
        LayoutBoxPtr box;
        if (name == "vbox" || name == "hbox" || name == "spacer")
        {
            // A pure box is loaded with the same widget, so widgets found inside it are still
            // added to that widget while their boxes nest under this one.
            box = std::make_shared<CLayoutBox>(nullptr);
            box->m_Horizontal = name == "hbox";
            box->Load(*child, templates, widget);
        }
        else if (WidgetFactory::Instance().IsRegistered(name))
        {
            CWidgetPtr made = WidgetFactory::Instance().Create(name);
            // With no widget to hold it, a created widget is dropped and its element skipped.
            if (!made || !widget) continue;
            made->Load(*child, templates);
            widget->AddWidget(made);
            // The new widget's own box joins this one; AddChild ignores a null box.
            box = made->GetLayoutBox();
        }
        else
        {
            // The inner element of a named child is read by name by whoever wants it.
            if (!element.IsNamedChild(child.get()))
                WarnOnce(*child, "element", name.c_str(),
                         "is neither a layout box nor a widget type; skipped");
            continue;
        }
        AddChild(box);
    }
}

CLayoutBox::Sums CLayoutBox::Sum(bool preferred) const
{
    Sums sums;
    // A stopped walk returns sums with any false, which callers treat as a box without children.
    if (WalkStopsAt(Walk::Layout, m_Owner)) return sums;
    // Main sizes of the flex children, for the largest share per weight once the weight sum is known.
    std::vector<std::pair<float, uint32_t>> flexed;
    // A preferred size may be a script's, which may change the boxes.
    for (const LayoutBoxPtr& child : misc::SnapshotOf(m_Children))
    {
        // abs_pos children take no part in sizing, arranging or placing.
        if (child->m_AbsPos) continue;
        sums.any = true;
        const FloatVector size = preferred ? child->GetPreferredSize() : child->GetSize();
        if (child->m_Flex > 0)
        {
            sums.flexSum += child->m_Flex;
            flexed.emplace_back(Main(size), child->m_Flex);
        }
        else
            sums.fixedMain += Main(size);
        sums.crossMax = std::max(sums.crossMax, Cross(size));
    }
    // perFlex is the main size of the whole flex region, chosen so each flex child's share is at
    // least its size. For example, mains 30 (flex 1) and 50 (flex 3) give 30*4/1=120 and
    // 50*4/3≈66.7, so 120, which shares out as 30 and 90.
    for (const auto& f : flexed)
        sums.perFlex =
            std::max(sums.perFlex, float(double(f.first) * double(sums.flexSum) / double(f.second)));
    return sums;
}

FloatVector CLayoutBox::SizeFromSums(const Sums& sums, bool preferred) const
{
    // Along the stacking direction the size is the fixed sizes plus the flex region, and across it
    // is the largest child. Insets are added on both sides, and the result is raised to the
    // owner's preferred size and the minimum.
    const float main = sums.perFlex + sums.fixedMain;
    const FloatInsets& in = GetInsets();
    FloatVector size(in.left + in.right + (m_Horizontal ? main : sums.crossMax),
                     in.top + in.bottom + (m_Horizontal ? sums.crossMax : main));
    if (m_Owner) size = Max(size, m_Owner->GetPreferredSize());
    return Max(size, m_MinSize);
}

FloatVector CLayoutBox::Avail() const
{
    const FloatInsets& in = GetInsets();
    const FloatVector size = GetSize();
    return FloatVector(size.x - in.left - in.right, size.y - in.top - in.bottom);
}

FloatVector CLayoutBox::GetPreferredSize() const
{
    const Sums sums = Sum(true);
    // With no participating children, the size falls back to the owner's extent, or (0, 0) for a
    // pure box.
    if (sums.any) return SizeFromSums(sums, true);
    FloatVector extent;
    if (OwnerExtent(m_Owner, extent)) return Max(extent, m_MinSize);
    return FloatVector(0, 0);
}

void CLayoutBox::DoLayout()
{
    if (WalkStopsAt(Walk::Layout, m_Owner)) return;
    // Children are laid out first so that Sum reads their new sizes. The list size is read again
    // each pass, and the copied pointer keeps a child alive through its own layout even if it
    // leaves the list meanwhile.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        const LayoutBoxPtr child = m_Children[i];
        child->DoLayout();
    }
    const Sums sums = Sum(false);
    if (sums.any)
    {
        const FloatVector size = SizeFromSums(sums, false);
        Resize(size.x, size.y);
    }
    else
    {
        FloatVector target;
        // Resizes only when the owner's extent differs from the current size.
        if (OwnerExtent(m_Owner, target) && target != GetSize()) Resize(target.x, target.y);
    }
}

void CLayoutBox::SetMinSize(float width, float height)
{
    // The minimum only grows, per axis; the box is then enlarged if it is now below it.
    m_MinSize = Max(m_MinSize, FloatVector(width, height));
    const FloatVector size = GetSize();
    const FloatVector target = Max(m_MinSize, size);
    if (target != size) Resize(target.x, target.y);
}

void CLayoutBox::Resize(float width, float height)
{
    // Every size is clamped up to the minimum first.
    width = std::max(width, m_MinSize.x);
    height = std::max(height, m_MinSize.y);
    m_Size = FloatVector(width, height);
    if (m_Owner)
    {
        // The owner may settle on another size (a window keeps to its tile steps).
        m_Owner->SetSize(width, height);
        // m_Owner is read again because the owner may end during SetSize, which clears it.
        if (m_Owner) m_Size = m_Owner->GetSize();
    }
    else
        ArrangeChildren();
}

void CLayoutBox::ArrangeChildren()
{
    if (WalkStopsAt(Walk::Layout, m_Owner)) return;
    const Sums sums = Sum(false);
    if (!sums.any) return;
    const FloatVector avail = Avail();
    // This is the space left along the stacking direction for the flex children after the fixed
    // ones. It can be negative, and Resize then raises each share to that child's minimum.
    const float freeMain = Main(avail) - sums.fixedMain;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        const LayoutBoxPtr child = m_Children[i];
        if (child->m_AbsPos) continue;
        const FloatVector size = child->GetSize();
        float main, cross;
        if (child->m_Flex > 0)
        {
            // Each flex child gets a share by weight: 200 available, 80 fixed and weights 1 and 3
            // give 30 and 90. flexSum is above 0 here because this child's weight is part of it.
            main = float(double(freeMain) * double(child->m_Flex) / double(sums.flexSum));
            cross = m_Align == AlignStretch ? Cross(avail) : Cross(size);
        }
        else if (m_Align == AlignStretch)
        {
            main = Main(size);
            cross = Cross(avail);
        }
        else
            continue;
        if (m_Horizontal)
            child->Resize(main, cross);
        else
            child->Resize(cross, main);
    }
}

void CLayoutBox::PlaceChildren(float x, float y, bool keepOwner)
{
    // A box with an owner moves its widget to (x, y) and places its children from (0, 0), so their
    // offsets are relative to that widget. With keepOwner set, children are placed from (x, y)
    // instead.
    if (m_Owner && !keepOwner)
    {
        m_Owner->SetOffset(x, y);
        x = y = 0;
    }
    if (WalkStopsAt(Walk::Layout, m_Owner)) return;
    float sumMain = 0;
    for (const LayoutBoxPtr& child : m_Children)
        if (!child->m_AbsPos) sumMain += Main(child->GetSize());

    const FloatInsets& in = GetInsets();
    const FloatVector avail = Avail();
    float along = m_Horizontal ? x + in.left : y + in.top;
    const float across = m_Horizontal ? y + in.top : x + in.left;
    // Packing moves the start along by the leftover main space: with 100 available and 60 used,
    // center starts at 20 and end at 40.
    if (m_Pack == PackCenter || m_Pack == PackEnd)
        along += (Main(avail) - sumMain) * (m_Pack == PackCenter ? 0.5f : 1.0f);

    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        const LayoutBoxPtr child = m_Children[i];
        if (child->m_AbsPos) continue;
        const FloatVector size = child->GetSize();
        float shift = 0;
        // Stretch and start keep the child at the cross start; center and end shift it across the
        // same way pack does along.
        if (m_Align == AlignCenter || m_Align == AlignEnd)
            shift = (Cross(avail) - Cross(size)) * (m_Align == AlignCenter ? 0.5f : 1.0f);
        if (m_Horizontal)
            child->PlaceChildren(along, across + shift, false);
        else
            child->PlaceChildren(across + shift, along, false);
        // Children follow one another with no gap between them.
        along += Main(size);
    }
}

void CLayoutBox::RemoveBox(const CLayoutBox* box)
{
    // Every pointer to box is removed at this level, then from each remaining subtree.
    m_Children.erase(std::remove_if(m_Children.begin(), m_Children.end(),
                                    [box](const LayoutBoxPtr& c) { return c.get() == box; }),
                     m_Children.end());
    for (const LayoutBoxPtr& child : m_Children) child->RemoveBox(box);
}

} // namespace ko::gui
