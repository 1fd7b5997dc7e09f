// Copies the selection between the nodes of a tree widget and the quest-tree objects they show (a
// node's user data is the object's handle, see TreeNodeToInt).
#pragma once

#include "gui/widgets/TreeWidget.h"

namespace qe
{

// Every node below node (not node itself) that shows an object; toTree copies the objects' state to
// the nodes, else the nodes' FlagSelected to the objects.
void SincSelection(ko::gui::CTreeWidget::CNode* node, bool toTree);
// The same for node's direct children that show groups only.
void SincGroupSelection(ko::gui::CTreeWidget::CNode* node, bool toTree);

} // namespace qe
