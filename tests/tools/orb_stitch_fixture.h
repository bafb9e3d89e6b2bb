// What the orb-stitch tests share: the program run in a folder of the
// test's (tests/tools/tool_run.h), rings of finely textured photographs written as
// JPEG or TIFF files, the edit list the program writes read back, and the
// panorama it writes compared with the texture the ring photographed.
#ifndef TESTS_TOOLS_ORB_STITCH_FIXTURE_H
#define TESTS_TOOLS_ORB_STITCH_FIXTURE_H

#include <string>
#include <vector>

#include "tests/support/exif_block.h"
#include "tests/support/gif_builder.h"
#include "tests/support/image_fixtures.h"
#include "tests/tools/tool_run.h"
#include "shared/sample_scene/photo_ring.h"

// Runs orb-stitch with args in folder (its current folder).
ToolRun RunStitch(const ScratchFolder &folder, const std::vector<std::string> &args);

bool Exists(const std::string &path);

// A ring of count photographs of width x height with the field of view,
// the axes spaced evenly from azimuth 0 but for the offsets (degrees).
PhotoRing UnevenRing(int count, int width, int height, double fov,
                     const std::vector<double> &offsets);

// Writes photograph i of ring (the detailed texture) as name + i + ext
// (".jpg" or ".tif") and returns the names, in ring order.
std::vector<std::string> WriteRing(const PhotoRing &ring, const ScratchFolder &folder,
                                   const std::string &name, const std::string &ext);

// A JPEG stream of the picture.
Bytes JpegOfPicture(const RgbPicture &picture, int quality = 92);

// The values of an edit list the program wrote.
struct EditListSide {
    int kind = -1;
    double fDist = 0, fLeftAngle = 0, fRightAngle = 0, fGain = 0;
    std::string name;
};
struct EditListValues {
    double fMaxAzimuth = 0, fUpperFov = 0, fLowerFov = 0;
    int bBlend = 0;
    std::vector<EditListSide> images;
};
EditListValues ReadWrittenEditList(const std::string &path);

// How far a panorama read from file lies from the detailed texture: every
// row within maxElevation degrees of the horizon, every column (seams
// included); the geometry (azimuth of column 0, horizon) from the edit
// list written with it.
struct PanoramaError {
    int nColumns = 0, nRows = 0;  // the panorama's size
    long nCompared = 0;
    double fMean = 0;             // mean difference per channel
    double fWorstColumn = 0;      // largest mean difference of one column
};
PanoramaError CompareWithTexture(const std::string &panorama, const EditListValues &list,
                                 double maxElevation);

#endif
