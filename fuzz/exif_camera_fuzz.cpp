// Fuzzes orb-stitch's EXIF reading: the input is the start of a JPEG file
// or a bare "Exif" block. Whatever it holds, the values read are 0 or
// plausible millimetres, and nothing is left allocated.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "tools/orb-stitch/exif_camera.h"

namespace {

void CheckMillimetres(float value)
{
    if (!std::isfinite(value) || value < 0 || value > 5000)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kExifHeadBytes)
        return 0;
    ExifCamera camera;
    const bool found = ParseExifCamera(data, size, &camera);
    for (float value : {camera.fFocal35mm, camera.fFocalLength, camera.fSensorWidth,
                        camera.fSensorHeight})
        CheckMillimetres(value);
    if (found != (camera.fFocal35mm > 0 || camera.fFocalLength > 0))
        std::abort();
    if ((camera.fSensorWidth > 0) != (camera.fSensorHeight > 0))
        std::abort();
    return 0;
}
