#include "kernel/imaging/gif_lzw.h"

#include <cstring>

#include "kernel/control/kernel_messages.h"

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

// The string table. Every string above the literals has already been
// written out once, so an entry is where that copy starts and its length:
// emitting a code is a copy from earlier output.
struct LzwTable {
    uint32_t start[kTableSize];
    uint16_t length[kTableSize];
};

// Reads the next data sub-block into block; its length, or 0 when the
// data ends (a zero-length block or the end of the file).
size_t NextBlock(std::FILE *file, uint8_t *block)
{
    int length = getc_unlocked(file);
    if (length == EOF || length == 0)
        return 0;
    return std::fread(block, 1, static_cast<size_t>(length), file);
}

// Copies length bytes from the earlier output at from, 8 at a time: it may
// write up to 7 bytes beyond, which later output overwrites.
void CopyString(uint8_t *to, const uint8_t *from, size_t length)
{
    for (size_t i = 0; i < length; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, from + i, sizeof chunk);
        std::memcpy(to + i, &chunk, sizeof chunk);
    }
}

} // namespace

bool DecodeGifLzw(std::FILE *file, size_t pixels, uint8_t *indices, size_t *decoded)
{
    *decoded = 0;
    int minimum = getc_unlocked(file) & 0xFF;
    if (minimum < 2 || minimum > 8) {
        ShowKernelError("  Invalid GIF initial code size=%d.  Good-bye.\n", minimum);
        return false;
    }
    const int clear = 1 << minimum;
    const int end = clear + 1;
    static thread_local LzwTable table;

    LzwTable &strings = table;
    for (int literal = 0; literal < clear; ++literal)
        strings.length[literal] = 1;
    // Codes come least significant bit first from the sub-blocks.
    uint8_t block[256];
    const uint8_t *byte = block;
    const uint8_t *blockEnd = block;
    uint32_t bits = 0;
    int bitCount = 0;

    int codeWidth = minimum + 1;
    int limit = 1 << codeWidth;
    int next = clear + 2;
    int previous = -1;
    size_t previousStart = 0;
    size_t written = 0;
    // Once the image is full, codes are still read (to the end code) but
    // nothing more is written.
    bool full = pixels == 0;
    bool ended = false;
    for (bool dataEnded = false; !dataEnded;) {
        while (bitCount < codeWidth) {
            if (byte == blockEnd) {
                size_t length = NextBlock(file, block);
                dataEnded = length == 0;
                if (dataEnded)
                    break;
                byte = block;
                blockEnd = block + length;
            }
            bits |= static_cast<uint32_t>(*byte++) << bitCount;
            bitCount += 8;
        }
        if (dataEnded)
            break;
        const int code = static_cast<int>(bits & ((1u << codeWidth) - 1));
        bits >>= codeWidth;
        bitCount -= codeWidth;
        if (code > next)
            break;
        if (code == end) {
            ended = true;
            break;
        }
        if (code == clear) {
            codeWidth = minimum + 1;
            limit = 1 << codeWidth;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // Not yet in the table: the previous string and its own first byte.
        if (code == next && previous < 0)
            break;
        if (!full) {
            uint8_t *out = indices + written;
            if (code < clear) {
                *out = static_cast<uint8_t>(code);
            } else if (code == next) {
                const size_t length = strings.length[previous];
                CopyString(out, indices + previousStart, length);
                out[length] = indices[previousStart];
            } else {
                CopyString(out, indices + strings.start[code], strings.length[code]);
            }
        }
        if (next < kTableSize && previous >= 0) {
            strings.start[next] = static_cast<uint32_t>(previousStart);
            strings.length[next] = static_cast<uint16_t>(strings.length[previous] + 1);
            ++next;
            if (next == limit && codeWidth < kMaxCodeBits) {
                ++codeWidth;
                limit <<= 1;
            }
        }
        previous = code;
        if (!full) {
            previousStart = written;
            written += strings.length[code];
            full = written >= pixels;
        }
    }
    *decoded = written < pixels ? written : pixels;
    if (ended)
        getc_unlocked(file); // the block terminator
    return ended;
}
