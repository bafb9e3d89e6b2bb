/*
 * Saving the panoramic image: the save dialog, the choice of format by the
 * chosen name, and the Save button's whole run (build and blend, save,
 * build and blend again). The file is written under the full chosen path;
 * a name containing ".tif" or ".TIF" is written as TIFF, any other as JPEG
 * at quality 80.
 */
#ifndef EDITOR_STITCH_OUTPUT_SAVE_H
#define EDITOR_STITCH_OUTPUT_SAVE_H

#include <cstddef>
#include <cstdint>

#include "editor/project/editor_context.h"
#include "editor/project/project_host.h"
#include "editor/stitch/progress.h"

// The save dialog's path buffer, its initial name and default extension.
inline constexpr size_t kSaveImagePathSize = 254;
inline constexpr const char *kSaveImageInitialName = "newpan.jpg";
inline constexpr const char *kSaveImageDefaultExt = "jpg";

// Which writer a chosen path goes to.
enum SaveImageFormat { kSaveJpeg = 0, kSaveTiff = 1 };
SaveImageFormat FormatOfChosenPath(const char *path);

// What one save did.
enum SaveImageResult {
    kSaveNothing = 0,   // nothing to save, or the user cancelled
    kSaveWritten = 1,   // the file is written
    kSaveFailed = 2     // the writer failed, its box shown; no file under the name
};

// Save panoramic image: asks for a name in the dialog "Save Panoramic
// Image" (owner owns it, may be null) and writes the panorama's colour
// record there, reporting STAGE_SAVE to sink. Does nothing when the
// panorama, its colour record or its pixels are missing. Returns 0, the low
// byte of the panorama lookup's status, or the low byte of the writer's
// status; *result (may be null) tells what happened.
int32_t SavePanoramicImage(SvrHandle panorama, PlatWindow owner, const ProgressSink *sink,
                           SaveImageResult *result);

// The Save button (action 1168): wait cursor on the host's owner window,
// the host's rebuild (build, then blend when bBlend is set), the save, then
// every slot's nEditFlags cleared once the file is written, the rebuild
// again and the normal cursor. A cancelled or failed save keeps the edit
// flags: those edits are still unsaved. Returns SavePanoramicImage's status.
int32_t RunSaveCommand(EditorContext *ctx, const ProjectHost *host, const ProgressSink *sink);

#endif
