// Fuzzes the control-file reader: the input is a mode byte (input_modes.h)
// and the text of a scene file, in a folder holding a few tiny images that
// its lines may name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_images.h"
#include "fuzz/input_modes.h"
#include "kernel/api/orb32.h"
#include "platform/headless.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static const FuzzImage kImages[] = {{"a.tif", 12, 8, 3}, {"b.tif", 8, 12, 3},
                                        {"p.tif", 10, 10, 1}, {"top.tif", 6, 6, 3}};
    EnterFuzzImageFolder("/tmp/fuzz_control_XXXXXX", kImages);
    return 0;
}

namespace {

constexpr size_t kMaxInput = 16384;

// Whatever the reads left, every render path must cope with it: a small
// view of each output depth, with the flags the mode byte picks.
void RenderViews(SvrHandle panorama, uint8_t mode)
{
    SvrHandle view = nullptr;
    if (SvrCreateView(&view) != SVR_OK)
        return;
    SvrViewHome(view);
    const float offset[3] = {1.5f, 0, 0};
    SvrViewOffset(view, offset);
    SvrViewRightLeft(view, static_cast<float>(mode) * 7.0f);
    SvrViewUpDown(view, static_cast<float>(mode % 16) * 5.0f - 40.0f);
    const int flags = RenderFlagsOf(mode);
    for (int colors : {0, 256}) {
        SvrWinInfo window = {};
        window.nWidth = 33;
        window.nHeight = 21;
        window.nColors = colors;
        SvrImageInfo *image = nullptr;
        if (SvrCreateImage(&window, &image) != 0)
            continue;
        SvrProjectImage(panorama, view, image, flags);
        SvrProjectImage(panorama, view, image, flags | SVR_RENDER_BLEND);
        SvrImageFree(image);
        PlatFree(image);
    }
    SvrDestroyView(view);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    // Boxes are recorded, not printed; taking them over again clears them.
    PlatHeadlessTakeOverBoxes(1);
    std::FILE *file = std::fopen("scene.pan", "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    SvrHandle panorama = nullptr;
    if (SvrCreatePanorama(&panorama, data[0] & kModeOctahedral) != SVR_OK)
        return 0;
    char path[] = "scene.pan";
    SvrReadControlFile(panorama, path);
    if ((data[0] & kModeImageAfter) != 0) { // one image as the whole panorama after the scene
        char image[] = "p.tif";
        SvrReadControlFile(panorama, image);
    }
    if ((data[0] & kModeReadTwice) != 0) // a second read into the same panorama
        SvrReadControlFile(panorama, path);
    RenderViews(panorama, data[0]);
    SvrDestroyPanorama(panorama);
    return 0;
}
