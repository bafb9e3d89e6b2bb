#include "tools/cli_support/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "editor/project/editor_messages.h"
#include "editor/project/output_file.h"
#include "editor/stitch/output_messages.h"
#include "editor/stitch/output_scanlines.h"
#include "platform/memory.h"

namespace {

// Everything a write holds, kept outside the frame that the library's
// error exit jumps back to.
struct PngWrite {
    png_structp png;
    png_infop info;
    OutputFile out;
    uint8_t *rows;
    char text[200]; // the library's message
};

// The library's error exit: keep its message and jump back to the writer
// instead of ending the process.
[[noreturn]] void JumpBackToWriter(png_structp png, png_const_charp message)
{
    auto *w = static_cast<PngWrite *>(png_get_error_ptr(png));
    std::snprintf(w->text, sizeof w->text, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are of no use to the author of a view: never printed.
void IgnoreWarning(png_structp, png_const_charp) {}

// The stream goes through the output file, which keeps the first failure.
void WriteBytes(png_structp png, png_bytep bytes, size_t size)
{
    WriteOutput(static_cast<OutputFile *>(png_get_io_ptr(png)), bytes, size);
}

void FlushNothing(png_structp) {}

void WriteRows(PngWrite *w, const SvrImageInfo &color)
{
    const size_t rowBytes = static_cast<size_t>(PictureColumns(color)) * 3;
    png_bytep block[kScanlineBlockRows];
    for (int k = 0; k < kScanlineBlockRows; ++k)
        block[k] = w->rows + rowBytes * k;
    for (int32_t first = 0; first < PictureRows(color); first += kScanlineBlockRows) {
        const int32_t count = std::min(kScanlineBlockRows, PictureRows(color) - first);
        FillScanlines(color, first, count, w->rows);
        png_write_rows(w->png, block, static_cast<png_uint_32>(count));
    }
}

// The library's part; false when its error exit jumped back.
bool Compress(PngWrite *w, const SvrImageInfo &color)
{
    if (setjmp(png_jmpbuf(w->png)) != 0)
        return false;
    png_set_write_fn(w->png, &w->out, WriteBytes, FlushNothing);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(PictureColumns(color)),
                 static_cast<png_uint_32>(PictureRows(color)), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    WriteRows(w, color);
    png_write_end(w->png, w->info);
    return true;
}

// Compresses into the open output and commits it. Returns 0 or a status.
int32_t CompressAndCommit(PngWrite *w, const SvrImageInfo &color, const char *path)
{
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w, JumpBackToWriter, IgnoreWarning);
    w->info = w->png != nullptr ? png_create_info_struct(w->png) : nullptr;
    const bool compressed = w->info != nullptr && Compress(w, color);
    png_destroy_write_struct(&w->png, &w->info);
    if (!compressed) {
        AbandonOutputFile(&w->out);
        ShowWarning("Failed to write output image [%s]\n%s", path,
                    w->text[0] != '\0' ? w->text : std::strerror(ENOMEM));
        return svr_status_code(kSiteWritePng, SVR_FILE);
    }
    const int error = CommitOutputFile(&w->out);
    if (error != 0) {
        ShowWriteFailure(path, error);
        return svr_status_code(kSiteWritePng, SVR_FILE);
    }
    return SVR_OK;
}

} // namespace

int32_t WritePngImage(const SvrImageInfo *color, const char *path)
{
    if (path == nullptr || !IsWritableColorRecord(color))
        return svr_status_code(kSiteWritePng, SVR_MISSING);
    PngWrite w{};
    w.rows = static_cast<uint8_t *>(PlatMalloc(ScanlineBlockBytes(*color)));
    if (w.rows == nullptr) {
        ShowWriteFailure(path, ENOMEM);
        return svr_status_code(kSiteWritePng, SVR_OUT_OF_MEMORY);
    }
    const int openError = OpenOutputFile(path, &w.out);
    if (openError != 0) {
        PlatFree(w.rows);
        ShowWriteFailure(path, openError);
        return svr_status_code(kSiteWritePng, OpenFailureStatus(openError));
    }
    const int32_t status = CompressAndCommit(&w, *color, path);
    PlatFree(w.rows);
    return status;
}
