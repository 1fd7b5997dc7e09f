// Bounded walks over trees that scripts build, where a node may be listed by several parents: level by
// level rather than by recursion, since the depth is what the walk has to bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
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

// Counts of a walk held at over (any count past a bound is as bad as another), so they never wrap.
inline uint64_t SaturatedSum(uint64_t a, uint64_t b, uint64_t over)
{
    return std::min(a + b, over);
}
inline uint64_t SaturatedProduct(uint64_t a, uint64_t b, uint64_t over)
{
    return a && b > over / a ? over : std::min(a * b, over);
}

// What a walk from a node reaches along every path, where a node may sit in several lists: the entries
// it visits (itself included, a node listed twice visited twice) and how many times it comes to one
// node, the target. Each node's counts are worked out once, so a shared node costs no more here than any
// other; the recursion is as deep as the nodes nest, which their own bound keeps. Counts stop at over, so
// sums and products never wrap.
template <class Node> class PathCounts
{
public:
    struct Counts
    {
        uint64_t visits = 1;
        uint64_t toTarget = 0;
    };

    PathCounts(const Node* target, uint64_t over) : m_Target(target), m_Over(over) {}

    // each(node, f) calls f(child) for every entry of the node's list, with null for an entry that is no
    // node (a leaf, visited once).
    template <class Each> Counts Of(const Node& node, const Each& each)
    {
        auto it = m_Known.find(&node);
        if (it != m_Known.end()) return it->second;
        Counts counts;
        if (&node == m_Target) counts.toTarget = 1;
        each(node,
             [&](const Node* child)
             {
                 const Counts below = child ? Of(*child, each) : Counts();
                 counts.visits = SaturatedSum(counts.visits, below.visits, m_Over);
                 counts.toTarget = SaturatedSum(counts.toTarget, below.toTarget, m_Over);
             });
        m_Known.emplace(&node, counts);
        return counts;
    }

private:
    const Node* m_Target;
    uint64_t m_Over;
    std::unordered_map<const Node*, Counts> m_Known;
};

} // namespace ko::core
