/*
 * Turns the transposed colour record into rows of red, green and blue bytes for image writing and
 * reports how far the writing has come. The caller tests the record with IsWritableColorRecord,
 * sizes one buffer with ScanlineBlockBytes, then alternates FillScanlines and TellRowsDone until
 * the rows run out. The later functions do not test the record again, so that check has to come
 * first.
 */
#include "editor/stitch/output_scanlines.h"

#include <algorithm>
#include <limits>

namespace {

// Columns of one tile: their pixels of a block of rows and the scanline
// pieces they go to stay in the first-level cache together.
constexpr int32_t kTileColumns = 64;

void FillFromColours(const SvrImageInfo &color, int32_t first, int32_t count, uint8_t *rows)
{
    const size_t rowBytes = static_cast<size_t>(PictureColumns(color)) * 3;
    for (int32_t tile = 0; tile < PictureColumns(color); tile += kTileColumns) {
        const int32_t end = std::min(tile + kTileColumns, PictureColumns(color));
        for (int32_t k = 0; k < count; ++k) {
            // The next picture row is 4 bytes further in the raster, the next picture column a
            // whole stride, hence the step by nStride in the inner loop.
            const uint8_t *in = color.pBits + static_cast<size_t>(tile) * color.nStride +
                                static_cast<size_t>(first + k) * 4;
            uint8_t *out = rows + k * rowBytes + static_cast<size_t>(tile) * 3;
            for (int32_t c = tile; c < end; ++c, in += color.nStride, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    }
}

void FillFromPalette(const SvrImageInfo &color, int32_t first, int32_t count, uint8_t *rows)
{
    const size_t rowBytes = static_cast<size_t>(PictureColumns(color)) * 3;
    // Without a palette the count is 0, so every index falls through to black.
    const int32_t colours = color.pPalette != nullptr ? color.nColors : 0;
    for (int32_t c = 0; c < PictureColumns(color); ++c) {
        // A picture column is contiguous in the raster, so the walk goes down the column and steps
        // the output by a whole scanline.
        const uint8_t *in = color.pBits + static_cast<size_t>(c) * color.nStride + first;
        uint8_t *out = rows + static_cast<size_t>(c) * 3;
        for (int32_t k = 0; k < count; ++k, ++in, out += rowBytes) {
            if (*in < colours) {
                const SvrPaletteEntry &entry = color.pPalette[*in];
                out[0] = static_cast<uint8_t>(entry.nRed);
                out[1] = static_cast<uint8_t>(entry.nGreen);
                out[2] = static_cast<uint8_t>(entry.nBlue);
            } else {
                out[0] = out[1] = out[2] = 0;
            }
        }
    }
}

} // namespace

bool IsWritableColorRecord(const SvrImageInfo *color)
{
    if (color == nullptr || color->pBits == nullptr || color->nWidth <= 0 ||
        color->nHeight <= 0)
        return false;
    if (color->nBytesPerPixel != 1 && color->nBytesPerPixel != 4)
        return false;
    // Compared in 64 bits, as width times bytes per pixel can pass INT32_MAX.
    return static_cast<int64_t>(color->nStride) >=
           static_cast<int64_t>(color->nWidth) * color->nBytesPerPixel;
}

size_t ScanlineBlockBytes(const SvrImageInfo &color)
{
    const size_t columns = static_cast<size_t>(PictureColumns(color));
    if (columns > std::numeric_limits<size_t>::max() / (3 * kScanlineBlockRows))
        return 0;
    return columns * 3 * kScanlineBlockRows;
}

void FillScanlines(const SvrImageInfo &color, int32_t first, int32_t count, uint8_t *rows)
{
    if (color.nBytesPerPixel == 4)
        FillFromColours(color, first, count, rows);
    else
        FillFromPalette(color, first, count, rows);
}

SaveProgress StartSaveProgress(const ProgressSink *sink, int32_t rows)
{
    // -1 equals no percentage, so the call below tells 0 at once.
    SaveProgress progress{sink, rows, -1};
    TellRowsDone(&progress, 0);
    return progress;
}

void TellRowsDone(SaveProgress *progress, int32_t done)
{
    // Taken in 64 bits because done * 100 passes INT32_MAX beyond 21,474,836 rows. nRows must not
    // be 0. With 1000 rows, 64 done gives 6.
    const int percent = static_cast<int>(static_cast<int64_t>(done) * 100 / progress->nRows);
    if (percent == progress->nLast)
        return;
    progress->nLast = percent;
    ReportProgress(progress->pSink, STAGE_SAVE, percent);
}
