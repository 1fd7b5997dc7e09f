// Memory running out where nothing nearer can answer it (the frames' loop, the start): the want is caught
// and said, never left to end the process without a word.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace ko::core
{

// Runs work. A want of memory it meets (std::bad_alloc, or a size past what can be held) ends it: the
// return is then the want's own text, and empty when work ended as it does.
template <class Work> std::string CatchOutOfMemory(Work&& work)
{
    try
    {
        work();
        return std::string();
    }
    catch (const std::bad_alloc& e)
    {
        return e.what();
    }
    catch (const std::length_error& e)
    {
        return e.what();
    }
}

} // namespace ko::core
