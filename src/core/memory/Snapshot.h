// A copy of a list for a walk whose steps call code that may change the list or drop the last handle
// to one of its elements: a child's Load, layout, preferred size, drawing, update or input, any of which
// a Lua widget or a script may implement. The elements are counted handles (intrusive or shared
// pointers, or values holding them), so each one lives until the walk is over, and the walk reads only
// the copy.
#pragma once

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace ko::misc
{

template <class T, std::size_t N = 16> using Snapshot = boost::container::small_vector<T, N>;

template <std::size_t N = 16, class List> auto SnapshotOf(const List& list)
{
    typedef std::decay_t<decltype(*std::begin(list))> Element;
    return Snapshot<Element, N>(std::begin(list), std::end(list));
}

} // namespace ko::misc
