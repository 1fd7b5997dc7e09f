/*
 * Rounds each side up so the middle part between two corners is a whole number of tile steps.
 */
#include "gui/TileSteps.h"

#include <cmath>
#include <cstdint>

namespace ko::gui
{

namespace
{
float GrowSide(float size, int texture, int step)
{
    // A corner is a third of the texture, rounded down, and the middle is truncated to whole
    // units.
    const int64_t corner = texture / 3;
    const double middle = std::trunc(double(size) - 2.0 * double(corner));
    // Past 2^53 (and for NaN) whole numbers are no longer exact: nothing is rounded there.
    if (step == 0 || !(std::fabs(middle) < 9007199254740992.0)) return size;
    const int64_t m = int64_t(middle);
    // For texture 30, step 8 and size 57: the corner is 10 and the middle is 37, which is not
    // whole steps, so the result is (4+1)*8+20 = 60.
    if (m % step == 0) return size;
    return float((m / step + 1) * int64_t(step) + 2 * corner);
}
} // namespace

std::optional<misc::FloatVector> TileStepSize(const misc::IntVector& texture, const misc::IntVector& step,
                                              float width, float height)
{
    const misc::FloatVector grown(GrowSide(width, texture.x, step.x), GrowSide(height, texture.y, step.y));
    if (grown.x == width && grown.y == height) return std::nullopt;
    return grown;
}

} // namespace ko::gui
