// The GIF decoder on a stream in memory; the first byte picks the layer.
#include <cstdio>

#include "fuzz/read_harness.h"
#include "kernel/imaging/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxFuzzInput)
        return 0;
    PrepareReads();
    std::FILE *stream = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
    if (stream == nullptr)
        return 0;
    SvrImageInfo image = {};
    int frames = 0;
    float rate = 0.0f;
    DecodeGifStream(stream, &image, LayerOf(data[0]), &frames, &rate);
    std::fclose(stream);
    SvrImageFree(&image);
    return 0;
}
