// SvrProjectImage: the choice between the octahedral and the cylindrical
// renderers, and between the cylindrical paths.

#include "kernel/control/handle_lookup.h"
#include "kernel/render/cylinder_paths.h"
#include "kernel/render/octa_render.h"

namespace {

// Tests the one-byte output first, so the anti-alias flag has no effect on it: RenderOcta8Bit is
// not even given the flags.
int ProjectOcta(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags)
{
    if (view != nullptr)
        view->bOctahedral = 1;
    // Each colour renderer renders the depth faces too, in the same pass.
    if (out != nullptr && out->nBytesPerPixel == 1)
        return RenderOcta8Bit(pano, view, out);
    if ((flags & SVR_RENDER_ANTIALIAS) != 0)
        return RenderOctaAntialiased(pano, view, out);
    return RenderOctaPlain(pano, view, out, flags);
}

// Unlike the octahedral side, depth is a second pass here, run after the colour and from the frame
// the colour renderer was handed.
int ProjectCylinder(SvrPanoramaInfo *pano, SvrViewInfo *view, SvrImageInfo *out, int flags)
{
    if (view != nullptr)
        view->bOctahedral = 0;
    CylinderFrame frame{};
    int status;
    if (out != nullptr && out->nBytesPerPixel == 1) {
        status = RenderCylinder8Bit(pano, view, out, flags, &frame);
    } else if ((flags & SVR_RENDER_ANTIALIAS) != 0) {
        status = RenderCylinderAntialiased(pano, view, out, flags, &frame);
    } else {
        status = RenderCylinderFast(pano, view, out, flags, &frame);
        // Any status but SVR_OK from the fast path, whatever its cause, leads to the general one,
        // whose status then replaces it.
        if (status != SVR_OK)
            status = RenderCylinderGeneral(pano, view, out, flags, &frame);
    }
    // The status is tested first, so a failed colour render skips depth and pano->pColor is not
    // read.
    if (status == SVR_OK && pano->pColor->pDepth != nullptr)
        status = RenderCylinderDepth(pano, frame, out, flags);
    return status;
}

} // namespace

extern "C" SVR_API int SvrProjectImage(SvrHandle panorama, SvrHandle view, SvrImageInfo *image,
                                       int flags)
{
    SvrPanoramaInfo *pano = nullptr;
    // The panorama is looked up first, so its status is the one returned when both handles fail.
    int status = LookUpRecord(panorama, &pano);
    if (status != SVR_OK)
        return svr_status_byte(status);
    SvrViewInfo *viewRecord = nullptr;
    status = LookUpRecord(view, &viewRecord);
    if (status != SVR_OK)
        return svr_status_byte(status);
    // A lookup can succeed with a null record. Only the panorama's is refused, since pOcta is read
    // next; a null view goes on to the renderers.
    if (pano == nullptr)
        return SVR_NULL_HANDLE;
    if (pano->pOcta != nullptr)
        status = ProjectOcta(pano, viewRecord, image, flags);
    else
        status = ProjectCylinder(pano, viewRecord, image, flags);
    return svr_status_byte(status);
}
