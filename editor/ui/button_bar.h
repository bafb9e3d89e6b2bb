/*
 * The main window's button bar and the start prompt. The platform has no
 * button control, so the five buttons are labelled rectangles that the main
 * window draws in the top 32 pixels of its client area; a left click that
 * is pressed and released over a shown, enabled button becomes the command
 * of its id. Labels are drawn in a small built-in font.
 */
#ifndef EDITOR_UI_BUTTON_BAR_H
#define EDITOR_UI_BUTTON_BAR_H

#include <cstdint>

#include "editor/ui/desk_context.h"

// Faces of a button, as read back from the window.
inline constexpr uint32_t kFaceEnabled = 0xD8D8D8;
inline constexpr uint32_t kFaceDisabled = 0xF0F0F0;
inline constexpr uint32_t kFaceChecked = 0xA8A8A8;
inline constexpr uint32_t kLabelEnabled = 0x000000;
inline constexpr uint32_t kLabelDisabled = 0xA0A0A0;
inline constexpr uint32_t kBarBackground = 0xFFFFFF;

inline constexpr const char *kEmptyPrompt = "Drop images here, or double-click to import";

// Sets the labels and ids of the five buttons, created hidden and disabled.
void InitButtons(DeskContext *desk);

// Places the buttons across a client area width: each width / 5 wide, the
// k-th at k * width / 5.
void LayoutButtons(DeskContext *desk, int32_t width);

// Draws the bar: shown buttons as faces with their labels, the rest as the
// window's background.
void DrawButtonBar(const DeskContext *desk);

// Draws the start prompt centred in the preview area.
void DrawEmptyPrompt(const DeskContext *desk);

// The index of the shown button under client point (x, y), or -1.
int ButtonAt(const DeskContext *desk, int x, int y);

#endif
