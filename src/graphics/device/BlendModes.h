// How a primitive's colour combines with the target.
#pragma once

namespace ko::graphics
{

enum BlendModes
{
    BlendNone = 1,     // the source replaces the target
    BlendNormal = 2,   // alpha blending; the default at every scene start
    BlendAdditive = 3, // the source is added, weighted by its alpha
};

} // namespace ko::graphics
