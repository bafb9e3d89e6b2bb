/*
 * Writes a colour record to disk as a JPEG. WriteJpegImage checks the record, allocates a row
 * buffer and opens the output; CompressAndCommit then runs libjpeg under a setjmp and commits or
 * abandons the output. Pixels travel in blocks from the record through FillScanlines into the
 * buffer and on to the library. One JpegWrite, owned by WriteJpegImage, carries the compressor,
 * the error state, the output and the buffer through these calls.
 */
#include "editor/stitch/jpeg_writer.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

// libjpeg's headers need size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include "editor/project/editor_messages.h"
#include "editor/project/output_file.h"
#include "editor/stitch/output_messages.h"
#include "editor/stitch/output_scanlines.h"
#include "platform/memory.h"

namespace {

struct JpegErrors {
    jpeg_error_mgr manager; // first: libjpeg sees only this part
    std::jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};

// The library's error exit: keep its message for the writer's box and jump
// back instead of ending the process.
[[noreturn]] void JumpBackToWriter(j_common_ptr info)
{
    // info->err points at manager, and as that is the first member, the same address is that of
    // the whole JpegErrors.
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    (*info->err->format_message)(info, errors->text);
    // The value 1 makes setjmp return nonzero in Compress, whose frame must still be active. The
    // frames skipped on the way must hold only plain data, since no destructor can be relied on to
    // run.
    std::longjmp(errors->back, 1);
}

// Everything a write holds, kept outside the frame that the error exit
// jumps back to.
struct JpegWrite {
    jpeg_compress_struct info;
    JpegErrors errors;
    OutputFile out;
    uint8_t *rows;
};

void SetUpCompressor(JpegWrite *w, const SvrImageInfo &color, int quality)
{
    jpeg_create_compress(&w->info);
    jpeg_stdio_dest(&w->info, w->out.pFile);
    w->info.image_width = static_cast<JDIMENSION>(PictureColumns(color));
    w->info.image_height = static_cast<JDIMENSION>(PictureRows(color));
    // jpeg_set_defaults picks the file's colour space from in_color_space, so the input has to be
    // described before it is called.
    w->info.input_components = 3;
    w->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&w->info);
    // Has to follow jpeg_set_defaults, which sets a quality of its own.
    jpeg_set_quality(&w->info, quality, TRUE);
    jpeg_start_compress(&w->info, TRUE);
}

void WriteScanlines(JpegWrite *w, const SvrImageInfo &color, const ProgressSink *sink)
{
    const size_t rowBytes = static_cast<size_t>(PictureColumns(color)) * 3;
    JSAMPROW block[kScanlineBlockRows];
    for (int k = 0; k < kScanlineBlockRows; ++k)
        block[k] = w->rows + rowBytes * k;
    SaveProgress progress = StartSaveProgress(sink, PictureRows(color));
    for (int32_t first = 0; first < PictureRows(color); first += kScanlineBlockRows) {
        // The last block may be short: 150 rows go out as 64, 64 and 22.
        const int32_t count = std::min(kScanlineBlockRows, PictureRows(color) - first);
        FillScanlines(color, first, count, w->rows);
        jpeg_write_scanlines(&w->info, block, static_cast<JDIMENSION>(count));
        TellRowsDone(&progress, first + count);
    }
}

// The library's part; false when its error exit jumped back (the message
// is in w->errors.text).
bool Compress(JpegWrite *w, const SvrImageInfo &color, int quality, const ProgressSink *sink)
{
    if (setjmp(w->errors.back) != 0)
        return false;
    SetUpCompressor(w, color, quality);
    WriteScanlines(w, color, sink);
    // Finishing flushes the stream and can fail too, so it stays under the setjmp.
    jpeg_finish_compress(&w->info);
    return true;
}

// Compresses into the open output and commits it. Returns 0 or a status.
int32_t CompressAndCommit(JpegWrite *w, const SvrImageInfo &color, const char *path,
                          int quality, const ProgressSink *sink)
{
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    w->info.err = jpeg_std_error(&w->errors.manager);
    w->errors.manager.error_exit = JumpBackToWriter;
    errno = 0;
    const bool compressed = Compress(w, color, quality, sink);
    // Runs on success and failure alike: after a jump nothing else releases the library's memory.
    jpeg_destroy_compress(&w->info);
    if (!compressed) {
        // A failed write of the library's stream comes with errno set.
        FailOutput(&w->out);
        AbandonOutputFile(&w->out);
        ShowWarning("Failed to write output image [%s]\n%s", path, w->errors.text);
        return svr_status_code(kSiteWriteJpeg, SVR_FILE);
    }
    const int error = CommitOutputFile(&w->out);
    if (error != 0) {
        ShowWriteFailure(path, error);
        return svr_status_code(kSiteWriteJpeg, SVR_FILE);
    }
    return SVR_OK;
}

} // namespace

int32_t WriteJpegImage(const SvrImageInfo *color, const char *path, int quality,
                       const ProgressSink *sink)
{
    if (path == nullptr || !IsWritableColorRecord(color))
        return svr_status_code(kSiteWriteJpeg, SVR_MISSING);
    if (PictureColumns(*color) > kJpegMaxSide || PictureRows(*color) > kJpegMaxSide) {
        ShowWarning("The panorama is %d x %d pixels: a JPEG image can be at most %d pixels "
                    "wide and high. Save it as a TIFF image (.tif) instead.",
                    PictureColumns(*color), PictureRows(*color), kJpegMaxSide);
        return svr_status_code(kSiteWriteJpeg, SVR_RANGE);
    }
    JpegWrite w{};
    // The side limit above bounds this block at 65500 * 3 * 64 = 12,576,000 bytes. It is allocated
    // before the output is opened, so a failure here has no output to abandon.
    w.rows = static_cast<uint8_t *>(PlatMalloc(ScanlineBlockBytes(*color)));
    if (w.rows == nullptr) {
        ShowWriteFailure(path, ENOMEM);
        return svr_status_code(kSiteWriteJpeg, SVR_OUT_OF_MEMORY);
    }
    const int openError = OpenOutputFile(path, &w.out);
    if (openError != 0) {
        PlatFree(w.rows);
        ShowFatal("AArrgghh!  Can't open output image file %s\n%s", path,
                  std::strerror(openError));
        return svr_status_code(kSiteWriteJpeg, OpenFailureStatus(openError));
    }
    const int32_t status = CompressAndCommit(&w, *color, path, quality, sink);
    PlatFree(w.rows);
    return status;
}
