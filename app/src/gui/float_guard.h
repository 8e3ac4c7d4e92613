// The one rule for every float that a window widget edits. The toolkit reads
// typed text with "%f", which takes numbers beyond the float range ("1e39"
// reads as infinity) and, through its arithmetic on typed text, can give
// NaN; its slider clamp lets NaN through. A value that is not finite would
// reach the settings and the overlay document (as null) and be lost at the
// next start, so it is refused: the old value stays and no change is counted.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

// Takes a widget's new value `edited` into `value` when it is finite, clamped
// to [min, max]; true when `value` changed.
inline bool take_finite(float& value, float edited, float min = -std::numeric_limits<float>::infinity(),
                        float max = std::numeric_limits<float>::infinity()) {
    if (!std::isfinite(edited)) return false;
    edited = std::clamp(edited, min, max);
    if (edited == value) return false;
    value = edited;
    return true;
}

}  // namespace tarvo
