/*
 * Assembles GIF data by appending each part to one byte vector, which can then be written to disk.
 * The caller sets the order of the parts: header first, then extensions and images, then the
 * trailer. An image's indices pass through optional row reordering, LZW coding and cutting into
 * sub-blocks, unless ready-made codes replace them. The encoder and the raw code packer share one
 * bit writer, so both lay out bits alike. Sizes and indices are taken as given, without checks.
 */
#include "tests/support/gif_builder.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

void AppendWord(Bytes &out, int value)
{
    // GIF stores words low byte first, so 300 (0x012C) goes out as 2C 01.
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Bits for a table of count entries (count a power of two, at least 2).
int TableBits(size_t count)
{
    // Rounds up when count is not a power of two, which AppendImage relies on: 5 gives 3, 256
    // gives 8.
    int bits = 1;
    while ((size_t{1} << bits) < count)
        ++bits;
    return bits;
}

void AppendTable(Bytes &out, const std::vector<Rgb> &table)
{
    for (const Rgb &c : table) {
        out.push_back(c.red);
        out.push_back(c.green);
        out.push_back(c.blue);
    }
}

struct BitWriter {
    Bytes bytes;
    uint32_t bits = 0;
    int count = 0;
    void Put(int code, int width)
    {
        // Fewer than 8 bits wait here between calls, so a 12-bit code makes at most 19 and fits
        // the accumulator. A code must fit its width: nothing masks it, and extra bits would mix
        // into the next code.
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    Bytes Finish()
    {
        // The left-over bits become one last byte, with zeros in its unused high bits.
        if (count > 0)
            bytes.push_back(static_cast<uint8_t>(bits & 0xFF));
        count = 0;
        bits = 0;
        return bytes;
    }
};

// Interlaced order of picture rows: passes from 0, 4, 2, 1 by 8, 8, 4, 2.
std::vector<int> InterlacedRows(int height)
{
    // Height 5 gives 0, 4, 2, 1, 3. A pass that starts below the picture adds nothing.
    std::vector<int> rows;
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < height; row += step[pass])
            rows.push_back(row);
    return rows;
}

} // namespace

// Greedy LZW: current is the code of the longest known run, and a run is written only when the
// next index no longer extends it. Every index must be below 1 << minCodeSize, or it would collide
// with the clear and end codes. With size 2, the indices 1 1 1 become the codes 4 (clear), 1, 6
// (the pair 1 1) and 5 (end), each 3 bits wide.
Bytes LzwEncode(const Bytes &indices, int minCodeSize, bool clearWhenFull)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::map<std::pair<int, int>, int> table;
    int next = clear + 2;
    // The decoder adds its entries one code later than the encoder, so a
    // code is written as wide as the encoder's next free code minus one needs.
    auto width = [&] {
        int w = minCodeSize + 1;
        while ((1 << w) < next && w < 12)
            ++w;
        return w;
    };
    BitWriter writer;
    writer.Put(clear, width());
    int current = -1;
    for (uint8_t index : indices) {
        if (current < 0) {
            current = index;
            continue;
        }
        auto found = table.find({current, index});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        writer.Put(current, width());
        if (next < 4096) {
            table[{current, index}] = next++;
        } else if (clearWhenFull) {
            // The clear code goes out before next is reset, because the decoder still reads 12-bit
            // codes at this point.
            writer.Put(clear, width());
            table.clear();
            next = clear + 2;
        }
        current = index;
    }
    // Empty input leaves current at -1, so only the clear and end codes are written.
    if (current >= 0)
        writer.Put(current, width());
    writer.Put(end, width());
    return writer.Finish();
}

Bytes PackCodes(const std::vector<int> &codes, const std::vector<int> &widths)
{
    BitWriter writer;
    for (size_t i = 0; i < codes.size(); ++i)
        writer.Put(codes[i], widths[i]);
    return writer.Finish();
}

void AppendSubBlocks(Bytes &out, const Bytes &data)
{
    // 300 bytes become blocks of 255 and 45. Empty data writes the terminating zero alone.
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t length = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), data.begin() + static_cast<long>(at),
                   data.begin() + static_cast<long>(at + length));
    }
    out.push_back(0);
}

void AppendGifHeader(Bytes &out, int width, int height, const std::vector<Rgb> &global)
{
    const char *signature = "GIF89a";
    out.insert(out.end(), signature, signature + 6);
    AppendWord(out, width);
    AppendWord(out, height);
    uint8_t packed = 0;
    // The top bit announces the table and the low three bits hold its bit count minus one, so 4
    // colours give 0x81.
    if (!global.empty())
        packed = static_cast<uint8_t>(0x80 | (TableBits(global.size()) - 1));
    out.push_back(packed);
    out.push_back(0); // background
    out.push_back(0); // aspect
    AppendTable(out, global);
}

void AppendGraphicControl(Bytes &out, int disposal, int delay, int transparent)
{
    out.push_back(0x21);
    out.push_back(0xF9);
    out.push_back(4);
    // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a
    // transparent index gives 9. Index 0 is a valid transparent colour, so only negative values
    // mean none.
    out.push_back(static_cast<uint8_t>((disposal & 7) << 2 | (transparent >= 0 ? 1 : 0)));
    AppendWord(out, delay);
    out.push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
    out.push_back(0);
}

void AppendComment(Bytes &out, const std::string &text)
{
    out.push_back(0x21);
    out.push_back(0xFE);
    AppendSubBlocks(out, Bytes(text.begin(), text.end()));
}

void AppendImage(Bytes &out, const GifFrame &frame)
{
    out.push_back(0x2C);
    AppendWord(out, frame.left);
    AppendWord(out, frame.top);
    AppendWord(out, frame.width);
    AppendWord(out, frame.height);
    uint8_t packed = frame.interlaced ? 0x40 : 0;
    if (!frame.local.empty())
        packed |= static_cast<uint8_t>(0x80 | (TableBits(frame.local.size()) - 1));
    out.push_back(packed);
    AppendTable(out, frame.local);

    int minimum = frame.minCodeSize;
    if (minimum == 0) {
        // Widening to size_t before adding 1 keeps index 255 from wrapping to 0; it gives 8 bits.
        uint8_t largest = 0;
        for (uint8_t v : frame.indices)
            largest = std::max(largest, v);
        minimum = std::max(2, TableBits(size_t{largest} + 1));
    }
    out.push_back(static_cast<uint8_t>(minimum));
    // Raw codes skip both the interlacing and the encoder, so they must already match the code
    // size byte just written.
    if (frame.useRawCodes) {
        AppendSubBlocks(out, frame.rawCodes);
        return;
    }
    Bytes ordered = frame.indices;
    if (frame.interlaced) {
        // Row rows[i] of the picture becomes the i-th stored row, so indices must hold width *
        // height entries.
        std::vector<int> rows = InterlacedRows(frame.height);
        for (size_t i = 0; i < rows.size(); ++i)
            std::copy_n(frame.indices.begin() + rows[i] * frame.width, frame.width,
                        ordered.begin() + static_cast<long>(i) * frame.width);
    }
    AppendSubBlocks(out, LzwEncode(ordered, minimum));
}

bool WriteBytes(const std::string &path, const Bytes &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. It also flushes
    // buffered data, so its failure counts too.
    return std::fclose(file) == 0 && written;
}
