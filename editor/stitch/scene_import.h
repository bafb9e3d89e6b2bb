/*
 * Importing a file into the scene, as the editor imports a file it is given
 * (a file argument, a drop, the import dialog): the file's folder becomes the
 * current one, the image enters the project through ImportImage with the
 * project's camera, and a side that makes a new slot widens the scene by
 * the camera's field of view.
 */
#ifndef EDITOR_STITCH_SCENE_IMPORT_H
#define EDITOR_STITCH_SCENE_IMPORT_H

#include "editor/project/editor_context.h"

// Imports the colour layer of path as an image of kind (ImageKind). The slot
// records the name within its folder; the presence flags are recomputed and
// bNeedsBuild is set. Failures are shown as ImportImage shows them. Returns
// true when the project gained a slot.
bool ImportIntoScene(EditorContext *ctx, const char *path, int kind);

#endif
