// A node of the layout tree built from the same XML as the widgets: it stacks its child boxes side by
// side or one under another, shares free space among them by flex weights, aligns them across and
// packs them along the stacking direction, and writes the results into the widgets' sizes and offsets.
// A box with an owner sizes and places that widget; a pure box ("hbox", "vbox", "spacer") has none.
#pragma once

#include "gui/BaseWidget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ko::gui
{

class CBaseWidget::CLayoutBox
{
public:
    enum Pack
    {
        PackStart = 0,
        PackCenter = 1,
        PackEnd = 2,
    };
    enum Align
    {
        AlignStretch = 0,
        AlignStart = 1,
        AlignCenter = 2,
        AlignEnd = 3,
    };
    typedef std::vector<LayoutBoxPtr> BoxList;

    explicit CLayoutBox(CBaseWidget* owner = nullptr) : m_Owner(owner) {}
    CLayoutBox(const CLayoutBox&) = delete;
    CLayoutBox& operator=(const CLayoutBox&) = delete;

    // Reads the layout keys of element and builds the subtree; widgets made from child elements are
    // added to widget.
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates,
              CBaseWidget* widget);

    // The size the subtree would like, without changing anything.
    misc::FloatVector GetPreferredSize() const;
    // Sizes the tree bottom-up from the children's current sizes.
    void DoLayout();
    void Resize(float width, float height);
    void SetMinSize(float width, float height);
    // Shares the space inside the insets among the children that take part.
    void ArrangeChildren();
    // Places the children from (x, y); keepOwner leaves the owner widget's own offset alone.
    void PlaceChildren(float x, float y, bool keepOwner);
    // Takes every occurrence of box out of the subtree.
    void RemoveBox(const CLayoutBox* box);

    CBaseWidget* GetOwner() const { return m_Owner; }
    // The owner's size for a box with an owner, else the box's own.
    misc::FloatVector GetSize() const { return m_Owner ? m_Owner->GetSize() : m_Size; }
    const misc::FloatVector& GetMinSize() const { return m_MinSize; }
    bool IsHorizontal() const { return m_Horizontal; }
    void SetHorizontal(bool horizontal) { m_Horizontal = horizontal; }
    bool IsAbsPos() const { return m_AbsPos; }
    void SetAbsPos(bool absPos) { m_AbsPos = absPos; }
    int GetPack() const { return m_Pack; }
    void SetPack(int pack) { m_Pack = pack; }
    int GetAlign() const { return m_Align; }
    void SetAlign(int align) { m_Align = align; }
    uint32_t GetFlex() const { return m_Flex; }
    void SetFlex(uint32_t flex) { m_Flex = flex; }
    // The owner's insets for a box with an owner; setting sets both.
    const FloatInsets& GetInsets() const { return m_Owner ? m_Owner->GetInsets() : m_Insets; }
    void SetInsets(const FloatInsets& insets);
    const BoxList& GetChildren() const { return m_Children; }
    void AddChild(const LayoutBoxPtr& child)
    {
        if (child) m_Children.push_back(child);
    }

private:
    friend class CBaseWidget;

    // Sums over the children that take part, from preferred or current sizes.
    struct Sums
    {
        bool any = false;
        uint64_t flexSum = 0; // 64 bits: weights are unsigned and their sum must not wrap to 0
        float fixedMain = 0;
        float crossMax = 0;
        float perFlex = 0;
    };
    Sums Sum(bool preferred) const;
    misc::FloatVector SizeFromSums(const Sums& sums, bool preferred) const;
    float Main(const misc::FloatVector& v) const { return m_Horizontal ? v.x : v.y; }
    float Cross(const misc::FloatVector& v) const { return m_Horizontal ? v.y : v.x; }
    misc::FloatVector Avail() const;

    CBaseWidget* m_Owner; // cleared when the owner dies before its box
    BoxList m_Children;
    misc::FloatVector m_Size;
    misc::FloatVector m_MinSize;
    bool m_Horizontal = true;
    bool m_AbsPos = false;
    int m_Pack = PackStart;
    int m_Align = AlignStretch;
    uint32_t m_Flex = 0;
    FloatInsets m_Insets;
};

} // namespace ko::gui
