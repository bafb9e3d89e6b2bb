/*
 * Runs a save from button to file: rebuild, ask for a path, pick the writer by name, write,
 * rebuild again. SavePanoramicImage resolves the handle to a colour record and returns early when
 * there is nothing to write. The edit flags are cleared between a successful write and the second
 * rebuild.
 */
#include "editor/stitch/output_save.h"

#include <cstdio>
#include <cstring>

#include "editor/stitch/jpeg_writer.h"
#include "editor/stitch/tiff_writer.h"
#include "platform/cursor.h"
#include "platform/file_dialog.h"

namespace {

// The dialog; false when the user cancelled.
bool ChooseImagePath(PlatWindow owner, char (&path)[kSaveImagePathSize])
{
    // The buffer is both input and output: it offers the initial name and receives the chosen
    // path.
    std::snprintf(path, sizeof path, "%s", kSaveImageInitialName);
    PlatFileDialog dialog = {};
    dialog.hOwner = owner;
    dialog.pszTitle = "Save Panoramic Image";
    dialog.pszFilterName = "JPEG Image Files";
    dialog.pszFilterPattern = "*.jpg";
    dialog.pszDefaultExt = kSaveImageDefaultExt;
    dialog.nFlags = PLAT_FILE_OVERWRITE_PROMPT;
    return PlatFileDialogShow(1, &dialog, path, sizeof path) != 0;
}

void ShowCursorShape(PlatWindow window, int shape)
{
    PlatCursor cursor = nullptr;
    if (window != nullptr && PlatStandardCursor(shape, &cursor) == PLAT_OK)
        PlatSetCursor(window, cursor);
}

void ClearEditFlags(EditorContext *ctx)
{
    for (ImageSlot &slot : ctx->aSlot)
        slot.nEditFlags = 0;
}

} // namespace

SaveImageFormat FormatOfChosenPath(const char *path)
{
    // The match is made anywhere in the path and knows two spellings: "scan.tiff" goes to TIFF,
    // "scan.Tif" to JPEG.
    const bool tiff = std::strstr(path, ".tif") != nullptr || std::strstr(path, ".TIF") != nullptr;
    return tiff ? kSaveTiff : kSaveJpeg;
}

int32_t SavePanoramicImage(SvrHandle panorama, PlatWindow owner, const ProgressSink *sink,
                           SaveImageResult *result)
{
    SaveImageResult ignored;
    SaveImageResult &done = result != nullptr ? *result : ignored;
    // Set before the first return, so that the caller does not read an unset result.
    done = kSaveNothing;
    if (panorama == nullptr)
        return SVR_OK;
    void *record = nullptr;
    const int lookup = _SvrHandleToPanorama(panorama, &record);
    if (lookup != SVR_OK)
        return svr_status_byte(lookup);
    const SvrImageInfo *color = static_cast<SvrPanoramaInfo *>(record)->pColor;
    if (color == nullptr || color->pBits == nullptr)
        return SVR_OK;
    char path[kSaveImagePathSize];
    if (!ChooseImagePath(owner, path))
        return SVR_OK;
    const int32_t status = FormatOfChosenPath(path) == kSaveTiff
                               ? WriteTiffImage(color, path, sink)
                               : WriteJpegImage(color, path, kJpegSaveQuality, sink);
    done = status == SVR_OK ? kSaveWritten : kSaveFailed;
    return svr_status_byte(status);
}

int32_t RunSaveCommand(EditorContext *ctx, const ProjectHost *host, const ProgressSink *sink)
{
    const PlatWindow owner = host != nullptr ? host->hOwner : nullptr;
    ShowCursorShape(owner, PLAT_CURSOR_WAIT);
    // Build and blend once more: the file gets the panorama as the project
    // now describes it.
    RunRebuild(ctx, host);
    SaveImageResult result;
    // The handle is read after the rebuild, so it is the one the rebuild left in ctx.
    const int32_t status = SavePanoramicImage(ctx->hPanorama, owner, sink, &result);
    // A cancelled dialog returns SVR_OK as well, so the status alone cannot show that a file was
    // written.
    if (result == kSaveWritten)
        ClearEditFlags(ctx);
    RunRebuild(ctx, host);
    ShowCursorShape(owner, PLAT_CURSOR_ARROW);
    return status;
}
