/*
 * The limit the editor puts on elevation angles in its projections: 81
 * degrees either side of the horizon, in radians.
 */
#ifndef EDITOR_STITCH_ANGLE_LIMITS_H
#define EDITOR_STITCH_ANGLE_LIMITS_H

inline constexpr double kMaxElevation = 1.4137167;

#endif
