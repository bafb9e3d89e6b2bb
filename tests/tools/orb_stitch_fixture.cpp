/*
 * Supports the stitching tests from input to verdict: it makes rings of synthetic photographs,
 * runs the program on them, reads back the edit list and measures the panorama against the texture
 * the photographs were drawn from. WriteRing returns bare file names, which serve as arguments
 * because RunStitch hands the same folder to RunTool. The comparison needs the edit list as well
 * as the picture, since the list supplies the horizon's height and the angle where the first
 * photograph starts.
 */
#include "tests/tools/orb_stitch_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "tests/editor_stitch/autostitch_ring.h"

// The captured output lives in a temporary folder of its own, which is gone on return, so the
// caller's folder shows just what the program left there.
ToolRun RunStitch(const ScratchFolder &folder, const std::vector<std::string> &args)
{
    const ScratchFolder capture;
    return RunTool(ORB_STITCH_PROGRAM, args, capture.Path(""), folder.Path(""));
}

bool Exists(const std::string &path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0;
}

// Adds offsets[i] to the azimuth of photograph i. Photographs beyond the list stay evenly placed,
// and surplus offsets are ignored.
PhotoRing UnevenRing(int count, int width, int height, double fov,
                     const std::vector<double> &offsets)
{
    PhotoRing ring = EvenRing(count, width, height, fov);
    for (size_t i = 0; i < offsets.size() && i < ring.photos.size(); ++i)
        ring.photos[i].fAzimuth += offsets[i];
    return ring;
}

Bytes JpegOfPicture(const RgbPicture &picture, int quality)
{
    return EncodeJpeg(picture.width, picture.height, 3, Bytes(picture.rgb.begin(), picture.rgb.end()),
                      quality);
}

std::vector<std::string> WriteRing(const PhotoRing &ring, const ScratchFolder &folder,
                                   const std::string &name, const std::string &ext)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < ring.photos.size(); ++i) {
        const std::string file = name + std::to_string(i) + ext;
        const RgbPicture picture = PhotographDetail(ring, i);
        const bool written = ext == ".tif" ? WriteRingTiff(folder.Path(file), picture)
                                           : WriteBytes(folder.Path(file), JpegOfPicture(picture));
        // A file that could not be written is missing from the result, so callers detect a failure
        // by comparing the number of names.
        if (written)
            names.push_back(file);
    }
    return names;
}

EditListValues ReadWrittenEditList(const std::string &path)
{
    EditListValues values;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // version
    std::getline(in, line); // switches
    std::getline(in, line);
    std::istringstream scene(line);
    int resolution = 0;
    // The resolution is read just to reach the blend switch behind it.
    scene >> values.fMaxAzimuth >> values.fUpperFov >> values.fLowerFov >> resolution >>
        values.bBlend;
    std::getline(in, line); // chroma key
    while (std::getline(in, line)) {
        std::istringstream record(line);
        EditListSide side;
        double azimuth = 0, elevation = 0, cap = 0, gamma = 0, skew = 0;
        record >> side.kind >> side.fDist >> side.fLeftAngle >> side.fRightAngle >> azimuth >>
            elevation >> cap >> side.fGain >> gamma >> skew >> side.name;
        if (!record || side.kind == kKindSprite)
            continue;
        values.images.push_back(side);
        // Two further lines belong to a kept image and are skipped unread.
        std::getline(in, line);
        std::getline(in, line);
    }
    return values;
}

PanoramaError CompareWithTexture(const std::string &panorama, const EditListValues &list,
                                 double maxElevation)
{
    PanoramaError error;
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    // The order matters: the read needs the allocated record, and front() below needs a list that
    // is not empty. On failure the caller gets a default PanoramaError.
    if (image == nullptr || list.images.empty() ||
        _SvrImageRead(panorama.c_str(), 0, image, SVR_LAYER_COLOR, 24, 80) != 0) {
        SvrImageFree(image);
        PlatFree(image);
        return error;
    }
    // The record is transposed: a raster row is a panorama column.
    const int columns = image->nHeight, rows = image->nWidth;
    error.nColumns = columns;
    error.nRows = rows;
    // The columns span the full circle, so 3600 of them give about 573 pixels per radian. An upper
    // field of 45 degrees then puts the horizon 573 rows below the top, as tan 45 is 1.
    const double perRadian = columns / (2 * kAsPi);
    const double horizon = perRadian * std::tan(list.fUpperFov * kAsPi / 180);
    const double vLimit = std::tan(maxElevation * kAsPi / 180);
    const double left = list.images.front().fLeftAngle;
    double sum = 0;
    for (int c = 0; c < columns; ++c) {
        // Degrees from the zero that the first image's left angle is measured against: with 3600
        // columns and a left angle of 30, column 900 lies at 90 - 30 = 60.
        const double azimuth = c * 360.0 / columns - left;
        double columnSum = 0;
        long columnCount = 0;
        for (int r = 0; r < rows; ++r) {
            // The tangent of the elevation, not the angle, and positive below the horizon; vLimit
            // is a tangent too, so the two compare directly.
            const double v = (r - horizon) / perRadian;
            if (std::fabs(v) > vLimit)
                continue;
            uint8_t truth[3];
            DetailTexture(azimuth, v, truth);
            const uint8_t *pixel = image->pBits + static_cast<size_t>(c) * image->nStride +
                                   static_cast<size_t>(r) * 4;
            // Blue, green, red.
            for (int k = 0; k < 3; ++k)
                columnSum += std::abs(static_cast<int>(pixel[2 - k]) - truth[k]);
            columnCount += 3;
        }
        if (columnCount == 0)
            continue;
        sum += columnSum;
        // columnCount counts colour samples, three to a pixel, while nCompared counts pixels. The
        // mean therefore divides by three again: a sum of 600 over 100 pixels gives 2.
        error.nCompared += columnCount / 3;
        error.fWorstColumn = std::max(error.fWorstColumn, columnSum / columnCount);
    }
    error.fMean = error.nCompared > 0 ? sum / (3.0 * error.nCompared) : 0;
    SvrImageFree(image);
    PlatFree(image);
    return error;
}
