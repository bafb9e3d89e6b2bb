/*
 * The exposure table: how an image's exposure factors map its colour bytes.
 *
 * With l = 1 / gain and g = gamma (each taken as 1 when not positive), a byte
 * v maps to v * l when g is 1, else to (v / 255)^g * l * 255. gain and gamma
 * hold 1 / (1 + c / 100) for a change of c percent, so l brightens by c
 * percent.
 */
#ifndef EDITOR_STITCH_EXPOSURE_TABLE_H
#define EDITOR_STITCH_EXPOSURE_TABLE_H

#include <cstdint>

inline constexpr int kExposureEntries = 256;

// The table as reals, neither rounded nor limited (what the seam blend weighs).
void MakeExposureTable(float gain, float gamma, double table[kExposureEntries]);

// The table as bytes, each entry truncated and limited to 255 (what the
// side preparation applies). Returns false when both factors are 1, the
// table then being the identity, so that nothing need change.
bool MakeByteExposureTable(float gain, float gamma, uint8_t table[kExposureEntries]);

// The tone table of exposure balancing: the gamma curve alone (gain 1), each
// entry truncated toward zero.
void MakeToneTable(float gamma, int32_t table[kExposureEntries]);

#endif
