// What the image-file fuzz targets share: a size cap on inputs, a low layer
// limit so that hostile dimensions stay cheap, message boxes recorded
// instead of printed, and the input written to a file of the reader's name.
#ifndef FUZZ_READ_HARNESS_H
#define FUZZ_READ_HARNESS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "fuzz/input_modes.h"
#include "kernel/api/orb32.h"
#include "kernel/imaging/image_layer.h"
#include "platform/headless.h"

inline constexpr size_t kMaxFuzzInput = 1 << 16;

// Once per process: 4 megapixels at most.
inline void PrepareReads()
{
    static bool prepared = false;
    if (!prepared) {
        SetLayerPixelLimit(int64_t{1} << 22);
        prepared = true;
    }
    PlatHeadlessTakeOverBoxes(1); // also forgets the boxes of the last input
}

// The input as a file whose name ends in suffix; empty on failure.
inline std::string WriteInput(const uint8_t *data, size_t size, const char *suffix)
{
    std::string path = "/tmp/orb-fuzz-" + std::to_string(getpid()) + suffix;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return {};
    bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return {};
    return path;
}

#endif
