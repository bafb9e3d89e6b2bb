/*
 * Releasing what hangs from a panorama, shared by its destruction and by the
 * control-file reader, which starts afresh and cleans up after a failure.
 */
#ifndef KERNEL_CONTROL_PANORAMA_RELEASE_H
#define KERNEL_CONTROL_PANORAMA_RELEASE_H

#include "kernel/api/orb32.h"

// Releases an image record's contents and the record, and nulls the slot.
void ReleaseImageRecord(SvrImageInfo **slot);

// Releases the colour, top and bottom records. A palette block shared with
// the shared palette or with any image still in place stays with that
// holder, so every block is freed exactly once; the shared palette itself
// stays.
void ReleasePanoramaImages(SvrPanoramaInfo *pano);

// Releases every sprite record with its image and name copy, palettes as
// above; the slots become null.
void ReleasePanoramaSprites(SvrPanoramaInfo *pano);

#endif
