// A refusal of a bound on work (a nesting too deep, a load making too many objects, a walk made too
// long) made during a call a script asked for is the script's error: the binding opens a watch around the
// call, and raises what the watch kept once the call returns. SayRefused (core/math/HeldNumbers) gives a
// refusal from data to the open watch as well.
#pragma once

#include <string>

namespace ko::core
{

// Keeps the first refusal made on this thread while it is open. Watches nest: the innermost keeps it.
class RefusalWatch
{
public:
    RefusalWatch();
    ~RefusalWatch();
    RefusalWatch(const RefusalWatch&) = delete;
    RefusalWatch& operator=(const RefusalWatch&) = delete;

    // Empty when nothing was refused.
    const std::string& First() const { return m_First; }
    // Gives why to the open watch (the first it is given stays); false when none is open.
    static bool Keep(const std::string& why);

private:
    std::string m_First;
    RefusalWatch* m_Outer;
};

// A refusal with no place in a data file (a call's argument): the open watch's, else logged as an error
// on channel.
void SayRefusedCall(const char* channel, const std::string& why);

} // namespace ko::core
