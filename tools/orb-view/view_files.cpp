/*
 * Stores a rendered view as an image file. ViewFileKindOf turns a name's extension into a kind,
 * and WriteViewFile takes that kind as given without looking at the name again. WriteViewFile
 * copies the pixels into the layout the writers take, lets the writer for the kind store the copy,
 * and frees it.
 */
#include "tools/orb-view/view_files.h"

#include <strings.h>

#include <cerrno>

#include "editor/project/editor_paths.h"
#include "editor/stitch/jpeg_writer.h"
#include "editor/stitch/output_messages.h"
#include "editor/stitch/tiff_writer.h"
#include "platform/memory.h"
#include "tools/cli_support/picture_layout.h"
#include "tools/cli_support/png_writer.h"

namespace {

int32_t WriteKind(const SvrImageInfo &picture, const char *path, ViewFileKind kind)
{
    switch (kind) {
    case ViewFileKind::Png: return WritePngImage(&picture, path);
    case ViewFileKind::Jpeg: return WriteJpegImage(&picture, path, kJpegSaveQuality, nullptr);
    case ViewFileKind::Tiff: return WriteTiffImage(&picture, path, nullptr);
    case ViewFileKind::None: break;
    }
    // None has no writer, so it ends here as a range error with no file touched.
    return SVR_RANGE;
}

} // namespace

ViewFileKind ViewFileKindOf(const std::string &path)
{
    // The extension is compared with its dot, ignoring case, so "a.JPG" is a JPEG.
    const std::string extension = ExtensionOf(path);
    auto is = [&](const char *name) { return strcasecmp(extension.c_str(), name) == 0; };
    if (is(".png"))
        return ViewFileKind::Png;
    if (is(".jpg") || is(".jpeg"))
        return ViewFileKind::Jpeg;
    if (is(".tif") || is(".tiff"))
        return ViewFileKind::Tiff;
    return ViewFileKind::None;
}

int32_t WriteViewFile(const SvrImageInfo &view, const std::string &path, ViewFileKind kind)
{
    // A rendered view is stored bottom row first.
    SvrImageInfo picture = TransposedPicture(
        {view.pBits, view.nWidth, view.nHeight, static_cast<size_t>(view.nStride), true});
    if (picture.pBits == nullptr) {
        // No writer has run yet, so this failure has to be shown here.
        ShowWriteFailure(path.c_str(), ENOMEM);
        return SVR_OUT_OF_MEMORY;
    }
    const int32_t status = WriteKind(picture, path.c_str(), kind);
    // The copy belongs to this function and goes whether or not the writer succeeded; view keeps
    // its own pixels.
    PlatFree(picture.pBits);
    return status;
}
