#include "tools/orb-view/view_files.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "editor/project/editor_paths.h"
#include "editor/stitch/jpeg_writer.h"
#include "editor/stitch/output_messages.h"
#include "editor/stitch/tiff_writer.h"
#include "platform/memory.h"
#include "tools/cli_support/png_writer.h"

namespace {

// The view's pixels transposed: raster row x holds picture column x from
// the top down, as the writers read a panorama. pBits from PlatMalloc, null
// when that fails.
SvrImageInfo TransposedView(const SvrImageInfo &view)
{
    SvrImageInfo picture{};
    picture.nWidth = view.nHeight;
    picture.nHeight = view.nWidth;
    picture.nBytesPerPixel = 4;
    picture.nStride = 4 * view.nHeight;
    picture.nSize = picture.nStride * view.nWidth;
    picture.pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(picture.nSize)));
    if (picture.pBits == nullptr)
        return picture;
    for (int32_t y = 0; y < view.nHeight; ++y) {
        const uint8_t *in = view.pBits + static_cast<size_t>(view.nHeight - 1 - y) * view.nStride;
        uint8_t *out = picture.pBits + static_cast<size_t>(y) * 4;
        for (int32_t x = 0; x < view.nWidth; ++x, in += 4, out += picture.nStride)
            std::memcpy(out, in, 4);
    }
    return picture;
}

int32_t WriteKind(const SvrImageInfo &picture, const char *path, ViewFileKind kind)
{
    switch (kind) {
    case ViewFileKind::Png: return WritePngImage(&picture, path);
    case ViewFileKind::Jpeg: return WriteJpegImage(&picture, path, kJpegSaveQuality, nullptr);
    case ViewFileKind::Tiff: return WriteTiffImage(&picture, path, nullptr);
    case ViewFileKind::None: break;
    }
    return SVR_RANGE;
}

} // namespace

ViewFileKind ViewFileKindOf(const std::string &path)
{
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
    SvrImageInfo picture = TransposedView(view);
    if (picture.pBits == nullptr) {
        ShowWriteFailure(path.c_str(), ENOMEM);
        return SVR_OUT_OF_MEMORY;
    }
    const int32_t status = WriteKind(picture, path.c_str(), kind);
    PlatFree(picture.pBits);
    return status;
}
