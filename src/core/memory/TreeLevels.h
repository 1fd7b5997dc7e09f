// Bounded walks over trees that scripts build, where a node may be listed by several parents: level by
// level rather than by recursion, since the depth is what the walk has to bound.
#pragma once

#include <algorithm>
#include <vector>

namespace ko::core
{

// The next level of a walk, each node once.
template <class Node> void DedupeLevel(std::vector<const Node*>& level)
{
    std::sort(level.begin(), level.end());
    level.erase(std::unique(level.begin(), level.end()), level.end());
}

// Levels of the tree from root down, at most limit + 1; cycle tells whether target lies among them.
// children(node, out) appends the node's children to out.
template <class Node, class Children>
int LevelsFrom(const Node* root, const Node* target, int limit, bool& cycle, Children children)
{
    std::vector<const Node*> level{root}, next;
    int levels = 0;
    cycle = false;
    while (!level.empty() && levels <= limit)
    {
        ++levels;
        next.clear();
        for (const Node* node : level)
        {
            if (node == target) cycle = true;
            children(*node, next);
        }
        if (cycle) break;
        DedupeLevel(next);
        level.swap(next);
    }
    return levels;
}

} // namespace ko::core
