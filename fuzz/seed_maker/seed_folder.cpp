/*
 * Creates a target's folder, writes seeds into it and reads files back whole. The SeedFolder
 * returned by OpenSeedFolder is passed to each later call, which adds to its count or marks it
 * failed. Image seeds pass through AddModedSeed, which puts the mode byte first, and end in
 * AddSeed like plain ones.
 */
#include "fuzz/seed_maker/seed_folder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fuzz/input_modes.h"

SeedFolder OpenSeedFolder(const std::string &root, const char *target)
{
    SeedFolder folder;
    folder.path = root + "/" + target;
    std::error_code error;
    std::filesystem::create_directories(folder.path, error);
    // A folder that already exists is no error, so a second run can reuse it.
    folder.failed = static_cast<bool>(error);
    return folder;
}

void AddSeed(SeedFolder &folder, const std::string &name, const Bytes &bytes)
{
    // One failure stays recorded; later successes raise only the count.
    if (WriteBytes(folder.path + "/" + name, bytes))
        ++folder.written;
    else
        folder.failed = true;
}

void AddModedSeed(SeedFolder &folder, const std::string &name, uint8_t mode, const Bytes &bytes)
{
    Bytes seed;
    seed.reserve(bytes.size() + 1);
    seed.push_back(mode);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    AddSeed(folder, name, seed);
}

uint8_t ImageMode(int layer, int displayBits, const char *jpegSuffix)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int mode = 0; mode < 256; ++mode) {
        const auto byte = static_cast<uint8_t>(mode);
        if (LayerOf(byte) == layer && DisplayBitsOf(byte) == displayBits &&
            std::strcmp(JpegSuffixOf(byte), jpegSuffix) == 0)
            return byte;
    }
    return 0; // every combination exists; never reached
}

void AddImageSeeds(SeedFolder &folder, const std::string &name, const Bytes &bytes,
                   std::span<const ImageRead> reads, const char *jpegSuffix)
{
    for (const ImageRead &read : reads)
        AddModedSeed(folder, name + "-" + read.name,
                     ImageMode(read.layer, read.displayBits, jpegSuffix), bytes);
}

Bytes ReadFileBytes(const std::string &path)
{
    Bytes bytes;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t buffer[4096];
    size_t got = 0;
    // A 5000-byte file arrives as 4096 bytes, then 904, then 0.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}
