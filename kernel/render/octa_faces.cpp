#include "kernel/render/octa_faces.h"

namespace {

// Kernel-wide cache of the 8-bit renderer; sized for the largest face the
// builder makes, so it never needs allocating.
int32_t g_triangular[kMaxFaceRows + 1];
int32_t g_triangularRows = -1;

bool AllPresent(uint8_t *const (&faces)[8])
{
    for (const uint8_t *face : faces) {
        if (face == nullptr)
            return false;
    }
    return true;
}

} // namespace

bool OctaFacesUsable(const SvrOctaInfo *octa, int32_t bytesPerPixel, bool depth)
{
    int64_t rows = octa->nFaceRows;
    if (rows < 1 || rows * rows * bytesPerPixel > kFaceBlockBytes)
        return false;
    if (octa->nFaceEntries < rows * (rows + 1) / 2)
        return false;
    if (!AllPresent(octa->apColorFace))
        return false;
    return !depth || AllPresent(octa->apDepthFace);
}

const int32_t *TriangularNumbers(int32_t rows)
{
    if (rows != g_triangularRows) {
        for (int32_t r = 0; r <= rows; ++r)
            g_triangular[r] = r * (r + 1) / 2;
        g_triangularRows = rows;
    }
    return g_triangular;
}
