/*
 * How images enter the project: the slot adder, which puts an image just
 * read into a new slot or adds its layers to a slot that holds an image
 * already; the import of one image file into the slot its kind and layer
 * call for; and the replacement of one layer of one slot.
 *
 * Images are read at a display depth of 24 bits and a palette size of 80
 * into a temporary record; slots receive copies of its buffers.
 */
#ifndef EDITOR_PROJECT_IMAGE_IMPORT_H
#define EDITOR_PROJECT_IMAGE_IMPORT_H

#include <cstdint>

#include "editor/project/editor_context.h"

// Failure site of the slot adder.
inline constexpr int32_t kSiteSlotAdder = 4400;

// Reads one layer of file into record (sprites with the frame count and rate
// the file gives, others with frames 1 and rate 1). Returns the reader's
// status code; the record may hold buffers after a failure.
int32_t ReadProjectImage(const char *file, int kind, int layer, SvrImageInfo *record, int *frames,
                         float *rate);

// The slot adder. Fills slot *slotIndex from image and adds one to
// *slotIndex; an index of 32 or more does nothing at all. A slot without an
// image gets a copy of the record with its own copies of every buffer; a
// slot with one gets each layer the image has and the slot lacks (a depth
// map is fitted to the slot's raster, and a raster to a depth map already
// there). Each layer added takes file as its name. A new slot, and one that
// has just received its raster, takes the initial values of kind
// (InitSlotGeometry) with the angles a and b and the vertical offset v.
// image must be consistent: a depth map has nWidth x nHeight entries.
//
// Returns 0, or status 1 at kSiteSlotAdder when a copy cannot be allocated:
// then the slot and *slotIndex are unchanged.
int32_t AddImageToSlot(EditorContext *ctx, const SvrImageInfo &image, const char *file, int kind,
                       float a, float b, int32_t v, int *slotIndex);

// The same into a slot record outside the list.
int32_t FillSlot(const EditorContext &ctx, ImageSlot *slot, const SvrImageInfo &image,
                 const char *file, int kind, float a, float b, int32_t v);

// Copies the chroma-key settings (paint level, key flag, colour bounds) of
// one image record to another.
void CopyChromaKey(const SvrImageInfo &from, SvrImageInfo *to);

// A copy of image with its own copies of every buffer (the display copy is
// left to be made again); null when a copy cannot be allocated.
SvrImageInfo *CopyImageRecord(const SvrImageInfo &image);

// Imports layer (SvrLayerKind) of file as an image of kind (ImageKind),
// taking the side angle from the camera's film and focal length. Every
// failure is shown in a warning box ("Memory allocation failure", "I cannot
// read that image!", "Cannot load new image: no room") and leaves the list
// as it was, apart from layers a panorama or side slot has given up
// ("Replacing NAME"). The caller recomputes the presence flags.
void ImportImage(EditorContext *ctx, const char *file, int kind, int layer,
                 const EditorCamera &camera);

// Replaces layer of slot slotIndex by file, or removes it when file is
// "none" (nothing is read). Nothing happens when the project has no slot of
// kind. Failures are shown as ImportImage shows them.
void ReplaceSlotLayer(EditorContext *ctx, const char *file, int kind, int layer, int slotIndex);

#endif
