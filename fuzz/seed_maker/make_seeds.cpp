// make_seeds FOLDER: writes the seeds of every fuzz target into
// FOLDER/TARGET, made with the same fixture makers as the tests' files.
// Exits with 1 when a seed cannot be made or written.
#include <cstdio>
#include <string>

#include "fuzz/seed_maker/seed_makers.h"

namespace {

struct Target {
    const char *name;
    void (*make)(SeedFolder &folder);
};

constexpr Target kTargets[] = {
    {"fuzz_gif", MakeGifSeeds},
    {"fuzz_jpeg", MakeJpegSeeds},
    {"fuzz_tiff", MakeTiffSeeds},
    {"fuzz_control_file", MakeControlFileSeeds},
    {"fuzz_link_values", MakeLinkValueSeeds},
    {"fuzz_octa_faces", MakeOctaFaceSeeds},
    {"fuzz_exif_camera", MakeExifSeeds},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const Target &target : kTargets) {
        SeedFolder folder = OpenSeedFolder(argv[1], target.name);
        if (!folder.failed)
            target.make(folder);
        std::printf("%4d seeds for %s%s\n", folder.written, target.name,
                    folder.failed ? ", some not made" : "");
        ok = ok && !folder.failed;
    }
    return ok ? 0 : 1;
}
