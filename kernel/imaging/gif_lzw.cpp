#include "kernel/imaging/gif_lzw.h"

#include <cstring>

#include "kernel/control/kernel_messages.h"

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

// The string table. Each entry's prefix is an earlier code, so following
// prefixes always ends at a literal within length steps.
struct LzwTable {
    uint16_t prefix[kTableSize];
    uint16_t length[kTableSize];
    uint8_t suffix[kTableSize];
    uint8_t first[kTableSize];
};

// Codes packed least significant bit first into length-prefixed sub-blocks.
struct CodeReader {
    std::FILE *file;
    uint8_t block[256];
    int position;
    int available;
    uint32_t bits;
    int bitCount;
};

// Next code of width bits, or -1 when the data ends first (a zero-length
// block or the end of the file).
int NextCode(CodeReader &reader, int width)
{
    while (reader.bitCount < width) {
        if (reader.position == reader.available) {
            int length = getc_unlocked(reader.file);
            if (length == EOF || length == 0)
                return -1;
            size_t got = std::fread(reader.block, 1, static_cast<size_t>(length), reader.file);
            if (got == 0)
                return -1;
            reader.position = 0;
            reader.available = static_cast<int>(got);
        }
        reader.bits |= static_cast<uint32_t>(reader.block[reader.position++]) << reader.bitCount;
        reader.bitCount += 8;
    }
    int code = static_cast<int>(reader.bits & ((1u << width) - 1));
    reader.bits >>= width;
    reader.bitCount -= width;
    return code;
}

// Which image row the next completed line is, sequentially or through the
// four interlace passes.
struct RowOrder {
    int32_t height;
    bool interlaced;
    int pass;
    int32_t row;
};

constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

void AdvanceRow(RowOrder &order)
{
    if (!order.interlaced) {
        ++order.row;
        return;
    }
    order.row += kPassStep[order.pass];
    while (order.row >= order.height && order.pass < 3) {
        ++order.pass;
        order.row = kPassStart[order.pass];
    }
    // After the last pass the row stays beyond the image: nothing more is stored.
}

// Writes the string of code backwards from out + length - 1.
void WriteString(const LzwTable &table, int code, int clear, uint8_t *out)
{
    uint8_t *p = out + table.length[code] - 1;
    while (code >= clear) {
        *p-- = table.suffix[code];
        code = table.prefix[code];
    }
    *p = static_cast<uint8_t>(code);
}

} // namespace

bool DecodeGifLzw(std::FILE *file, int32_t width, int32_t height, bool interlaced,
                  uint8_t *line, GifRowSink sink)
{
    int minimum = getc_unlocked(file) & 0xFF;
    if (minimum < 2 || minimum > 8) {
        ShowKernelError("  Invalid GIF initial code size=%d.  Good-bye.\n", minimum);
        return false;
    }
    const int clear = 1 << minimum;
    const int end = clear + 1;

    static thread_local LzwTable table;
    for (int literal = 0; literal < clear; ++literal) {
        table.prefix[literal] = 0;
        table.length[literal] = 1;
        table.suffix[literal] = static_cast<uint8_t>(literal);
        table.first[literal] = static_cast<uint8_t>(literal);
    }

    CodeReader reader = {};
    reader.file = file;
    RowOrder order = {height, interlaced, 0, 0};
    // Pixels beyond the image's rows are decoded and dropped.
    bool rowsLeft = width > 0 && height > 0;
    int32_t filled = 0;

    int codeWidth = minimum + 1;
    int limit = 1 << codeWidth;
    int next = clear + 2;
    int previous = -1;
    bool decoded = false;
    for (;;) {
        int code = NextCode(reader, codeWidth);
        if (code < 0 || code > next)
            break;
        if (code == end) {
            decoded = true;
            break;
        }
        if (code == clear) {
            codeWidth = minimum + 1;
            limit = 1 << codeWidth;
            next = clear + 2;
            previous = -1;
            continue;
        }
        uint8_t firstByte;
        int length;
        if (code == next) {
            // Not yet in the table: the previous string and its own first byte.
            if (previous < 0)
                break;
            firstByte = table.first[previous];
            length = table.length[previous] + 1;
            WriteString(table, previous, clear, line + filled);
            line[filled + length - 1] = firstByte;
        } else {
            firstByte = table.first[code];
            length = table.length[code];
            WriteString(table, code, clear, line + filled);
        }
        if (next < kTableSize && previous >= 0) {
            table.prefix[next] = static_cast<uint16_t>(previous);
            table.suffix[next] = firstByte;
            table.first[next] = table.first[previous];
            table.length[next] = static_cast<uint16_t>(table.length[previous] + 1);
            ++next;
            if (next == limit && codeWidth < kMaxCodeBits) {
                ++codeWidth;
                limit <<= 1;
            }
        }
        previous = code;

        if (!rowsLeft)
            continue;
        filled += length;
        int32_t done = 0;
        while (filled - done >= width) {
            sink.store(sink.context, line + done, order.row);
            done += width;
            AdvanceRow(order);
            if (order.row >= height) {
                rowsLeft = false;
                break;
            }
        }
        if (!rowsLeft) {
            filled = 0;
        } else if (done > 0) {
            std::memmove(line, line + done, static_cast<size_t>(filled - done));
            filled -= done;
        }
    }
    if (decoded)
        getc_unlocked(file); // the block terminator
    return decoded;
}
