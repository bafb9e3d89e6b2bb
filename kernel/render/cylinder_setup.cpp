// The common start of every cylindrical path.

#include <cmath>
#include <cstring>

#include "kernel/render/cylinder_paths.h"
#include "kernel/render/stereo_table.h"
#include "platform/memory.h"

namespace {

// Base of the site numbers in composite statuses: the request checks use it as it stands, and the
// later steps add 1 to 7, so a status tells which one failed.
constexpr int32_t kSite = 7300;
constexpr uint8_t kMidGrey = 0x80;

// A raster of one or four bytes per pixel whose size fields fit its buffer.
bool RasterFits(const SvrImageInfo *image)
{
    if (image->pBits == nullptr || image->nWidth <= 0 || image->nHeight <= 0)
        return false;
    if (image->nBytesPerPixel != 1 && image->nBytesPerPixel != 4)
        return false;
    return ImageLayoutFits(image);
}

// The colour raster has pixels and rows and columns to show.
bool ColorUsable(const SvrImageInfo *color)
{
    return color != nullptr && color->pBits != nullptr && color->nWidth > 0 &&
           color->nHeight > 0 && RasterFits(color);
}

// A raster the four-byte paths can read: four bytes, or one with a palette.
bool ReadableAsColour(const SvrImageInfo *image)
{
    return RasterFits(image) && (image->nBytesPerPixel == 4 || image->pPalette != nullptr);
}

// An absent cap passes, since there is nothing to read. The indexed path copies palette indices
// and so needs one byte per pixel but no palette.
bool CapReadable(const SvrImageInfo *cap, CylinderPath path)
{
    if (cap == nullptr || cap->pBits == nullptr)
        return true;
    if (path == CylinderPath::kIndexed)
        return RasterFits(cap) && cap->nBytesPerPixel == 1;
    return ReadableAsColour(cap);
}

void CopyChromaKey(const SvrImageInfo *from, SvrImageInfo *to)
{
    to->nPaintLevel = from->nPaintLevel;
    to->nChromaKey = from->nChromaKey;
    to->nRedLow = from->nRedLow;
    to->nRedHigh = from->nRedHigh;
    to->nGreenLow = from->nGreenLow;
    to->nGreenHigh = from->nGreenHigh;
    to->nBlueLow = from->nBlueLow;
    to->nBlueHigh = from->nBlueHigh;
}

// Leaves the mid-grey frame of a raster that cannot be shown.
int FillMidGrey(const SvrPanoramaInfo *pano, SvrImageInfo *out, int status)
{
    // Without a colour image the output keeps the chroma key values it had.
    if (pano->pColor != nullptr)
        CopyChromaKey(pano->pColor, out);
    // Needs the pixels claimed already; that claim is kept, so the grey frame stays although a
    // failure is returned.
    std::memset(out->pBits, kMidGrey, static_cast<size_t>(out->nSize));
    return svr_status_code(kSite + 1, status);
}

// Undoes the claim before reporting, so failures after ClaimPixels leave through here unless they
// show the grey frame.
int Fail(SvrImageInfo *out, const OutputClaim &claim, int32_t site, int status)
{
    UndoClaim(out, claim);
    return svr_status_code(site, status);
}

int CheckRequest(const SvrViewInfo *view, const SvrImageInfo *out, CylinderPath path)
{
    // The negated test also turns away a NaN field of view. Staying below 180 keeps the tangent of
    // half the view finite and positive.
    if (out == nullptr || view == nullptr || !(view->fFov > 0 && view->fFov < 180))
        return svr_status_code(kSite, SVR_MISSING);
    int bytes = path == CylinderPath::kIndexed ? 1 : 4;
    if (out->nBytesPerPixel != bytes)
        return svr_status_code(kSite, SVR_FORMAT);
    // A NaN angle would fail the comparisons in the later clamps and pass through them
    // uncorrected.
    if (!ImageLayoutFits(out) || !std::isfinite(view->fAzimuth) ||
        !std::isfinite(view->fElevation))
        return svr_status_code(kSite, SVR_RANGE);
    return SVR_OK;
}

} // namespace

int BeginCylinderRender(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags,
                        CylinderPath path, CylinderFrame *frame, OutputClaim *claim)
{
    int status = CheckRequest(view, out, path);
    if (status != SVR_OK)
        return status;
    // Pixels are claimed before the colour raster is checked because the grey frame needs
    // somewhere to be written.
    if (ClaimPixels(out, claim) != SVR_OK)
        return svr_status_code(kSite + 2, SVR_OUT_OF_MEMORY);

    const SvrImageInfo *color = pano->pColor;
    if (!ColorUsable(color))
        return FillMidGrey(pano, out, SVR_MISSING);
    if (path == CylinderPath::kIndexed && color->nBytesPerPixel != 1)
        return FillMidGrey(pano, out, SVR_FORMAT);
    // The raster is known to fit by now, so this catches one byte per pixel without a palette; the
    // claim is undone and no grey frame is left.
    if (path != CylinderPath::kIndexed && !ReadableAsColour(color))
        return Fail(out, *claim, kSite + 3, SVR_FORMAT);
    if (!CapReadable(pano->pTop, path) || !CapReadable(pano->pBottom, path))
        return Fail(out, *claim, kSite + 4, SVR_FORMAT);

    // Everything the render needs is claimed before anything is drawn.
    if (color->pDepth != nullptr && ClaimDepth(out, claim) != SVR_OK)
        return Fail(out, *claim, kSite + 5, SVR_OUT_OF_MEMORY);
    if (path == CylinderPath::kFast || path == CylinderPath::kGeneral) {
        bool separate = path == CylinderPath::kGeneral && (flags & SVR_RENDER_BLEND) != 0;
        if (ClaimDisplay(out, separate, claim) != SVR_OK)
            return Fail(out, *claim, kSite + 6, SVR_OUT_OF_MEMORY);
    }
    if (path != CylinderPath::kFast && (flags & SVR_RENDER_STEREO) != 0) {
        // The scale is taken from the view as the caller gave it, before SetUpCylinderFrame
        // corrects it.
        int32_t scale = StereoScale(view, CylinderPixelsPerRadian(pano));
        if (PrepareStereoTable(pano, scale) != SVR_OK)
            return Fail(out, *claim, kSite + 7, SVR_FORMAT);
    }

    CopyChromaKey(color, out);
    // Kept for last because it writes into the caller's view: a request that fails earlier gets
    // none of these corrections.
    SetUpCylinderFrame(pano, view, out->nWidth, out->nHeight, frame);
    return SVR_OK;
}
