/*
 * The limit the editor puts on elevation angles in its projections: 81
 * degrees either side of the horizon, in radians.
 */
#ifndef EDITOR_STITCH_ANGLE_LIMITS_H
#define EDITOR_STITCH_ANGLE_LIMITS_H

#include <algorithm>

inline constexpr double kMaxElevation = 1.4137167;

// An edge of a prepared picture: limited, and never turned past the horizon.
inline double LimitEdgeElevation(double angle)
{
    return std::clamp(angle, 0.0, kMaxElevation);
}

#endif
