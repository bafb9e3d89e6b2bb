// Where the seed maker puts its seeds: one folder per fuzz target, named as
// the target, each seed one file. Image seeds carry the mode byte their
// target reads first (fuzz/input_modes.h).
#ifndef FUZZ_SEED_MAKER_SEED_FOLDER_H
#define FUZZ_SEED_MAKER_SEED_FOLDER_H

#include <cstdint>
#include <span>
#include <string>

#include "tests/support/gif_builder.h"

struct SeedFolder {
    std::string path;
    int written = 0;
    bool failed = false; // a folder or a seed could not be written
};

// root/target, made if missing.
SeedFolder OpenSeedFolder(const std::string &root, const char *target);

// A seed of the bytes as they are.
void AddSeed(SeedFolder &folder, const std::string &name, const Bytes &bytes);

// A seed of the mode byte followed by the bytes.
void AddModedSeed(SeedFolder &folder, const std::string &name, uint8_t mode, const Bytes &bytes);

// The first mode byte that asks an image target for this layer kind, display
// depth and JPEG name suffix.
uint8_t ImageMode(int layer, int displayBits, const char *jpegSuffix = ".jpg");

// One read of an image as the image targets can ask for it: the layer kind
// and display depth, and a name for the seed.
struct ImageRead {
    const char *name;
    int layer;
    int displayBits;
};

// Colour at both depths, depth map and link map.
inline constexpr ImageRead kImageReads[] = {
    {"colour8", 0, 8}, {"colour24", 0, 24}, {"depth", 1, 8}, {"link", 2, 8}};
// The same for a reader that takes no display depth.
inline constexpr ImageRead kLayerReads[] = {{"colour", 0, 8}, {"depth", 1, 8}, {"link", 2, 8}};

// A seed of bytes for each of reads, named "name-read".
void AddImageSeeds(SeedFolder &folder, const std::string &name, const Bytes &bytes,
                   std::span<const ImageRead> reads, const char *jpegSuffix = ".jpg");

// The whole file at path; empty when it cannot be read.
Bytes ReadFileBytes(const std::string &path);

#endif
