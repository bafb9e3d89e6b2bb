// Inputs for the face builders' target, in the byte layout its reader takes
// (fuzz/octa_faces_fuzz.cpp): a source flag, six angles, up to two sprites,
// then a cylinder's colour, top and bottom or six side faces. Colour
// records of every pixel size, palettes, depth maps and padded rows; full
// and partial turns, caps with angles, and angles that are not finite.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz/seed_maker/seed_makers.h"

namespace {

// One image record as the target reads it.
struct Record {
    int pixelSize = 4; // 1, 2 or 4
    int width = 0;     // raster rows are picture columns: width is the picture height
    int height = 0;
    bool pixels = true;
    int colours = 0; // a palette of this many entries (1 to 200); 0 for none
    bool depth = false;
    int padding = 0; // bytes after each raster row, 0 to 3
};

uint8_t Shape(const Record &record)
{
    const int size = record.pixelSize == 1 ? 0 : record.pixelSize == 2 ? 2 : 1;
    return static_cast<uint8_t>(size | (record.pixels ? 4 : 0) | (record.colours > 0 ? 8 : 0) |
                                (record.depth ? 16 : 0) | record.padding << 6);
}

void AppendRecord(Bytes &out, const Record &record)
{
    out.push_back(Shape(record));
    out.push_back(static_cast<uint8_t>(record.width));
    out.push_back(static_cast<uint8_t>(record.height));
    const int stride = record.width * record.pixelSize + record.padding;
    if (record.pixels) {
        const std::vector<int> values = IndexPattern(stride, record.height, 256);
        out.insert(out.end(), values.begin(), values.end());
    }
    if (record.colours > 0) {
        out.push_back(static_cast<uint8_t>(record.colours - 1));
        for (int i = 0; i < record.colours; ++i)
            out.insert(out.end(), {static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>(i * 3)});
    }
    if (record.depth)
        out.push_back(40);
}

void AppendFloat(Bytes &out, float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    out.insert(out.end(), bytes, bytes + 4);
}

// maximum angle, first side angle, upper and lower field of view, cap angles.
struct Angles {
    float values[6];
};

Bytes Start(bool sides, const Angles &angles, const std::vector<Record> &sprites)
{
    Bytes out;
    out.push_back(sides ? 1 : 0);
    for (float value : angles.values)
        AppendFloat(out, value);
    out.push_back(static_cast<uint8_t>(sprites.size()));
    for (const Record &sprite : sprites)
        AppendRecord(out, sprite);
    return out;
}

Bytes Cylinder(const Angles &angles, const Record &colour, const Record &top, const Record &bottom,
               const std::vector<Record> &sprites = {})
{
    Bytes out = Start(false, angles, sprites);
    for (const Record &record : {colour, top, bottom})
        AppendRecord(out, record);
    return out;
}

Bytes Sides(const Angles &angles, const Record &face, const Record &cap,
            const std::vector<Record> &sprites = {})
{
    Bytes out = Start(true, angles, sprites);
    for (int i = 0; i < 4; ++i)
        AppendRecord(out, face);
    AppendRecord(out, cap);
    AppendRecord(out, cap);
    return out;
}

constexpr Angles kFullTurn = {{360, 0, 30, 30, 40, 40}};
constexpr Angles kNoSettings = {{0, 0, 0, 0, 0, 0}};

} // namespace

void MakeOctaFaceSeeds(SeedFolder &folder)
{
    const Record colour = {.width = 24, .height = 48};
    const Record cap = {.width = 12, .height = 12};
    const Record indexed = {.pixelSize = 1, .width = 24, .height = 48, .colours = 60};
    const Record indexedCap = {.pixelSize = 1, .width = 12, .height = 12, .colours = 20};
    const Record sprite = {.width = 6, .height = 12};
    const Record none = {.pixels = false};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    AddSeed(folder, "cylinder", Cylinder(kFullTurn, colour, cap, cap));
    AddSeed(folder, "cylinder-no-settings", Cylinder(kNoSettings, colour, none, none));
    AddSeed(folder, "cylinder-palette", Cylinder(kFullTurn, indexed, indexedCap, indexedCap));
    AddSeed(folder, "cylinder-two-byte",
            Cylinder(kFullTurn, {.pixelSize = 2, .width = 20, .height = 40}, cap, cap));
    AddSeed(folder, "cylinder-depth-padded",
            Cylinder({{270, 0, 45, 20, 10, -10}},
                     {.width = 24, .height = 36, .depth = true, .padding = 3}, cap, none));
    AddSeed(folder, "cylinder-sprites",
            Cylinder(kFullTurn, colour, cap, cap,
                     {sprite, {.pixelSize = 1, .width = 4, .height = 8, .colours = 9}}));
    AddSeed(folder, "cylinder-no-pixels",
            Cylinder(kFullTurn, {.width = 24, .height = 48, .pixels = false}, cap, cap));
    AddSeed(folder, "cylinder-not-finite",
            Cylinder({{nan, inf, -inf, nan, inf, nan}}, colour, cap, cap));
    AddSeed(folder, "sides", Sides({{0, 90, 0, 0, 0, 0}}, {.width = 16, .height = 16}, cap));
    AddSeed(folder, "sides-palette",
            Sides({{0, 90, 0, 0, 20, 20}},
                  {.pixelSize = 1, .width = 16, .height = 16, .colours = 30}, indexedCap));
    AddSeed(folder, "sides-uneven",
            Sides(kFullTurn, {.width = 12, .height = 20, .padding = 1}, {.width = 9, .height = 5},
                  {sprite}));
    AddSeed(folder, "sides-mixed-depth",
            Sides(kNoSettings,
                  {.pixelSize = 1, .width = 16, .height = 16, .colours = 200, .depth = true}, cap));
    AddSeed(folder, "sides-not-finite",
            Sides({{inf, nan, 0, 0, nan, -inf}}, {.width = 16, .height = 16}, cap));
}
