/*
 * The project model's life: creating and releasing the context, the start
 * and new-project values, the reset, the presence flags derived from the
 * image list, and the values a slot takes when an image first enters it.
 */
#ifndef EDITOR_PROJECT_PROJECT_MODEL_H
#define EDITOR_PROJECT_PROJECT_MODEL_H

#include "editor/project/editor_context.h"

// A zero-filled context with the start values (camera, AutoStitch and
// "Next"/"All" defaults); null when it cannot be allocated. Release it with
// DestroyEditorContext.
EditorContext *CreateEditorContext();

// Releases what the context owns (slots, hot spots, panorama, view image,
// view) and the context itself. Accepts null.
void DestroyEditorContext(EditorContext *ctx);

// Releases a slot's three names and two image records and clears all its
// fields.
void ReleaseSlot(ImageSlot *slot);

// SvrImageFree, then the record itself; *record becomes null. Accepts a
// null record.
void ReleaseImageRecord(SvrImageInfo **record);

// Reset (New, and before a project is loaded): releases the view image, the
// panorama (hPanorama null), the hot-spot table and every slot; clears the
// presence flags and first indices, bWrapEnds, fMaxAzimuth, fUpperFov,
// fLowerFov and bModified; nSlots = nCurSlot = 0; the "Next"/"All"
// switches to their defaults; bAlignAll = 1. The undo history is emptied
// too: its states belong to the images just released.
void ResetProject(EditorContext *ctx);

// The camera and AutoStitch values of a new project (and of the start).
void SetNewProjectDefaults(EditorContext *ctx);

// Horizontal field of view of the camera: 2 atan(s / 2 / focal length) in
// degrees, s the film side across the picture.
float CameraHorizontalFov(const EditorCamera &camera);

// Sets the thirteen scene values fMaxAzimuth to nBlueHigh to 0.
void ClearSceneValues(EditorContext *ctx);

// True for the kinds of ImageKind.
bool IsImageKind(int kind);

// The slot's name field of layer (SvrLayerKind): pColorFile, pDepthFile or
// pLinkFile.
char **SlotLayerName(ImageSlot *slot, int layer);

// Recomputes bHasTop, bHasBottom, bHasPano, bHasAnnular, bHasSides and the
// first index of each kind from slots 0 to nSlots - 1. A first index of 0
// stands for the first slot or for none: the presence flag tells.
void RecomputePresence(EditorContext *ctx);

// Picture width and height of an image record (transposed): those of its
// raster or depth map, or of its link map when it has neither.
void PictureSize(const SvrImageInfo &image, int32_t *width, int32_t *height);

// The values a slot takes when an image of kind first enters it, for a
// picture of width x height: a and b are the caller's two angles, v its
// vertical offset. Sprites take the geometry only; their animation fields
// are the caller's.
void InitSlotGeometry(const EditorContext &ctx, ImageSlot *slot, int kind, int32_t width,
                      int32_t height, float a, float b, int32_t v);

#endif
