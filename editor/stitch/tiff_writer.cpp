/*
 * Writes a colour raster as an uncompressed RGB TIFF in one forward pass. LayOut first computes
 * where the pixels and strip tables will lie; BuildHeader then puts those positions into the
 * directory before any pixel is written. Nothing is patched afterwards, so header, pixels and
 * tables must go out in the order and sizes that LayOut assumed. Write errors collect in the
 * OutputFile and surface when WriteTiffImage commits it.
 */
#include "editor/stitch/tiff_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/project/editor_messages.h"
#include "editor/project/output_file.h"
#include "editor/stitch/output_messages.h"
#include "editor/stitch/output_scanlines.h"
#include "platform/memory.h"

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be visible here only.
const char kTiffSoftware[] = "Seamwright, Tarnel Lumenarc - Panorama Editor";

namespace {

enum TiffType : uint16_t { kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5 };

constexpr uint32_t kSoftwareLength = sizeof kTiffSoftware - 1;
// Has to equal the number of entries BuildHeader puts, because every offset below is derived from
// it: the directory takes 2 + 12 * 16 + 4 = 198 bytes, so the software string starts at 206 and,
// being 45 bytes long, puts the pixels at 273.
constexpr uint16_t kEntries = 16;
constexpr uint32_t kDirectoryOffset = 8;
constexpr uint32_t kSoftwareOffset = kDirectoryOffset + 2 + 12 * kEntries + 4;
constexpr uint32_t kBitsOffset = kSoftwareOffset + kSoftwareLength;
constexpr uint32_t kXResolutionOffset = kBitsOffset + 6;
constexpr uint32_t kYResolutionOffset = kXResolutionOffset + 8;
constexpr uint32_t kPixelOffset = kYResolutionOffset + 8;
constexpr uint32_t kShortMax = 65535;
constexpr uint32_t kRowsPerStripBytes = 8000; // strips of about this size
constexpr uint32_t kOneRowStrips = 4000;      // rows longer than this are strips of their own

// Where everything of one file lies.
struct TiffLayout {
    uint32_t width, rows;
    uint64_t rowBytes;      // f
    uint32_t rowsPerStrip;  // g
    uint32_t strips;        // s
    uint64_t offsetsTable;  // also the end of the pixels
    uint64_t countsTable;
    uint64_t end;
};

// Example: 1000 x 5 pixels give rows of 3000 bytes, 8000 / 3000 = 2 rows per strip and 3 strips.
// The pixels end at 273 + 15000 = 15273, where the offsets table starts; the counts table follows
// at 15285 and the file ends at 15297. The width must be at least 1, since the row size is a
// divisor.
TiffLayout LayOut(const SvrImageInfo &color)
{
    TiffLayout l{};
    l.width = static_cast<uint32_t>(PictureColumns(color));
    l.rows = static_cast<uint32_t>(PictureRows(color));
    l.rowBytes = uint64_t{l.width} * 3;
    if (l.rowBytes > kOneRowStrips)
        l.rowsPerStrip = 1;
    else
        l.rowsPerStrip = std::min(static_cast<uint32_t>(kRowsPerStripBytes / l.rowBytes), l.rows);
    l.strips = (l.rows + l.rowsPerStrip - 1) / l.rowsPerStrip;
    l.offsetsTable = kPixelOffset + l.rowBytes * l.rows;
    l.countsTable = l.offsetsTable + 4 * uint64_t{l.strips};
    // A single strip has its offset and byte count inside the directory entries, so the file then
    // ends with the pixels.
    l.end = l.strips > 1 ? l.countsTable + 4 * uint64_t{l.strips} : l.offsetsTable;
    return l;
}

uint64_t StripBytes(const TiffLayout &l, uint32_t strip)
{
    // The last strip takes the rows the full ones leave over: with 5 rows in strips of 2, the
    // third holds 5 - 2 * 2 = 1.
    const uint32_t rows =
        strip + 1 < l.strips ? l.rowsPerStrip : l.rows - l.rowsPerStrip * (l.strips - 1);
    return l.rowBytes * rows;
}

// Little-endian bytes of the part before the pixels.
struct HeaderBytes {
    uint8_t bytes[kPixelOffset];
    uint32_t at;
};

void Put16(HeaderBytes *h, uint32_t value)
{
    h->bytes[h->at++] = static_cast<uint8_t>(value);
    h->bytes[h->at++] = static_cast<uint8_t>(value >> 8);
}

void Put32(HeaderBytes *h, uint32_t value)
{
    Put16(h, value & 0xFFFF);
    Put16(h, value >> 16);
}

// One 12-byte directory entry. A single SHORT sits in the first two bytes of the value field, the
// rest zero. Otherwise the field holds a LONG or, when the values need more than four bytes, the
// file offset where they lie.
void PutEntry(HeaderBytes *h, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    Put16(h, tag);
    Put16(h, type);
    Put32(h, count);
    if (type == kTypeShort && count == 1) {
        Put16(h, value);
        Put16(h, 0);
    } else {
        Put32(h, value);
    }
}

// A picture side: SHORT while it fits, else LONG.
void PutSide(HeaderBytes *h, uint16_t tag, uint32_t value)
{
    PutEntry(h, tag, value <= kShortMax ? kTypeShort : kTypeLong, 1, value);
}

// Entries must stay in ascending tag order, as TIFF demands. The narrowing casts lose nothing
// because WriteTiffImage has already refused files whose end passes 32 bits.
void BuildHeader(const TiffLayout &l, HeaderBytes *h)
{
    h->at = 0;
    Put16(h, 0x4949);
    Put16(h, 42);
    Put32(h, kDirectoryOffset);
    Put16(h, kEntries);
    const bool oneStrip = l.strips == 1;
    PutEntry(h, 254, kTypeShort, 1, 0);
    PutSide(h, 256, l.width);
    PutSide(h, 257, l.rows);
    PutEntry(h, 258, kTypeShort, 3, kBitsOffset);
    PutEntry(h, 259, kTypeShort, 1, 1);
    PutEntry(h, 262, kTypeShort, 1, 2);
    PutEntry(h, 273, kTypeLong, l.strips,
             oneStrip ? kPixelOffset : static_cast<uint32_t>(l.offsetsTable));
    PutEntry(h, 274, kTypeShort, 1, 1);
    PutEntry(h, 277, kTypeShort, 1, 3);
    PutEntry(h, 278, kTypeLong, 1, l.rowsPerStrip);
    PutEntry(h, 279, kTypeLong, l.strips,
             static_cast<uint32_t>(oneStrip ? StripBytes(l, 0) : l.countsTable));
    PutEntry(h, 282, kTypeRational, 1, kXResolutionOffset);
    PutEntry(h, 283, kTypeRational, 1, kYResolutionOffset);
    PutEntry(h, 284, kTypeShort, 1, 1);
    PutEntry(h, 296, kTypeShort, 1, 2);
    PutEntry(h, 305, kTypeAscii, kSoftwareLength, kSoftwareOffset);
    // The zero ends the directory chain. What follows must be put in the order of the offset
    // constants, as the entries above already point there; it fills the array exactly up to
    // kPixelOffset.
    Put32(h, 0);
    std::memcpy(h->bytes + h->at, kTiffSoftware, kSoftwareLength);
    h->at += kSoftwareLength;
    for (int i = 0; i < 3; ++i)
        Put16(h, 8);
    for (int i = 0; i < 2; ++i) {
        Put32(h, 300);
        Put32(h, 1);
    }
}

void WriteLittle32(OutputFile *out, uint64_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteOutput(out, bytes, sizeof bytes);
}

// Blocks of kScanlineBlockRows are only a buffer size and need not match the strips: strips lie
// without gaps, so their borders exist in the tables alone. A write error ends the loop early and
// is left in out for the commit to report.
void WritePixels(const SvrImageInfo &color, const TiffLayout &l, uint8_t *rows, OutputFile *out,
                 const ProgressSink *sink)
{
    SaveProgress progress = StartSaveProgress(sink, PictureRows(color));
    for (int32_t first = 0; first < PictureRows(color) && out->nError == 0;
         first += kScanlineBlockRows) {
        const int32_t count = std::min(kScanlineBlockRows, PictureRows(color) - first);
        FillScanlines(color, first, count, rows);
        WriteOutput(out, rows, l.rowBytes * count);
        TellRowsDone(&progress, first + count);
    }
}

void WriteStripTables(const TiffLayout &l, OutputFile *out)
{
    if (l.strips == 1)
        return;
    // Offsets for the 1000 x 5 example are 273, 6273 and 12273, the byte counts 6000, 6000 and
    // 3000.
    for (uint32_t i = 0; i < l.strips; ++i)
        WriteLittle32(out, kPixelOffset + uint64_t{i} * l.rowsPerStrip * l.rowBytes);
    for (uint32_t i = 0; i < l.strips; ++i)
        WriteLittle32(out, StripBytes(l, i));
}

} // namespace

int32_t WriteTiffImage(const SvrImageInfo *color, const char *path, const ProgressSink *sink)
{
    if (path == nullptr) {
        ShowFatal("Null pointer for Tiff file name!");
        return svr_status_code(kSiteWriteTiff, SVR_MISSING);
    }
    if (!IsWritableColorRecord(color))
        return svr_status_code(kSiteWriteTiff, SVR_MISSING);
    const TiffLayout layout = LayOut(*color);
    // The layout is summed in 64 bits, so an oversized picture is caught here instead of wrapping
    // into small offsets.
    if (layout.end > UINT32_MAX) {
        ShowWarning("The panorama is %d x %d pixels: too large for a TIFF file of 4 GB.",
                    PictureColumns(*color), PictureRows(*color));
        return svr_status_code(kSiteWriteTiff, SVR_RANGE);
    }
    // Allocated before the file is opened, so running out of memory touches nothing on disk.
    auto *rows = static_cast<uint8_t *>(PlatMalloc(ScanlineBlockBytes(*color)));
    if (rows == nullptr) {
        ShowWriteFailure(path, ENOMEM);
        return svr_status_code(kSiteWriteTiff, SVR_OUT_OF_MEMORY);
    }
    OutputFile out;
    const int openError = OpenOutputFile(path, &out);
    if (openError != 0) {
        PlatFree(rows);
        ShowWarning("Failed to open output image [%s]\n%s", path, std::strerror(openError));
        return svr_status_code(kSiteWriteTiff, OpenFailureStatus(openError));
    }
    HeaderBytes header;
    BuildHeader(layout, &header);
    WriteOutput(&out, header.bytes, header.at);
    WritePixels(*color, layout, rows, &out, sink);
    WriteStripTables(layout, &out);
    PlatFree(rows);
    // The one place where errors of the writes above are looked at; success must not be reported
    // before it returns 0.
    const int error = CommitOutputFile(&out);
    if (error != 0) {
        ShowWriteFailure(path, error);
        return svr_status_code(kSiteWriteTiff, SVR_FILE);
    }
    return SVR_OK;
}
