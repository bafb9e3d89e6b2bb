/*
 * What the editor's project actions need of the program around them: the
 * window that owns their file dialogs, and the rebuild that follows a change
 * of the whole project (undo, redo, loading an edit list, saving one while
 * the panorama is out of date). The rebuild builds the panorama, blends it
 * when bBlend is set and hands its colours to the display; the stitching
 * engine and the main window provide it. A null host, or a null rebuild,
 * skips that step.
 */
#ifndef EDITOR_PROJECT_PROJECT_HOST_H
#define EDITOR_PROJECT_PROJECT_HOST_H

#include "platform/platform_api.h"

struct EditorContext;

struct ProjectHost {
    PlatWindow hOwner;                                  // owner of file dialogs, or null
    void (*pfnRebuild)(EditorContext *ctx, void *user); // or null
    void *pUser;                                        // passed to pfnRebuild
};

// Runs the host's rebuild, if any.
void RunRebuild(EditorContext *ctx, const ProjectHost *host);

#endif
