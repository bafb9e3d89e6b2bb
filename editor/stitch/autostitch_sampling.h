/*
 * The strips of the seam search sampled from an image: column j of a strip
 * lies at the angle theta0 + j omega (radians) from the image's optical
 * axis and reads one source column; its row r, at the vertical position
 * t0 + r, reads the source row y0 + (t0 + r) / cos theta + f tan theta
 * (skew rate), truncated and limited to the usable rows. The pixels pass
 * through a tone table into the strip's byte planes.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_SAMPLING_H
#define EDITOR_STITCH_AUTOSTITCH_SAMPLING_H

#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/stitch/autostitch_kernel.h"
#include "editor/stitch/autostitch_score.h"
#include "editor/stitch/levelled_view.h"

// Where one image of the seam is sampled.
struct SeamImage {
    const SvrImageInfo *pRaster;
    const LevelledView *pView;   // read through this instead, when set
    double fHorizon;     // y0
    int32_t nFirstRow;   // F
    int32_t nEndRow;     // C
    int32_t nFirstCol;   // a
    int32_t nEndCol;     // b
    double fCentre;      // c: real centre column
    int32_t nCentre;     // c': integer centre column
    double fDist;
    double fSkewRate;    // fSkew / W
};

// One strip to sample: column j at theta0 + j omega (radians), row r at
// the position top + r, through the tone table of the bytes its planes
// store (reserved for its columns and rows).
struct StripJob {
    const SeamImage *pImage;
    double fTheta0;
    double fOmega;
    double fTop;
    const uint8_t *pTone;
    PlanarStrip *pPlanar;
};

// Samples columns from .. to - 1 of the strip into its planes and finishes
// them (FinishPlanarColumn), with the fastest kernel the machine runs, or
// the one given (which it must run).
void SampleColumns(const StripJob &job, int32_t from, int32_t to);
void SampleColumnsWith(SearchKernel kernel, const StripJob &job, int32_t from, int32_t to);

// The source rows the strip reads: *first to *end - 1.
void RowsRead(const StripJob &job, int32_t *first, int32_t *end);

#endif
