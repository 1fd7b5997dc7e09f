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

// Levels of holders above node, at most limit + 1, following every list that holds a node and not only
// the one its parent link names: a node taken out of one parent may still sit in another's list.
// holders(node) gives a reference to the node's holders, once per list entry; visit(holder) sees each
// holder once for every level it lies on.
template <class Node, class Holders, class Visit>
int WalkAbove(const Node* node, int limit, Holders holders, Visit visit)
{
    int levels = 0;
    // A chain of single holders, the usual shape, needs no lists.
    while (levels <= limit)
    {
        const auto& above = holders(*node);
        if (above.empty()) return levels;
        if (above.size() > 1) break;
        node = above.front();
        visit(*node);
        ++levels;
    }
    std::vector<const Node*> level{node}, next;
    while (levels <= limit)
    {
        next.clear();
        for (const Node* n : level)
        {
            const auto& above = holders(*n);
            next.insert(next.end(), above.begin(), above.end());
        }
        if (next.empty()) break;
        DedupeLevel(next);
        for (const Node* n : next) visit(*n);
        level.swap(next);
        ++levels;
    }
    return levels;
}

template <class Node, class Holders> int LevelsAbove(const Node* node, int limit, Holders holders)
{
    return WalkAbove(node, limit, holders, [](const Node&) {});
}

} // namespace ko::core
