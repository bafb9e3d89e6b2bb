/*
 * Sprites in the preview: the flock of free-flying sprites the editor
 * steers itself, and the project's animated sprites at their frame of the
 * moment, drawn into the rendered view.
 */
#ifndef EDITOR_UI_SPRITE_STEP_H
#define EDITOR_UI_SPRITE_STEP_H

#include <cstdint>

#include "editor/ui/desk_context.h"

// The frame a sprite shows at time now (milliseconds): 0 for a flyer
// (behaviour 0), a sprite without frames or without a strip image. A start
// time of 0 becomes now.
int32_t SpriteFrameIndex(SvrSpriteInfo *sprite, uint32_t now);

// Draws the flock and the animated sprites into target.
void RunSpriteStep(DeskContext *desk, SvrImageInfo *target);

#endif
