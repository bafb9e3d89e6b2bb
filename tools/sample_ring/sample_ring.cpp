/*
 * Makes the ring of photographs and writes it as JPEG files. SampleRing settles the field of view
 * and gives each photograph its exposure; WriteSampleRing then renders the ring in batches of
 * threads and writes each batch in order to staged files. They are committed under their final
 * names only when every photograph has been written, and the first error stops the work. Nothing
 * is random, so equal requests describe equal rings.
 */
#include "tools/sample_ring/sample_ring.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "editor/stitch/jpeg_writer.h"
#include "platform/memory.h"
#include "tools/cli_support/staged_files.h"

namespace {

// A camera's quality: fine enough that the stitcher sees no blocks.
constexpr int kPhotoQuality = 92;

// A wandering but repeatable exposure: photograph i's colours times this.
double ExposureOf(int i, double spread)
{
    // The sine keeps the factor within spread percent of 1. For photograph 0 and a spread of 10,
    // sin(0.7) is about 0.644, giving 1.0644, rounded to 1.064.
    const double wander = std::sin(2.4 * i + 0.7);
    return std::round((1 + spread / 100 * wander) * 1000) / 1000;
}

// Photographs first to first + count - 1, one thread each.
std::vector<RgbPicture> Photograph(const PhotoRing &ring, size_t first, size_t count)
{
    // Sized before any thread starts, so each thread fills its own element and the vector never
    // moves. k is captured by value because the loop goes on changing it.
    std::vector<RgbPicture> pictures(count);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < count; ++k)
        threads.emplace_back([&, k] { pictures[k] = PhotographRing(ring, first + k, DetailTexture); });
    // Every thread must be joined before the return, as they hold references to pictures, ring and
    // first.
    for (std::thread &thread : threads)
        thread.join();
    return pictures;
}

// Writes the picture as a JPEG file at path. Returns 0 or an errno value
// (the writer has said why).
int WritePhoto(const RgbPicture &picture, const std::string &path)
{
    SvrImageInfo *image = NewPictureImage(picture);
    if (image == nullptr) {
        std::fprintf(stderr, "orb-sample-ring: %s: %s\n", path.c_str(), std::strerror(ENOMEM));
        return ENOMEM;
    }
    const int32_t status = WriteJpegImage(image, path.c_str(), kPhotoQuality, nullptr);
    // What the record holds is released first, then the record itself, whether or not the write
    // succeeded.
    SvrImageFree(image);
    PlatFree(image);
    // The writer's status isn't an errno value, so any failure becomes EIO for callers that pass
    // the result to strerror.
    return status == 0 ? 0 : EIO;
}

int MakeFolder(const std::string &folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "orb-sample-ring: %s: %s\n", folder.c_str(), error.message().c_str());
        return error.value();
    }
    return 0;
}

} // namespace

double RingFieldOfView(int count, double overlap)
{
    // Each photograph's unshared part has to span the spacing: 12 at 40 percent gives 30 / 0.6 =
    // 50 degrees, of which 20 are shared with each neighbour. An overlap of 100 would divide by
    // zero.
    return 360.0 / count / (1 - overlap / 100);
}

PhotoRing SampleRing(const SampleRingRequest &request)
{
    const double fov = request.fFieldOfView > 0 ? request.fFieldOfView
                                                : RingFieldOfView(request.nCount, request.fOverlap);
    PhotoRing ring = EvenRing(request.nCount, request.nWidth, request.nHeight, fov);
    for (int i = 0; i < request.nCount; ++i)
        ring.photos[static_cast<size_t>(i)].fExposure = ExposureOf(i, request.fExposureSpread);
    return ring;
}

std::vector<std::string> SamplePhotoPaths(const SampleRingRequest &request)
{
    // The width follows the largest number, with a minimum of two: a ring of 12 starts at
    // photo-01, a ring of 360 at photo-001. Names therefore sort in ring order.
    const size_t digits = std::max<size_t>(2, std::to_string(request.nCount).size());
    std::vector<std::string> paths;
    for (int k = 1; k <= request.nCount; ++k) {
        std::string number = std::to_string(k);
        number.insert(0, digits - std::min(digits, number.size()), '0');
        paths.push_back(request.folder + "/photo-" + number + ".jpg");
    }
    return paths;
}

int WriteSampleRing(const SampleRingRequest &request)
{
    int error = MakeFolder(request.folder);
    if (error != 0)
        return error;
    const PhotoRing ring = SampleRing(request);
    StagedFiles files = StageFiles(SamplePhotoPaths(request));
    // hardware_concurrency may return 0, and a batch of 0 would never advance the loop. Batching
    // also limits how many pictures are in memory at once.
    const size_t batch = std::max(1u, std::thread::hardware_concurrency());
    for (size_t first = 0; first < ring.photos.size() && error == 0; first += batch) {
        // The last batch may be short: 12 photographs in batches of 8 leave 4.
        const size_t count = std::min(batch, ring.photos.size() - first);
        const std::vector<RgbPicture> pictures = Photograph(ring, first, count);
        for (size_t k = 0; k < count && error == 0; ++k) {
            error = WritePhoto(pictures[k], files.staged[first + k]);
            // Staged files are indexed over the whole ring, pictures only within the batch, hence
            // first + k.
            files.written[first + k] = error == 0;
        }
    }
    if (error == 0) {
        error = CommitStagedFiles(&files);
        if (error != 0)
            std::fprintf(stderr, "orb-sample-ring: %s: %s\n", request.folder.c_str(),
                         std::strerror(error));
    }
    // Reached on success and failure alike once staging has begun; after an error it clears away
    // what was staged.
    AbandonStagedFiles(&files);
    return error;
}
