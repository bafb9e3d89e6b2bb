// The JPEG reader (plain, or wrapped as .svh or .svj) through _SvrImageRead; the first byte picks the layer, the
// display depth and the name.
#include <cstdio>

#include "fuzz/read_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxFuzzInput)
        return 0;
    PrepareReads();
    const std::string path = WriteInput(data + 1, size - 1, JpegSuffixOf(data[0]));
    if (path.empty())
        return 0;
    SvrImageInfo image = {};
    _SvrImageRead(path.c_str(), 0, &image, LayerOf(data[0]), DisplayBitsOf(data[0]), 80);
    SvrImageFree(&image);
    std::remove(path.c_str());
    return 0;
}
