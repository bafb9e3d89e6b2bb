/*
 * The thumbnails window's strip: the entries' order and widths, the layout
 * of the window for a client size, docking under the main window, and the
 * drawing of the thumbnails, their selection and the caption.
 */
#ifndef EDITOR_UI_THUMBNAIL_STRIP_H
#define EDITOR_UI_THUMBNAIL_STRIP_H

#include <cstdint>

#include "editor/ui/desk_context.h"

inline constexpr int32_t kThumbGap = 3;
inline constexpr uint32_t kThumbBackground = 0xFFFFFF; // the window's colour
inline constexpr uint32_t kThumbOuterFrame = 0xFF0000; // a selected thumbnail's border
inline constexpr uint32_t kThumbInnerFrame = 0xFFFFFF; // just inside it

// Width of a thumbnail of the slot at strip height h, gap included:
// h * W / H + 3, W the picture's width (for a sprite one frame's).
int32_t ThumbWidth(const ImageSlot &slot, int32_t height);

// Makes the entries at strip height h; each entry keeps its selection,
// animation switch and frame. Nothing happens before the table exists.
void LayThumbEntries(DeskContext *desk, int32_t height);

// Lays the window out for a client size: the strip height, the scroll bar,
// the window's size. Does nothing while a layout runs or before the table
// exists.
void LayoutThumbnails(DeskContext *desk, int32_t width, int32_t height);

// The entry whose thumbnail covers strip point x (strictly inside its width
// when strict), or -1.
int ThumbEntryAt(const DeskContext *desk, int x, bool strict);

// Moves the scroll position to pos, limited to 0 to nScrollMax.
void ScrollThumbnails(DeskContext *desk, int32_t pos);

// Places the window under the main window: at its left and bottom edges,
// its width, the window's own height.
void PlaceThumbsUnderMain(DeskContext *desk);

// The height the screen leaves windows' client areas.
int32_t FullScreenClientHeight();

// Draws the strip through pThumbWin, which holds pDspyInfo's palette,
// header and index map only while it draws; returns 0, or the first failing
// status (the thumbnails that could be drawn are drawn).
int DrawThumbnails(DeskContext *desk);

// Hands back what a copy of pDspyInfo shares with it: the copy then owns
// nothing the kernel would release at its close.
void UnshareDisplay(SvrWinInfo *copy);

// "Images", and while thumbnails are selected " - [" their names "]".
void UpdateThumbCaption(DeskContext *desk);

#endif
