// GIF seeds: single and animated files, interlaced frames, global and local
// tables, every extension, every code size, full string tables, and the
// damaged streams that end a read early.
#include <cstdint>
#include <initializer_list>

#include "fuzz/seed_maker/seed_makers.h"
#include "tests/support/gif_builder.h"

namespace {

// count colours on a ramp; the entries at blacks are pure black, which the
// decoder remaps for chroma keying.
std::vector<Rgb> Palette(int count, std::initializer_list<int> blacks = {})
{
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back({static_cast<uint8_t>(40 + i * 7), static_cast<uint8_t>(255 - i * 3),
                           static_cast<uint8_t>(i * 11)});
    for (int black : blacks)
        palette[static_cast<size_t>(black)] = {0, 0, 0};
    return palette;
}

GifFrame Frame(int width, int height, int colours, int left = 0, int top = 0)
{
    GifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    std::vector<int> pattern = IndexPattern(width, height, colours);
    frame.indices.assign(pattern.begin(), pattern.end());
    return frame;
}

void AppendPlainText(Bytes &out, const std::string &text)
{
    const uint8_t header[] = {0x21, 0x01, 12, 0, 0, 0, 0, 16, 0, 8, 0, 8, 8, 1, 0};
    out.insert(out.end(), std::begin(header), std::end(header));
    AppendSubBlocks(out, Bytes(text.begin(), text.end()));
}

// A looping animation's application extension.
void AppendLoopExtension(Bytes &out)
{
    const uint8_t extension[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                 'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    out.insert(out.end(), std::begin(extension), std::end(extension));
}

Bytes OneFrame(int width, int height, int colours)
{
    Bytes out;
    AppendGifHeader(out, width, height, Palette(colours));
    AppendImage(out, Frame(width, height, colours));
    AppendTrailer(out);
    return out;
}

Bytes Plain()
{
    return OneFrame(16, 12, 16);
}

Bytes Version87()
{
    Bytes out = Plain();
    out[4] = '7';
    return out;
}

// Transparency before the first frame: entry 5 stays black, the other
// blacks become (1, 1, 1).
Bytes Transparent()
{
    Bytes out;
    AppendGifHeader(out, 16, 12, Palette(16, {0, 3, 5}));
    AppendGraphicControl(out, 0, 10, 5);
    AppendImage(out, Frame(16, 12, 16));
    AppendTrailer(out);
    return out;
}

// Frames that keep, clear and restore what lay below them, smaller than the
// screen and placed inside it.
Bytes Animated()
{
    Bytes out;
    AppendGifHeader(out, 20, 16, Palette(32, {0, 7}));
    AppendLoopExtension(out);
    AppendGraphicControl(out, 1, 8, -1);
    AppendImage(out, Frame(20, 16, 32));
    AppendGraphicControl(out, 2, 8, 4);
    AppendImage(out, Frame(10, 8, 32, 4, 2));
    AppendGraphicControl(out, 1, 8, 4);
    AppendImage(out, Frame(20, 8, 32, 0, 8));
    AppendGraphicControl(out, 3, 12, -1);
    AppendImage(out, Frame(6, 6, 32, 14, 10));
    AppendTrailer(out);
    return out;
}

Bytes Interlaced()
{
    Bytes out;
    AppendGifHeader(out, 12, 21, Palette(8));
    GifFrame frame = Frame(12, 21, 8);
    frame.interlaced = true;
    AppendImage(out, frame);
    AppendTrailer(out);
    return out;
}

// No global table: each frame brings its own, the second a full one.
Bytes LocalTables()
{
    Bytes out;
    AppendGifHeader(out, 16, 12, {});
    AppendGraphicControl(out, 0, 5, 1);
    GifFrame small = Frame(16, 12, 4);
    small.local = Palette(4, {0});
    AppendImage(out, small);
    GifFrame full = Frame(16, 16, 256);
    full.local = Palette(256, {0, 9});
    AppendImage(out, full);
    AppendTrailer(out);
    return out;
}

// Local tables larger and smaller than the global one.
Bytes LocalOverGlobal()
{
    Bytes out;
    AppendGifHeader(out, 16, 12, Palette(8));
    AppendGraphicControl(out, 0, 5, 2);
    GifFrame larger = Frame(16, 12, 32);
    larger.local = Palette(32);
    AppendImage(out, larger);
    GifFrame smaller = Frame(8, 12, 4);
    smaller.local = Palette(4);
    smaller.interlaced = true;
    AppendImage(out, smaller);
    AppendTrailer(out);
    return out;
}

Bytes Extensions()
{
    Bytes out;
    AppendGifHeader(out, 16, 12, Palette(16));
    AppendComment(out, "made for the fuzzer");
    AppendPlainText(out, "caption");
    AppendLoopExtension(out);
    AppendGraphicControl(out, 0, 0, -1);
    AppendImage(out, Frame(16, 12, 16));
    AppendComment(out, std::string(300, 'c')); // more than one sub-block
    AppendTrailer(out);
    return out;
}

Bytes CodeSize(int bits)
{
    return OneFrame(12, 10, 1 << bits);
}

// Enough distinct strings to fill the string table: with a clear code when
// it is full, or kept full with 12-bit codes.
Bytes FullTable(bool clearWhenFull)
{
    const int side = 64;
    Bytes indices;
    uint32_t state = 12345;
    for (int i = 0; i < side * side; ++i) {
        state = state * 1103515245u + 12345u;
        indices.push_back(static_cast<uint8_t>(state >> 16));
    }
    Bytes out;
    AppendGifHeader(out, side, side, Palette(256));
    GifFrame frame;
    frame.width = frame.height = side;
    frame.minCodeSize = 8;
    frame.useRawCodes = true;
    frame.rawCodes = LzwEncode(indices, 8, clearWhenFull);
    AppendImage(out, frame);
    AppendTrailer(out);
    return out;
}

// One index throughout: every code is the string just added.
Bytes Runs()
{
    Bytes out;
    AppendGifHeader(out, 40, 6, Palette(4));
    GifFrame frame;
    frame.width = 40;
    frame.height = 6;
    frame.indices.assign(240, 1);
    AppendImage(out, frame);
    AppendTrailer(out);
    return out;
}

// A frame larger than the screen and placed past its edge.
Bytes FrameBeyondScreen()
{
    Bytes out;
    AppendGifHeader(out, 8, 6, Palette(16));
    AppendImage(out, Frame(12, 10, 16, 4, 3));
    AppendTrailer(out);
    return out;
}

Bytes ZeroSizeFrame()
{
    Bytes out;
    AppendGifHeader(out, 4, 4, Palette(4));
    AppendImage(out, Frame(0, 0, 4));
    AppendImage(out, Frame(4, 4, 4));
    AppendTrailer(out);
    return out;
}

Bytes NoPixels()
{
    Bytes out;
    AppendGifHeader(out, 4, 4, Palette(4));
    AppendGraphicControl(out, 2, 0, -1);
    AppendTrailer(out);
    return out;
}

// A 4 x 4 frame of the given code stream.
Bytes RawFrame(int minCodeSize, const std::vector<int> &codes, const std::vector<int> &widths)
{
    Bytes out;
    AppendGifHeader(out, 4, 4, Palette(4));
    GifFrame frame;
    frame.width = frame.height = 4;
    frame.minCodeSize = minCodeSize;
    frame.useRawCodes = true;
    frame.rawCodes = PackCodes(codes, widths);
    AppendImage(out, frame);
    AppendTrailer(out);
    return out;
}

Bytes CodeSizeOne()
{
    return RawFrame(1, {2, 1, 3}, {2, 2, 2});
}

Bytes CodeSizeNine()
{
    return RawFrame(9, {512, 1, 513}, {10, 10, 10});
}

// Codes 4 clear, 5 end, 6 the first free one.
Bytes CodeBeyondNext()
{
    return RawFrame(2, {4, 1, 7, 5}, {3, 3, 3, 3});
}

Bytes FirstCodeIsNext()
{
    return RawFrame(2, {4, 6, 5}, {3, 3, 3});
}

// The fourth code fills the table to 8 entries, so the clear after it is 4
// bits wide; so is the end code.
Bytes ClearMidway()
{
    return RawFrame(2, {4, 1, 2, 6, 4, 3, 3, 6, 5}, {3, 3, 3, 3, 4, 3, 3, 3, 4});
}

Bytes NoEndCode()
{
    return RawFrame(2, {4, 1, 2, 3}, {3, 3, 3, 3});
}

Bytes CutAt(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes TruncatedInData()
{
    Bytes out = Animated();
    return CutAt(out, out.size() * 2 / 3);
}

Bytes TruncatedBeforeTrailer()
{
    Bytes out = Plain();
    return CutAt(out, out.size() - 1);
}

Bytes TruncatedScreen()
{
    return CutAt(Plain(), 9);
}

// An unknown extension: before any frame the pre-scan finds no pixels;
// after one the read ends there.
Bytes BadExtension(bool afterFrame)
{
    Bytes out;
    AppendGifHeader(out, 4, 4, Palette(4));
    if (afterFrame)
        AppendImage(out, Frame(4, 4, 4));
    out.insert(out.end(), {0x21, 0x77, 1, 0, 0});
    AppendImage(out, Frame(4, 4, 4));
    AppendTrailer(out);
    return out;
}

Bytes BadBlock()
{
    Bytes out;
    AppendGifHeader(out, 4, 4, Palette(4));
    AppendImage(out, Frame(4, 4, 4));
    out.push_back(0x00);
    AppendTrailer(out);
    return out;
}

Bytes NoSignature()
{
    Bytes out = Plain();
    out[0] = 'J';
    return out;
}

// More blocks than a read takes, after a first frame.
Bytes BlockLimit()
{
    Bytes out;
    AppendGifHeader(out, 4, 4, Palette(4));
    AppendImage(out, Frame(4, 4, 4));
    for (int i = 0; i < 1002; ++i)
        AppendComment(out, "x");
    AppendImage(out, Frame(4, 4, 4));
    AppendTrailer(out);
    return out;
}

struct GifSeed {
    const char *name;
    Bytes (*make)();
};

constexpr GifSeed kSeeds[] = {
    {"plain", Plain},
    {"version87", Version87},
    {"transparent", Transparent},
    {"animated", Animated},
    {"interlaced", Interlaced},
    {"local-tables", LocalTables},
    {"local-over-global", LocalOverGlobal},
    {"extensions", Extensions},
    {"full-table-clear", [] { return FullTable(true); }},
    {"full-table-kept", [] { return FullTable(false); }},
    {"runs", Runs},
    {"frame-beyond-screen", FrameBeyondScreen},
    {"zero-size-frame", ZeroSizeFrame},
    {"no-pixels", NoPixels},
    {"code-size-1", CodeSizeOne},
    {"code-size-9", CodeSizeNine},
    {"code-beyond-next", CodeBeyondNext},
    {"first-code-is-next", FirstCodeIsNext},
    {"clear-midway", ClearMidway},
    {"no-end-code", NoEndCode},
    {"truncated-in-data", TruncatedInData},
    {"truncated-before-trailer", TruncatedBeforeTrailer},
    {"truncated-screen", TruncatedScreen},
    {"bad-extension-first", [] { return BadExtension(false); }},
    {"bad-extension-later", [] { return BadExtension(true); }},
    {"bad-block", BadBlock},
    {"no-signature", NoSignature},
    {"block-limit", BlockLimit},
};

} // namespace

void MakeGifSeeds(SeedFolder &folder)
{
    for (const GifSeed &seed : kSeeds)
        AddImageSeeds(folder, seed.name, seed.make(), kLayerReads);
    for (int bits = 1; bits <= 8; ++bits)
        AddImageSeeds(folder, "table-bits-" + std::to_string(bits), CodeSize(bits), kLayerReads);
}
