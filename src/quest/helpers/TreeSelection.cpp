#include "quest/helpers/TreeSelection.h"

#include "quest/model/BaseSceneObject.h"

#include <algorithm>
#include <vector>

namespace qe
{
namespace
{
using CNode = ko::gui::CTreeWidget::CNode;

// Any integer may sit in the user data: only a live handle names an object.
void Copy(CNode& node, CTreeNode& object, bool toTree)
{
    if (!toTree)
        object.SetSelected(node.ReadFlag(CNode::FlagSelected));
    else if (object.IsSelected())
        node.RaiseFlag(CNode::FlagSelected);
    else
        node.ClearFlag(CNode::FlagSelected);
}
} // namespace

void SincSelection(CNode* node, bool toTree)
{
    if (!node) return;
    // A stack of its own, in document order: the depth of a tree is the scripts' to choose.
    std::vector<CNode*> pending{node};
    while (!pending.empty())
    {
        CNode* current = pending.back();
        pending.pop_back();
        if (current != node)
            if (CTreeNode* object = IntToIntTreeNode(current->GetUserData())) Copy(*current, *object, toTree);
        const std::size_t mark = pending.size();
        for (CNode* child = current->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
        std::reverse(pending.begin() + mark, pending.end());
    }
}

void SincGroupSelection(CNode* node, bool toTree)
{
    if (!node) return;
    for (CNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    {
        auto* object = dynamic_cast<CBaseSceneObject*>(IntToIntTreeNode(child->GetUserData()));
        if (object && object->GetType() == CBaseSceneObject::GroupType) Copy(*child, *object, toTree);
    }
}

} // namespace qe
