/*
 * Gives nodes integer handles for scripts through one process-wide table. Handles are handed out
 * in rising order on first request and are never reused. A node's destructor erases its entry, so
 * a handle whose node is gone looks up as null.
 */
#include "quest/model/TreeNode.h"

#include <unordered_map>

namespace qe
{
namespace
{
struct HandleTable
{
    std::unordered_map<int, CTreeNode*> nodes;
    int last = 0;
};
HandleTable& Handles()
{
    // Never deleted, so destructors running late can still erase their entries.
    static HandleTable* table = new HandleTable(); // nodes may outlive static destruction
    return *table;
}
} // namespace

CTreeNode::~CTreeNode()
{
    // Only nodes that were once given a handle have an entry.
    if (m_Handle) Handles().nodes.erase(m_Handle);
}

int TreeNodeToInt(const CTreeNode* node)
{
    if (!node) return 0;
    // The handle is written on first request, even for a const node.
    CTreeNode* n = const_cast<CTreeNode*>(node);
    if (!n->m_Handle)
    {
        HandleTable& table = Handles();
        if (table.last == 0x7fffffff) return 0; // all handed out: never reuse one
        // Pre-increment makes the first handle 1, keeping 0 for null.
        n->m_Handle = ++table.last;
        table.nodes[n->m_Handle] = n;
    }
    return n->m_Handle;
}

CTreeNode* IntToIntTreeNode(int handle)
{
    HandleTable& table = Handles();
    auto it = table.nodes.find(handle);
    return it == table.nodes.end() ? nullptr : it->second;
}

} // namespace qe
