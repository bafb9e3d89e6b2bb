#include "kernel/imaging/gif_lzw.h"

#include <cstring>

#include "kernel/control/kernel_messages.h"

namespace {

// Reads the next data sub-block into block; its length, or 0 when the
// data ends (a zero-length block or the end of the file).
size_t NextBlock(std::FILE *file, uint8_t *block)
{
    int length = getc_unlocked(file);
    if (length == EOF || length == 0)
        return 0;
    return fread_unlocked(block, 1, static_cast<size_t>(length), file);
}

// Copies length bytes from the earlier output at from, 8 at a time: up to 7
// bytes more are written, which later output overwrites or the buffer's
// slack takes.
inline void CopyString(uint8_t *to, const uint8_t *from, size_t length)
{
    for (size_t i = 0; i < length; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, from + i, sizeof chunk);
        std::memcpy(to + i, &chunk, sizeof chunk);
    }
}

constexpr int kDataEnded = -1;

} // namespace

bool DecodeGifLzw(std::FILE *file, size_t pixels, uint8_t *indices, size_t *decoded,
                  GifLzwTable &table)
{
    *decoded = 0;
    const int minimum = getc_unlocked(file) & 0xFF;
    if (minimum < 2 || minimum > 8) {
        ShowKernelError("  Invalid GIF initial code size=%d.  Good-bye.\n", minimum);
        return false;
    }
    const int clear = 1 << minimum;
    const int end = clear + 1;
    for (int literal = 0; literal < clear; ++literal)
        table.length[literal] = 1;

    // Codes come least significant bit first from the sub-blocks.
    uint8_t block[256];
    const uint8_t *byte = block;
    const uint8_t *blockEnd = block;
    uint32_t bits = 0;
    int bitCount = 0;
    int codeWidth = minimum + 1;
    auto nextCode = [&]() -> int {
        while (bitCount < codeWidth) {
            if (byte == blockEnd) {
                size_t length = NextBlock(file, block);
                if (length == 0)
                    return kDataEnded;
                byte = block;
                blockEnd = block + length;
            }
            bits |= static_cast<uint32_t>(*byte++) << bitCount;
            bitCount += 8;
        }
        const int code = static_cast<int>(bits & ((1u << codeWidth) - 1));
        bits >>= codeWidth;
        bitCount -= codeWidth;
        return code;
    };

    int limit = 1 << codeWidth;
    int next = clear + 2;
    int previous = -1;
    auto restart = [&] {
        codeWidth = minimum + 1;
        limit = 1 << codeWidth;
        next = clear + 2;
        previous = -1;
    };
    // Adds the previous string plus the first byte of the current one,
    // widening the codes when the table reaches the limit.
    size_t previousStart = 0;
    auto addString = [&] {
        if (next >= kLzwTableSize || previous < 0)
            return;
        table.start[next] = static_cast<uint32_t>(previousStart);
        table.length[next] = static_cast<uint16_t>(table.length[previous] + 1);
        if (++next == limit && codeWidth < kLzwMaxCodeBits) {
            ++codeWidth;
            limit <<= 1;
        }
    };

    size_t written = 0;
    int code = kDataEnded;
    while (written < pixels) {
        code = nextCode();
        if (code == kDataEnded || code == end || code > next)
            break;
        if (code == clear) {
            restart();
            continue;
        }
        uint8_t *out = indices + written;
        if (code < clear) {
            *out = static_cast<uint8_t>(code);
        } else if (code < next) {
            CopyString(out, indices + table.start[code], table.length[code]);
        } else if (previous >= 0) {
            // Not yet in the table: the previous string and its own first byte.
            const size_t length = table.length[previous];
            CopyString(out, indices + previousStart, length);
            out[length] = indices[previousStart];
        } else {
            break;
        }
        addString();
        previous = code;
        previousStart = written;
        written += table.length[code];
    }
    *decoded = written < pixels ? written : pixels;
    // Once the image is full the codes are still read to the end code, by the
    // same rules, with nothing more written.
    if (written >= pixels) {
        for (;;) {
            code = nextCode();
            if (code == kDataEnded || code == end || code > next)
                break;
            if (code == clear) {
                restart();
                continue;
            }
            if (code == next && previous < 0)
                break;
            addString();
            previous = code;
        }
    }
    if (code != end)
        return false;
    getc_unlocked(file); // the block terminator
    return true;
}
