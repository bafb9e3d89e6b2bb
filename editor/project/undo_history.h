/*
 * The undo history: two stacks of 25 snapshots, entry 0 the newest, with at
 * most 24 counted. A snapshot holds the slot parameters and the scene values
 * (editor_context.h, UndoSnapshot); restoring one changes parameters only,
 * never which image sits in which slot.
 */
#ifndef EDITOR_PROJECT_UNDO_HISTORY_H
#define EDITOR_PROJECT_UNDO_HISTORY_H

#include "editor/project/editor_context.h"
#include "editor/project/project_host.h"

// The snapshot taken at the start of every build: pushed onto the undo
// stack unless recording is suspended (nUndoDepth negative).
void RecordUndo(EditorContext *ctx);

// Undo: with at least two states recorded (entry 0 is the state of the last
// build), pushes the current state onto the redo stack, restores undo entry
// 1, drops it from the stack and rebuilds with recording suspended; then
// bNeedsBuild is clear. Returns 1 when it restored a state, 0 when there was
// nothing to undo.
int UndoProject(EditorContext *ctx, const ProjectHost *host);

// Redo: with a state on the redo stack, restores redo entry 0, drops it,
// records the restored state for undo (it is now the state of the last
// build) and rebuilds as Undo does. Returns 1 when it restored a state.
int RedoProject(EditorContext *ctx, const ProjectHost *host);

#endif
