/*
 * The stereo displacement table of a panorama: for the second eye of a
 * stereo pair, each entry of each source column is taken from a column
 * further round, by an amount that grows with the entry's depth. The table
 * (Hp x Wp bytes, laid out like the depth map) is cached in the panorama
 * for the scale it was built for.
 */
#ifndef KERNEL_RENDER_STEREO_TABLE_H
#define KERNEL_RENDER_STEREO_TABLE_H

#include <cstdint>

#include "kernel/api/orb32.h"

// The scale of a view's second eye: its eye separation in source columns,
// low 8 bits.
int32_t StereoScale(const SvrViewInfo *view, double pixelsPerRadian);

// Builds, keeps or drops pano's table for scale. Afterwards pDepthShift is
// the table for scale, or null when scale is 0 or the colour image has no
// depth map. Status 1 when the table cannot be allocated (no table then).
int PrepareStereoTable(SvrPanoramaInfo *pano, int32_t scale);

// Reads the table: the column that entry e of column c is taken from.
struct StereoShift {
    const uint8_t *pTable; // null: no displacement
    int32_t nEntries;
    int32_t nColumns;
};

StereoShift StereoShiftOf(const SvrPanoramaInfo *pano, bool stereo);

inline int32_t ShiftedColumn(const StereoShift &shift, int32_t column, int32_t entry)
{
    if (shift.pTable == nullptr)
        return column;
    int32_t moved =
        column + shift.pTable[static_cast<int64_t>(column) * shift.nEntries + entry];
    return moved < shift.nColumns ? moved : moved % shift.nColumns;
}

#endif
