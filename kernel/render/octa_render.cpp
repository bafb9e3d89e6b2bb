#include "kernel/render/octa_render.h"

#include <cmath>

#include "kernel/render/octa_faces.h"
#include "kernel/render/octa_rows.h"
#include "kernel/render/render_bands.h"
#include "kernel/render/render_output.h"
#include "kernel/render/tile_rows.h"

namespace {

constexpr int32_t kSite = 7600;
constexpr double kPi = 3.14159265358979323846;

// Kernel-wide: whether the next plain octahedral render averages with the
// pixels already in its output (the octahedral twin of the cylinder's).
int g_blendNext = 0;

OctaRays RaysOf(const SvrViewInfo *view, int32_t width, int32_t height)
{
    // A one-column output has its one ray at the centre.
    double columns = width > 1 ? width - 1 : 1;
    double g = 2 * std::tan(view->fFov * kPi / 180 * 0.5) / columns;
    double left = -(width - 1) / 2.0;
    double top = -(height - 1) / 2.0;
    OctaRays rays{};
    for (int a = 0; a < 3; ++a) {
        rays.aColumnStep[a] = g * view->vSide[a];
        rays.aRowStep[a] = g * view->vDown[a];
        rays.aStart[a] = view->vForward[a] + left * rays.aColumnStep[a] + top * rays.aRowStep[a];
    }
    rays.nWidth = width;
    rays.nHeight = height;
    return rays;
}

// Calls shade.BeginRow() at each row and shade(ray, at) for each pixel of
// output rows [first, end) (from the top, the top row being the last raster
// row), left to right; rowRay is the ray of row first.
template <typename Shade>
void WalkRows(const OctaJob &job, double rowRay[3], int32_t first, int32_t end,
              int64_t pixelBytes, Shade &shade)
{
    const OctaRays &rays = job.rays;
    uint8_t *row = job.pPixels + job.nStride * (rays.nHeight - 1 - first);
    for (int32_t j = first; j < end; ++j, row -= job.nStride) {
        double ray[3] = {rowRay[0], rowRay[1], rowRay[2]};
        shade.BeginRow();
        uint8_t *at = row;
        for (int32_t i = 0; i < rays.nWidth; ++i, at += pixelBytes) {
            shade(ray, at);
            for (int a = 0; a < 3; ++a)
                ray[a] += rays.aColumnStep[a];
        }
        for (int a = 0; a < 3; ++a)
            rowRay[a] += rays.aRowStep[a];
    }
}

// Colour faces read as four-byte pixels.
struct FacePixels {
    uint8_t *const *apFace;
    int32_t nBytesPerPixel;
    int32_t nRows;
    const uint32_t *pTable;

    uint32_t At(const double ray[3]) const
    {
        FaceSample sample = FaceSampleOf(ray, nRows);
        const uint8_t *face = apFace[sample.nFace];
        if (nBytesPerPixel == 4)
            return LoadPixel(face + sample.nIndex * 4);
        return pTable[face[sample.nIndex]];
    }
};

template <bool kBlend>
struct PlainShade {
    const FacePixels &faces;
    void BeginRow() {}
    void operator()(const double ray[3], uint8_t *at) const
    {
        uint32_t value = faces.At(ray);
        StorePixel(at, kBlend ? AverageBytes(LoadPixel(at), value) : value);
    }
};

struct AntialiasShade {
    const FacePixels &faces;
    OctaGrid grid;
    void BeginRow() {}
    void operator()(const double ray[3], uint8_t *at) const
    {
        double p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = ray[a] - grid.aQuarter[a];
        uint32_t s0 = faces.At(p);
        for (int a = 0; a < 3; ++a)
            p[a] += grid.aHalfColumn[a];
        uint32_t s1 = faces.At(p);
        for (int a = 0; a < 3; ++a)
            p[a] = p[a] - grid.aHalfColumn[a] + grid.aHalfRow[a];
        uint32_t s2 = faces.At(p);
        for (int a = 0; a < 3; ++a)
            p[a] += grid.aHalfColumn[a];
        uint32_t s3 = faces.At(p);
        StorePixel(at, MeanOfFour(s0, s1, s2, s3));
    }
};

// Bytes of one-byte faces (palette indices or depths) by exact division.
struct ByteShade {
    uint8_t *const *apFace;
    int32_t nRows;
    void BeginRow() {}
    void operator()(const double ray[3], uint8_t *at) const
    {
        FaceSample sample = FaceSampleOf(ray, nRows);
        *at = apFace[sample.nFace][sample.nIndex];
    }
};

// Palette indices with the reciprocal of |x| + |y| + |z| carried along the
// row: divided exactly at a row's start and where the ray changes octant,
// refined by one Newton-Raphson step per pixel in between. The step
// converges only while the old reciprocal times the new sum lies in (0, 2);
// beyond (the sum more than doubled from one pixel to the next, as in a
// narrow output of a wide view) the refined reciprocal comes out zero or
// negative, and the row with it, so there it divides exactly too.
struct IndexShade {
    uint8_t *const *apFace;
    int32_t nRows;
    const int32_t *pTriangular;
    int32_t nFace = -1;
    double fInverse = 0;

    void BeginRow() { nFace = -1; }
    void operator()(const double ray[3], uint8_t *at)
    {
        double sum = std::fabs(ray[0]) + std::fabs(ray[1]) + std::fabs(ray[2]);
        int32_t face = FaceOfDirection(ray[0], ray[1], ray[2]);
        double refined = fInverse * (2 - sum * fInverse);
        fInverse = face == nFace && refined > 0 ? refined : 1.0 / sum;
        nFace = face;
        int64_t row = FaceRowOf(ray[0], ray[1], fInverse, nRows);
        int64_t entry = FaceEntryOf(ray[1], fInverse, nRows, row);
        *at = apFace[face][pTriangular[row] + entry];
    }
};

// A job of depth faces into a depth map.
OctaJob DepthJob(const OctaRays &rays, uint8_t *const *faces, int32_t faceRows, uint8_t *depth)
{
    return OctaJob{rays, OctaShading::kByte, faces, 1, faceRows, nullptr, nullptr, depth,
                   rays.nWidth, false, nullptr, nullptr};
}

// Rows [first, end) a pixel at a time, from rowRay, the ray of row first.
void WalkShadedRows(const OctaJob &job, double rowRay[3], int32_t first, int32_t end)
{
    const FacePixels faces{job.apFace, job.nFaceBytes, job.nFaceRows, job.pTable};
    switch (job.shading) {
    case OctaShading::kPlain: {
        PlainShade<false> shade{faces};
        return WalkRows(job, rowRay, first, end, 4, shade);
    }
    case OctaShading::kBlend: {
        PlainShade<true> shade{faces};
        return WalkRows(job, rowRay, first, end, 4, shade);
    }
    case OctaShading::kAntialias: {
        AntialiasShade shade{faces, GridOf(job.rays)};
        return WalkRows(job, rowRay, first, end, 4, shade);
    }
    case OctaShading::kIndex: {
        IndexShade shade{job.apFace, job.nFaceRows, job.pTriangular};
        return WalkRows(job, rowRay, first, end, 1, shade);
    }
    case OctaShading::kByte: {
        ByteShade shade{job.apFace, job.nFaceRows};
        return WalkRows(job, rowRay, first, end, 1, shade);
    }
    }
}

// Output rows [first, end) of a job (from the top), and of its depth map:
// eight at a time by the vector code where the processor has it, the rest
// a pixel at a time; the bytes are the same either way.
void RenderOctaRows(const OctaJob &job, int32_t first, int32_t end)
{
    double rowRay[3];
    RowRayOf(job.rays, first, rowRay);
    if (VectorRowCodeUsable()) {
        int32_t groups = (end - first) / kOctaLaneRows;
        RenderOctaLaneRows(job, first, groups, rowRay);
        first += groups * kOctaLaneRows;
    }
    double depthRay[3] = {rowRay[0], rowRay[1], rowRay[2]};
    WalkShadedRows(job, rowRay, first, end);
    if (job.pDepth != nullptr)
        WalkShadedRows(DepthJob(job.rays, job.apDepthFace, job.nFaceRows, job.pDepth), depthRay,
                       first, end);
}

// Every row of a job, in bands on the render threads. A band's rows are
// rendered as in one call (their rays those of the walk from the top row),
// so any split gives the same bytes; bands of whole groups of the vector
// code's rows keep the rows a pixel at a time to the last band's tail.
void RenderOctaJob(const OctaJob &job)
{
    DrawInBands(job.rays.nHeight, kOctaLaneRows,
                static_cast<int64_t>(job.rays.nWidth) * job.rays.nHeight,
                [&job](int32_t from, int32_t to) { RenderOctaRows(job, from, to); });
}

int CheckRequest(const SvrPanoramaInfo *pano, const SvrViewInfo *view, const SvrImageInfo *out)
{
    if (pano == nullptr || pano->pOcta == nullptr || out == nullptr || view == nullptr ||
        !(view->fFov > 0 && view->fFov < 180))
        return svr_status_code(kSite, SVR_MISSING);
    return SVR_OK;
}

int CheckOutput(const SvrImageInfo *out, int32_t bytesPerPixel)
{
    if (out->nBytesPerPixel != bytesPerPixel)
        return svr_status_code(kSite + 1, SVR_FORMAT);
    if (!ImageLayoutFits(out))
        return svr_status_code(kSite + 1, SVR_RANGE);
    return SVR_OK;
}

// The checks and claims of a colour render into a bytesPerPixel output:
// pixels, then (plain renderer) the display buffer, then the depth map the
// depth renderer will fill, all before anything is drawn.
int BeginColourRender(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out,
                      int32_t bytesPerPixel, bool display, int flags, OutputClaim *claim)
{
    int status = CheckRequest(pano, view, out);
    if (status == SVR_OK)
        status = CheckOutput(out, bytesPerPixel);
    if (status != SVR_OK)
        return status;
    const SvrOctaInfo *octa = pano->pOcta;
    int32_t faceBytes = pano->nPanoBytesPerPixel;
    if (faceBytes != 1 && faceBytes != 4)
        return svr_status_code(kSite + 2, SVR_FORMAT);
    if (bytesPerPixel == 4 && faceBytes == 1 && pano->pSharedPalette == nullptr)
        return svr_status_code(kSite + 2, SVR_FORMAT);
    if (!OctaFacesUsable(octa, faceBytes, octa->bDepthFaces != 0))
        return svr_status_code(kSite + 3, SVR_MISSING);

    if (ClaimPixels(out, claim) != SVR_OK)
        return svr_status_code(kSite + 4, SVR_OUT_OF_MEMORY);
    if (display && ClaimDisplay(out, (flags & SVR_RENDER_BLEND) != 0, claim) != SVR_OK) {
        UndoClaim(out, *claim);
        return svr_status_code(kSite + 5, SVR_OUT_OF_MEMORY);
    }
    if (octa->bDepthFaces != 0 && ClaimDepth(out, claim) != SVR_OK) {
        UndoClaim(out, *claim);
        return svr_status_code(kSite + 6, SVR_OUT_OF_MEMORY);
    }
    return SVR_OK;
}

// A job of the colour faces into the output, with the depth faces into its
// depth map when the panorama has them; table (null for the 8-bit
// renderer) holds the four-byte pixels of palette entries.
OctaJob ColourJob(const SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out,
                  OctaShading shading, PixelTable *table)
{
    const SvrOctaInfo *octa = pano->pOcta;
    OctaJob job{RaysOf(view, out->nWidth, out->nHeight), shading, octa->apColorFace,
                pano->nPanoBytesPerPixel, octa->nFaceRows, nullptr, nullptr, out->pBits,
                out->nStride, OctaRowsStreamed(out, shading), nullptr, nullptr};
    if (shading == OctaShading::kIndex) {
        job.pTriangular = TriangularNumbers(octa->nFaceRows);
    } else if (pano->nPanoBytesPerPixel == 1) {
        BuildPixelTable(pano->pSharedPalette, pano->nSharedColors, table);
        job.pTable = table->aPixel;
    }
    if (octa->bDepthFaces != 0) {
        job.apDepthFace = octa->apDepthFace;
        job.pDepth = out->pDepth;
    }
    return job;
}

} // namespace

int RenderOctaPlain(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out,
                    int flags)
{
    OutputClaim claim;
    int status = BeginColourRender(pano, view, out, 4, true, flags, &claim);
    if (status != SVR_OK)
        return status;
    if (claim.bPixels)
        g_blendNext = 0;
    PixelTable table;
    const OctaJob job = ColourJob(pano, view, out,
                                  g_blendNext != 0 ? OctaShading::kBlend : OctaShading::kPlain,
                                  &table);
    RenderOctaJob(job);
    g_blendNext = flags & SVR_RENDER_BLEND;
    out->bDisplayStale = 1;
    return SVR_OK;
}

int RenderOctaAntialiased(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out)
{
    OutputClaim claim;
    int status = BeginColourRender(pano, view, out, 4, false, 0, &claim);
    if (status != SVR_OK)
        return status;
    PixelTable table;
    RenderOctaJob(ColourJob(pano, view, out, OctaShading::kAntialias, &table));
    out->bDisplayStale = 1;
    return SVR_OK;
}

int RenderOcta8Bit(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out)
{
    int status = CheckRequest(pano, view, out);
    if (status != SVR_OK)
        return status;
    // Only palette faces can be copied as indices; checked before anything
    // is claimed.
    if (pano->nPanoBytesPerPixel > 1)
        return svr_status_code(kSite + 7, SVR_FORMAT);
    OutputClaim claim;
    status = BeginColourRender(pano, view, out, 1, false, 0, &claim);
    if (status != SVR_OK)
        return status;
    RenderOctaJob(ColourJob(pano, view, out, OctaShading::kIndex, nullptr));
    return SVR_OK;
}

int RenderOctaDepth(SvrPanoramaInfo *pano, const SvrViewInfo *view, SvrImageInfo *out)
{
    int status = CheckRequest(pano, view, out);
    if (status != SVR_OK)
        return status;
    const SvrOctaInfo *octa = pano->pOcta;
    if (!ImageLayoutFits(out) || !OctaFacesUsable(octa, 1, true))
        return svr_status_code(kSite + 8, SVR_MISSING);
    OutputClaim claim;
    if (ClaimDepth(out, &claim) != SVR_OK)
        return svr_status_code(kSite + 9, SVR_OUT_OF_MEMORY);
    RenderOctaJob(DepthJob(RaysOf(view, out->nWidth, out->nHeight), octa->apDepthFace,
                           octa->nFaceRows, out->pDepth));
    return SVR_OK;
}
