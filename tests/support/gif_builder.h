// GIF files assembled byte by byte for tests and benchmarks, with a small
// LZW encoder.
#ifndef TESTS_SUPPORT_GIF_BUILDER_H
#define TESTS_SUPPORT_GIF_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t red, green, blue;
};

// The LZW code stream of indices (clear code first, end code last), before
// it is cut into sub-blocks. When the table fills, a clear code follows, or
// with clearWhenFull false the table stays full and codes stay 12 bits wide.
Bytes LzwEncode(const Bytes &indices, int minCodeSize, bool clearWhenFull = true);

// Codes of the given widths packed least significant bit first.
Bytes PackCodes(const std::vector<int> &codes, const std::vector<int> &widths);

// data as length-prefixed sub-blocks of at most 255 bytes, then a zero.
void AppendSubBlocks(Bytes &out, const Bytes &data);

// "GIF89a", the screen descriptor and the global table (none when empty;
// its size must be a power of two from 2 to 256).
void AppendGifHeader(Bytes &out, int width, int height, const std::vector<Rgb> &global);

// A graphic control extension; transparent -1 for none.
void AppendGraphicControl(Bytes &out, int disposal, int delay, int transparent);

// A comment extension holding text.
void AppendComment(Bytes &out, const std::string &text);

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Bytes indices;            // picture rows top to bottom
    std::vector<Rgb> local;   // the local table, or none
    bool interlaced = false;
    int minCodeSize = 0;      // 0: the smallest that holds every index (at least 2)
    bool useRawCodes = false; // write rawCodes (the code stream) instead of encoding
    Bytes rawCodes;
};

void AppendImage(Bytes &out, const GifFrame &frame);

inline void AppendTrailer(Bytes &out)
{
    out.push_back(0x3B);
}

// Writes bytes to path; false on failure.
bool WriteBytes(const std::string &path, const Bytes &bytes);

#endif
