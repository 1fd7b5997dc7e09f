// A value a data file gives held to the range the engine honours, in the form the readers of the game's
// data call: the rule itself is core/math/HeldNumbers.h.
#pragma once

#include <string>

namespace ko::core
{

// value held to low..high. A value outside the range gives the nearer bound, a value that is no number
// (NaN) gives fallback; either is said in one Warning for each file and place on channel, naming the
// file, the place in it (an element and its attribute), the text as written and what is used instead.
float HoldInRange(float value, float low, float high, float fallback, const char* channel,
                  const std::string& file, const std::string& place, const std::string& text);

} // namespace ko::core
