// The side preparation the seam blend levels tilted sides with, in the form
// of its hook. (prepare_side.h and blend_layout.h each define the elevation
// limit, so the two are kept in separate sources.)
#ifndef EDITOR_UI_ALIGNMENT_HOOK_H
#define EDITOR_UI_ALIGNMENT_HOOK_H

#include <cstdint>

#include "editor/project/editor_context.h"

int32_t PrepareSideForBlend(EditorContext *ctx, ImageSlot *slot, int32_t holdsMutex);

#endif
