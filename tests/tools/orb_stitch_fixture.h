// What the orb-stitch tests share: the program run as a child process with
// its standard error kept, rings of finely textured photographs written as
// JPEG or TIFF files, the edit list the program writes read back, and the
// panorama it writes compared with the texture the ring photographed.
#ifndef TESTS_TOOLS_ORB_STITCH_FIXTURE_H
#define TESTS_TOOLS_ORB_STITCH_FIXTURE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/exif_block.h"
#include "tests/support/gif_builder.h"
#include "tests/support/image_fixtures.h"
#include "shared/sample_scene/photo_ring.h"

// What one run of the program did.
struct RunResult {
    int status = -1;    // exit status, or 128 + the signal that ended it
    std::string err;    // its standard error
};

// Runs orb-stitch with args in folder (its current folder), standard error
// into folder/name.err.
RunResult RunStitch(const ScratchFolder &folder, const std::vector<std::string> &args);

// The same, started only: the child's pid; its standard error goes to
// errPath. WaitStitch waits for it.
pid_t StartStitch(const ScratchFolder &folder, const std::vector<std::string> &args,
                  const std::string &errPath);
int WaitStitch(pid_t child);

std::string ReadText(const std::string &path);
bool Exists(const std::string &path);
// The names in folder, sorted.
std::vector<std::string> FolderNames(const ScratchFolder &folder);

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
