// Sprites of every kind and views to composite them into. Pixel values say
// which sprite sample they are, some sprite pixels are key colours, and the
// views carry their own key colour, so that a wrong sample, a wrong key or a
// wrong paint decision shows in the result.
#ifndef TESTS_KERNEL_RENDER_SPRITE_FIXTURE_H
#define TESTS_KERNEL_RENDER_SPRITE_FIXTURE_H

#include <cstdint>
#include <vector>

#include "kernel/api/orb32.h"
#include "platform/palette.h"

// An image record over buffers the fixture owns; Record() points the record
// at them (a copy of the fixture gets its own buffers).
struct TestImage {
    SvrImageInfo info{};
    std::vector<uint8_t> bits;
    std::vector<uint8_t> depth;
    std::vector<SvrPaletteEntry> palette;

    SvrImageInfo *Record();
};

// The sprite kinds, by nBytesPerPixel.
enum SpriteBytes { kSprite24 = 3, kSprite32 = 4, kSpriteOwn = 1, kSpriteGiven = 0 };

struct SpriteShape {
    int32_t nBytesPerPixel = kSprite32;
    int32_t nRows = 12;      // picture rows: the record's nWidth
    int32_t nColumns = 10;   // picture columns: the record's nHeight
    int32_t nRowPadding = 0; // row-major kinds: bytes after each raster row
    bool bKey = true;
    bool bDepth = false;
    int32_t nPaintLevel = 5;
    int32_t nColors = 256;   // own palette entries in use
};

// A sprite of the shape: transposed for kinds 4 and 1, row-major (bottom row
// first) for 3 and 0. Sample (column c, picture row r from the top) has a
// colour of its own, except the key colours: pure black for kinds 4 and 1
// (with 1, 1, 1 pixels beside them), colours in the sprite's key box for
// kinds 3 and 0.
TestImage MakeSprite(const SpriteShape &shape);

// The sprite's own palette (kind 1): entry i is (i, 255 - i, 3i), black
// where i % 9 == 4.
SvrPaletteEntry OwnPaletteEntry(int32_t i);

// The palette given with kind-0 sprites: greens that change little from a
// pixel to its neighbours, so that the jitter moves, with a few key colours.
std::vector<SvrPaletteEntry> GivenPalette();

struct ViewShape {
    int32_t nWidth = 40;
    int32_t nHeight = 30;
    int32_t nBytesPerPixel = 4;
    bool bDepth = false;
    bool bKey = true;
    int32_t nPaintLevel = 5;
};

// A rendered view, rows bottom-up with padded rows; every third column
// shows the view's key colour (pure blue, or window palette index 3 on an
// 8-bit view). Depth values vary from pixel to pixel.
TestImage MakeView(const ViewShape &shape);

// The window palette behind 8-bit views: entry 3 is the view's key colour.
std::vector<SvrPaletteEntry> WindowPalette();

// A platform palette of the colours (1 to 256 of them), to be a window's
// hPalette; deleted with the object.
class TestPlatformPalette {
public:
    explicit TestPlatformPalette(const std::vector<SvrPaletteEntry> &colours);
    ~TestPlatformPalette();
    TestPlatformPalette(const TestPlatformPalette &) = delete;
    TestPlatformPalette &operator=(const TestPlatformPalette &) = delete;

    PlatPalette Handle() const { return m_handle; }

private:
    PlatPalette m_handle = nullptr;
};

// A window index map that offsets every entry by 10, as a window palette
// whose first entries are the system's colours would.
std::vector<int32_t> OffsetIndexMap();

#endif
