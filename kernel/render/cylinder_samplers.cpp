/*
 * Fills the sources the colour sampler reads; pixels are borrowed, so the images must outlive the
 * sampler.
 */
#include "kernel/render/cylinder_samplers.h"

void LoadSourceRaster(const SvrImageInfo *image, SourceRaster *raster)
{
    raster->pBits = image->pBits;
    raster->nStride = image->nStride;
    raster->nBytesPerPixel = image->nBytesPerPixel;
    if (image->nBytesPerPixel == 1)
        BuildPixelTable(image->pPalette, image->nColors, &raster->table);
}

void LoadColourSampler(const SvrPanoramaInfo *pano, const CapFrame (&caps)[2], bool stereo,
                       ColourSampler *sampler)
{
    LoadSourceRaster(pano->pColor, &sampler->raster);
    for (int side = 0; side < 2; ++side) {
        // An absent cap keeps a null pBits, so Cap must not be called for that side.
        if (caps[side].pImage != nullptr)
            LoadSourceRaster(caps[side].pImage, &sampler->caps[side]);
    }
    sampler->shift = StereoShiftOf(pano, stereo);
}
