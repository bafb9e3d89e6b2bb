/*
 * Switching the seam blend on or off for a project. Switching it on gives
 * every zero cropping value of a non-sprite image half of the matching
 * clipping value, so that the pixels between a seam and the clipped edge
 * reach into the neighbour's area and fade into it.
 */
#ifndef EDITOR_PROJECT_BLEND_SETTING_H
#define EDITOR_PROJECT_BLEND_SETTING_H

#include "editor/project/editor_context.h"

// Sets bBlend to on (0 or 1), with bModified and bNeedsBuild; on fills the
// zero crops as above.
void SetBlending(EditorContext *ctx, int on);

#endif
