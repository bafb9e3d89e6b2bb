/*
 * The sample ring: photographs of the built-in textured scene (the detailed
 * cylinder of shared/sample_scene), taken all round from its centre as a
 * photographer would, with the exposure wandering a little from one to the
 * next, and written as JPEG files for the stitcher to put together again.
 */
#ifndef TOOLS_SAMPLE_RING_SAMPLE_RING_H
#define TOOLS_SAMPLE_RING_SAMPLE_RING_H

#include <string>
#include <vector>

#include "shared/sample_scene/photo_ring.h"

struct SampleRingRequest {
    int nCount = 12;
    int nWidth = 1632;
    int nHeight = 1224;
    double fFieldOfView = 0;     // horizontal, degrees; 0: from the overlap
    double fOverlap = 40;        // percent of a photograph shared with each neighbour
    double fExposureSpread = 10; // percent the exposure wanders either way
    std::string folder = "sample-ring";
};

// The field of view at which count photographs round the whole turn share
// overlap percent of their width with each neighbour.
double RingFieldOfView(int count, double overlap);

// The ring the request describes, its field of view worked out.
PhotoRing SampleRing(const SampleRingRequest &request);

// "folder/photo-K.jpg" for photograph K (1 to count), K of at least two
// digits.
std::vector<std::string> SamplePhotoPaths(const SampleRingRequest &request);

// Makes the folder (and its parents) when missing and writes every
// photograph of the ring there. Returns 0, or the errno value of the
// failure after saying on standard error what failed; then no photograph
// of this run is left behind.
int WriteSampleRing(const SampleRingRequest &request);

#endif
