/*
 * The live preview in the main window below the button bar: rendering
 * through the kernel, keyboard and mouse navigation, the hot-spot cursor,
 * the choice of the current image from the view, and the start prompt.
 */
#ifndef EDITOR_UI_PREVIEW_H
#define EDITOR_UI_PREVIEW_H

#include "editor/ui/desk_context.h"

// Renders one frame with flags (SvrProjectImage) and copies it to the
// window; adapts the turn step to the time it took.
void RenderPreview(DeskContext *desk, int flags);

// The main window's paint of the preview: rebuilds first when the project
// is out of date; otherwise shows the last frame again.
void RepaintPreview(DeskContext *desk);

// The preview timer's step.
void AnimationTick(DeskContext *desk);

// Input, in the main window's client coordinates.
void OnKey(DeskContext *desk, int key, int modifiers);
void OnKeyUp(DeskContext *desk, int modifiers);
void OnChar(DeskContext *desk, int character);
void OnButtonDown(DeskContext *desk, int x, int y, int button);
void OnMouseMove(DeskContext *desk, int x, int y, int buttons);
void OnButtonUp(DeskContext *desk, int x, int y, int button);
void OnDoubleClick(DeskContext *desk, int x, int y, int button);

// Makes slot the current image; with turnTo a side image is turned to.
void SelectImage(DeskContext *desk, int slot, int turnTo);

// Rebuilds the panorama and renders it afresh.
void RefreshAll(DeskContext *desk);

// The hot-spot cursor at (x, y).
void SetHotSpotCursor(DeskContext *desk, int x, int y);

#endif
