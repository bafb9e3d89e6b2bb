/*
 * Builds one heap block holding a bitmap header and its colour table, then edits it in place byte
 * by byte; the colour setter and the index rewrite share the table's bytes, so whichever runs last
 * wins.
 */
#include "kernel/imaging/win_bitmap_header.h"

#include <bit>

#include "platform/memory.h"

// The platform reads the rewritten table as native 16-bit indices.
static_assert(std::endian::native == std::endian::little, "the header is little-endian");

namespace {

void Put16(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t *at, uint32_t value)
{
    // Put16 keeps only the low 16 bits, so value needs no mask here.
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

uint8_t *TableEntry(uint8_t *header, int32_t i)
{
    return header + kHeaderInfoBytes + 4 * i;
}

} // namespace

uint8_t *NewBitmapHeader()
{
    // Zeroed memory leaves width, height and the whole table at 0 until the setters run.
    auto *header = static_cast<uint8_t *>(PlatCalloc(1, kHeaderBytes));
    if (header == nullptr)
        return nullptr;
    Put32(header + kHeaderSizeAt, kHeaderInfoBytes);
    Put16(header + kHeaderPlanesAt, 1);
    Put16(header + kHeaderBitCountAt, 8);
    Put32(header + kHeaderCompressionAt, 0);
    return header;
}

void SetHeaderSize(uint8_t *header, int32_t width, int32_t height)
{
    Put32(header + kHeaderWidthAt, static_cast<uint32_t>(width));
    Put32(header + kHeaderHeightAt, static_cast<uint32_t>(height));
}

void SetHeaderColor(uint8_t *header, int32_t i, PlatColorQuad color)
{
    // Entry 3 starts at byte 40 + 12 = 52, where indices 6 and 7 lie after a rewrite.
    uint8_t *entry = TableEntry(header, i);
    entry[0] = color.nBlue;
    entry[1] = color.nGreen;
    entry[2] = color.nRed;
    entry[3] = 0;
}

void SetHeaderPaletteIndices(uint8_t *header)
{
    // Ends at byte 40 + 512 = 552, so colour entries 128 to 255 keep their old bytes.
    for (int32_t i = 0; i < kHeaderTableEntries; ++i)
        Put16(header + kHeaderInfoBytes + 2 * i, static_cast<uint32_t>(i));
}

const void *HeaderPaletteIndices(const uint8_t *header)
{
    // Points into the header itself, so it is valid only while the header is.
    return header + kHeaderInfoBytes;
}
