/*
 * Releasing what hangs from a panorama, shared by its destruction and by the
 * control-file reader, which starts afresh and cleans up after a failure.
 */
#ifndef KERNEL_CONTROL_PANORAMA_RELEASE_H
#define KERNEL_CONTROL_PANORAMA_RELEASE_H

#include "kernel/api/orb32.h"

// Releases an image record's contents and the record, and nulls the slot.
void ReleaseImageRecord(SvrImageInfo **slot);

// Releases the colour, top and bottom records. Palette blocks shared between
// them or with the shared palette are freed exactly once; the shared palette
// itself stays.
void ReleasePanoramaImages(SvrPanoramaInfo *pano);

// Releases every sprite record with its image and name copy; the slots
// become null. A sprite image's reference to the shared palette is dropped.
void ReleasePanoramaSprites(SvrPanoramaInfo *pano);

#endif
