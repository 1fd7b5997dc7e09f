// The ranges the engine can honour for the counts, times, sizes and scales that data files give, and the
// one way a value outside its range is held to it and said.
#pragma once

#include <string>

namespace ko::core
{

// value held to low..high. A value outside the range gives the nearer bound, a value that is no number
// (NaN) gives fallback; either is said in one Warning a start on channel, naming the file, the place in
// it (an element and its attribute), the text as written and what is used instead.
float HoldInRange(float value, float low, float high, float fallback, const char* channel,
                  const std::string& file, const std::string& place, const std::string& text);

} // namespace ko::core
