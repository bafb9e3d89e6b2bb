/*
 * The thumbnails window ("Images"): every image of the project as a small
 * picture in one horizontal strip, grouped by kind (sprites, tops, bottoms,
 * panoramas and annular images, sides), each group in slot order. The user
 * selects an image, drags side images or sprites into a new order, sets a
 * sprite's frames cycling and deletes images. It is made hidden at start-up,
 * opened when images are first loaded and toggled by action 1312; while
 * docked it travels under the main window.
 *
 * Thumbnails are drawn through the kernel (SvrWinCopy) with pThumbWin, a
 * copy of the main window's record. The palette, bitmap header and index
 * map stay pDspyInfo's: the copy takes them for each drawing and hands them
 * back after it (the main window replaces them whenever it realises its
 * palette), so it never holds one that is gone nor releases one.
 */
#ifndef EDITOR_UI_THUMBNAILS_H
#define EDITOR_UI_THUMBNAILS_H

#include "editor/ui/desk_context.h"

// Start-up: the table (allocated when absent), laid out at height 100, and
// the window sized to the strip (at most 480 wide) by 100 where it is.
// Returns 0, or 1 when the table cannot be allocated (nothing changed).
int InitThumbnails(DeskContext *desk);

// Action 1312: opens the closed window (with at least one image), closes
// the open one; then refreshes the buttons. Opening makes pThumbWin; when
// that fails the fatal box "Could not open edit window, status=%d\n" is
// shown and nothing is left open.
void ToggleThumbnails(DeskContext *desk);

// The main window moved (resized 0) or changed its size (resized 1): the
// docking rules keep the thumbnails window under it.
void KeepThumbnailsDocked(DeskContext *desk, int resized);

// Shutdown: the timer stopped, pThumbWin and the table freed.
void ReleaseThumbnails(DeskContext *desk);

// The thumbnails window's procedure.
intptr_t ThumbnailsWindowProc(const PlatMessage *message);

#endif
