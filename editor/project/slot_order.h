/*
 * The order of the project's images: deleting one slot, and exchanging two
 * slots. The thumbnails window reorders and deletes through these, the Edit
 * Sides dialog deletes the side it shows.
 */
#ifndef EDITOR_PROJECT_SLOT_ORDER_H
#define EDITOR_PROJECT_SLOT_ORDER_H

#include <cstdint>

#include "editor/project/editor_context.h"

// Statuses of the slot operations (low bytes, as the kernel's).
inline constexpr int32_t kSlotOrderRange = 16; // no slot at that index

// True when slot index is the project's one side image.
bool IsOnlySide(const EditorContext &ctx, int index);

// Deletes slot index: releases its three names and two image records and
// moves the slots after it down one place, clearing the freed last slot.
// nCurSlot, nFirstSide, nSeam and nSelection each drop by one when they were
// above index; nSlots drops by one and nCurSlot stays below it. The presence
// flags and first indices are recomputed, except that nFirstSide, the side
// the Edit Sides dialog shows, keeps naming its side while one is there.
// Deleting the last side image is the caller's choice (it ends the project).
// Returns 0, or kSlotOrderRange (nothing changed) for an index outside
// 0 to nSlots - 1.
int DeleteSlot(EditorContext *ctx, int index);

// Exchanges the 48 fields of slots a and b (both below nSlots): the images
// change places with everything that belongs to them. Returns 0, or
// kSlotOrderRange (nothing changed).
int SwapSlots(EditorContext *ctx, int a, int b);

#endif
