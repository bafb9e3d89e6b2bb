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
// other image is changed. A colour record without pixels leaves the colour
// the faces hold and fills only the depth faces.
//
// Statuses (site, status): no panorama, face record or colour record (3301,
// 17); a colour image of another pixel size than 1 or 4, a one-byte colour
// without palette or a four-byte one with a palette (3301, 10); a cap of
// another pixel size than the colour's (3302 top, 3304 bottom, 10); faces
// already made for another pixel size (3306, 10); the first shared palette
// entry (3300, 1); merging the colour's palette (3301, 100); a cap with
// pixels but no palette (3302 / 3304, 10) or whose merge fails (3303 / 3305,
// 100); a sprite of more than one byte per pixel (2600, 10), without palette
// (3304, 10) or whose merge fails (3305, 100); a colour face (3306, 1) or a
// depth face (3307, 1) that cannot be allocated.
int BuildOctaFacesFromCylinder(SvrPanoramaInfo *pano);

// Resamples the face set onto the faces of pano->pOcta: faceSet[0] to [3]
// the sides centred on the azimuths 0, 90, 180 and 270, faceSet[4] the top,
// faceSet[5] the bottom. None may be null; a record without pixels stands
// for a missing picture. The face set stays with the caller, unchanged.
//
// Statuses (site, status): no panorama, face record, face set or a null
// record in it (3203, 17); side 1 with fewer than two raster rows (3203,
// 100), checked before anything else; side 1 of another pixel size than 1
// or 4, or image i with pixels of another size than side 1's (3210 + i, 10);
// faces already made for another pixel size (3201, 10); the first shared
// palette entry (3200, 1); image i with pixels but no palette (3210 + i, 10)
// or whose merge fails (3220 + i, 100); a sprite of more than one byte per
// pixel (2600, 10), the sprite in slot k without palette (3210 + k, 10) or
// whose merge fails (3220 + k, 100); a colour face (3201, 1) or a depth face
// (3202, 1) that cannot be allocated.
int BuildOctaFacesFromSides(SvrPanoramaInfo *pano,
                            const SvrImageInfo *const faceSet[kFaceSetImages]);

#endif
