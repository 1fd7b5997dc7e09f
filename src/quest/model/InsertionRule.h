// The insertion and removal rules every list of the quest tree follows: an item goes directly behind
// its predecessor, or to the FRONT of the list when the predecessor is null or not in it.
#pragma once

#include <algorithm>
#include <iterator>

namespace qe
{

template <class C, class Ptr, class T> void InsertBehind(C& items, const Ptr& item, const T* after)
{
    auto at = items.begin();
    if (after)
    {
        auto found =
            std::find_if(items.begin(), items.end(), [after](const auto& p) { return p.get() == after; });
        if (found != items.end()) at = std::next(found);
    }
    items.insert(at, item);
}

// Every entry that points to item.
template <class C, class T> void RemoveEvery(C& items, const T* item)
{
    items.erase(std::remove_if(items.begin(), items.end(), [item](const auto& p) { return p.get() == item; }),
                items.end());
}

// The first entry that points to item.
template <class C, class T> void RemoveFirst(C& items, const T* item)
{
    auto found = std::find_if(items.begin(), items.end(), [item](const auto& p) { return p.get() == item; });
    if (found != items.end()) items.erase(found);
}

} // namespace qe
