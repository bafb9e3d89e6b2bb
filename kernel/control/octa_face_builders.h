/*
 * The octahedral face builders: the two ways a type-1 panorama gets its
 * eight triangular faces (and depth faces) from the images the control-file
 * reader gathered.
 *
 * - From the cylinder: the panorama's cylindrical colour layer pColor, with
 *   its depth map, and the top and bottom caps pTop and pBottom.
 * - From four sides: four flat pictures of 90 degrees each, centred on the
 *   azimuths 0, 90, 180 and 270, with a top and a bottom picture.
 *
 * Both fix the panorama's pixel size and, for palette images, build its
 * shared palette from the sources' palettes (the sources keep their pixels;
 * their index tables are applied while sampling) and move the sprites onto
 * that palette. Faces already present are reused at their size.
 *
 * Each returns 0 or a composite status (site * 256 + status). On failure
 * the faces allocated so far and the shared palette as merged so far stay
 * with the panorama, which releases them when it is destroyed.
 */
#ifndef KERNEL_CONTROL_OCTA_FACE_BUILDERS_H
#define KERNEL_CONTROL_OCTA_FACE_BUILDERS_H

#include "kernel/api/orb32.h"

// Number of images in the reader's face set.
constexpr int kFaceSetImages = 6;

// Resamples pano->pColor (and pTop, pBottom) onto the faces of pano->pOcta.
// Sprite images are remapped in place when the panorama is palettised; no
// other image is changed.
int BuildOctaFacesFromCylinder(SvrPanoramaInfo *pano);

// Resamples the face set onto the faces of pano->pOcta: faceSet[0] to [3]
// the sides centred on the azimuths 0, 90, 180 and 270, faceSet[4] the top,
// faceSet[5] the bottom. None may be null; a record without pixels stands
// for a missing picture. The face set stays with the caller, unchanged.
int BuildOctaFacesFromSides(SvrPanoramaInfo *pano,
                            const SvrImageInfo *const faceSet[kFaceSetImages]);

#endif
