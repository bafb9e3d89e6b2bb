// EXIF seeds: the focal-length blocks the tests write, bare and inside a
// small JPEG file, and cut short.
#include <string>

#include "fuzz/seed_maker/seed_makers.h"
#include "tests/support/exif_block.h"
#include "tests/support/image_fixtures.h"

void MakeExifSeeds(SeedFolder &folder)
{
    const Bytes jpeg = EncodeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 128));
    const struct {
        const char *name;
        double focal;
        int focal35;
    } blocks[] = {{"focal_and_equivalent", 4.1, 28}, {"focal_only", 50, 0}};
    for (const auto &block : blocks) {
        const Bytes segment = ExifFocalSegment(block.focal, block.focal35);
        // Without the marker and length: the block as it starts.
        const Bytes bare(segment.begin() + 4, segment.end());
        AddSeed(folder, std::string(block.name) + ".exif", bare);
        AddSeed(folder, std::string(block.name) + "_cut.exif",
                Bytes(bare.begin(), bare.begin() + static_cast<long>(bare.size() / 2)));
        AddSeed(folder, std::string(block.name) + ".jpg", WithExifFocal(jpeg, block.focal,
                                                                        block.focal35));
    }
}
