// The hot-spot preview: which colour pixels it inverts when the link map is
// stretched or shrunk onto a colour raster of another size, that the same
// call again restores the raster, and the statuses of what it cannot mark.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/hot_spot_fixture.h"
#include "tests/kernel_render/render_fixture.h"

namespace {

// The link map: 10 rows of 8 entries.
constexpr int32_t kLinkEntries = 8;
constexpr int32_t kLinkRows = 10;

// Hot spot 3 a block; 5 one entry at the end of its row; 7 two runs in one
// row with hot spot 3 between them; 9 without a link text.
uint8_t HotSpotAt(int32_t row, int32_t entry)
{
    if (row >= 1 && row <= 3 && entry >= 2 && entry <= 4)
        return 3;
    if (row == 5 && entry == kLinkEntries - 1)
        return 5;
    if (row == 8)
        return entry == 0 || entry == 6 ? 7 : entry == 3 ? 3 : 0;
    if (row == 0 && entry < 2)
        return 9;
    return 0;
}

struct Shape {
    const char *name;
    int32_t nEntries;  // Cw
    int32_t nRows;     // Ch
    int32_t nPadding;  // bytes after each row
    bool bShowsAll;    // every hot spot covers at least one colour pixel
};

const Shape kShapes[] = {
    {"same size as the link map", 8, 10, 0, true},
    {"stretched both ways", 21, 25, 0, true},
    {"shrunk both ways", 5, 7, 0, false},
    {"stretched across, shrunk down", 13, 6, 0, false},
    {"shrunk across, stretched down", 6, 23, 0, false},
    {"padded rows", 9, 10, 3, true},
};

// Replaces the colour raster by one of the shape's size whose every byte,
// padding included, is a pattern, with the link map above attached.
void SetColour(SvrPanoramaInfo *pano, const Shape &shape, int32_t bytesPerPixel)
{
    SvrImageInfo *color = pano->pColor;
    SvrImageFree(color);
    color->nWidth = shape.nEntries;
    color->nHeight = shape.nRows;
    color->nBytesPerPixel = bytesPerPixel;
    color->nStride = shape.nEntries * bytesPerPixel + shape.nPadding;
    color->nSize = color->nStride * shape.nRows;
    color->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(color->nSize)));
    for (int32_t i = 0; i < color->nSize; ++i)
        color->pBits[i] = static_cast<uint8_t>(i * 29 + 7);
    AttachLinkMap(color, kLinkEntries, kLinkRows, HotSpotAt);
}

std::vector<uint8_t> Bytes(const SvrImageInfo *color)
{
    return {color->pBits, color->pBits + color->nSize};
}

// The raster as the preview should leave it: colour pixel (r, e) lies over
// link byte (floor(r Lh / Ch), floor(e Lw / Cw)), and where that is marked
// its index, or its green byte, has the top bit inverted.
std::vector<uint8_t> Marked(const SvrImageInfo *color, const std::function<bool(uint8_t)> &marks)
{
    std::vector<uint8_t> bytes = Bytes(color);
    const int32_t bpp = color->nBytesPerPixel;
    for (int32_t r = 0; r < color->nHeight; ++r) {
        for (int32_t e = 0; e < color->nWidth; ++e) {
            int32_t linkRow = r * color->nLinkHeight / color->nHeight;
            int32_t linkEntry = e * color->nLinkWidth / color->nWidth;
            if (marks(color->pLink[linkRow * color->nLinkWidth + linkEntry]))
                bytes[r * color->nStride + e * bpp + (bpp == 4 ? 1 : 0)] ^= 0x80;
        }
    }
    return bytes;
}

struct Marking {
    const char *name;
    int number;
    bool bTexts;                        // hot spots 3, 5 and 7 have link texts
    std::function<bool(uint8_t)> marks; // which link bytes are shown
    bool bShows;                        // something is shown where every hot spot shows
};

const Marking kMarkings[] = {
    {"0 marks the hot spots with link texts", 0, true,
     [](uint8_t b) { return b == 3 || b == 5 || b == 7; }, true},
    {"0 without link texts marks nothing", 0, false, [](uint8_t) { return false; }, false},
    {"a block", 3, true, [](uint8_t b) { return b == 3; }, true},
    {"one entry at the end of its row", 5, true, [](uint8_t b) { return b == 5; }, true},
    {"two runs with another hot spot between", 7, true, [](uint8_t b) { return b == 7; },
     true},
    {"a number without a link text", 9, true, [](uint8_t b) { return b == 9; }, true},
    {"a number the map does not hold", 11, true, [](uint8_t) { return false; }, false},
};

} // namespace

TEST(HotSpotPreview, MarksThePixelsOverTheHotSpotAndTheSameCallRestores)
{
    for (const Shape &shape : kShapes) {
        for (int32_t bytesPerPixel : {1, 4}) {
            for (const Marking &marking : kMarkings) {
                SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(bytesPerPixel) +
                             " byte(s) per pixel, " + marking.name);
                TestPanorama pano(CylinderShape{});
                SvrPanoramaInfo *record = pano.Record();
                SetColour(record, shape, bytesPerPixel);
                if (marking.bTexts) {
                    SetLinkText(record, 3, "three.pan");
                    SetLinkText(record, 5, "five.wav");
                    SetLinkText(record, 7, "http://example.org/seven.html");
                }
                const std::vector<uint8_t> before = Bytes(record->pColor);
                const std::vector<uint8_t> expected = Marked(record->pColor, marking.marks);
                if (shape.bShowsAll && marking.bShows) {
                    EXPECT_NE(expected, before) << "the case shows nothing";
                }

                ASSERT_EQ(SvrPreviewHot(pano.Handle(), marking.number), SVR_OK);
                EXPECT_EQ(Bytes(record->pColor), expected);
                ASSERT_EQ(SvrPreviewHot(pano.Handle(), marking.number), SVR_OK);
                EXPECT_EQ(Bytes(record->pColor), before);
            }
        }
    }
}

// Each check in its place: a panorama that fails one is otherwise fit to
// mark, and nothing changes.
TEST(HotSpotPreview, StatusesInTheirOrderChangeNothing)
{
    struct Unfit {
        const char *name;
        std::function<void(SvrPanoramaInfo *)> spoil;
        int expected;
    };
    auto dropColour = [](SvrPanoramaInfo *p) {
        SvrImageFree(p->pColor);
        PlatFree(p->pColor);
        p->pColor = nullptr;
    };
    auto dropLink = [](SvrPanoramaInfo *p) {
        PlatFree(p->pColor->pLink);
        p->pColor->pLink = nullptr;
    };
    const Unfit cases[] = {
        {"no colour image", dropColour, 13},
        {"colour image without pixels",
         [](SvrPanoramaInfo *p) {
             PlatFree(p->pColor->pBits);
             p->pColor->pBits = nullptr;
         },
         13},
        {"no link map", dropLink, 13},
        {"no link map before a bad pixel size",
         [&](SvrPanoramaInfo *p) {
             dropLink(p);
             p->pColor->nBytesPerPixel = 2;
         },
         13},
        {"3 bytes per pixel", [](SvrPanoramaInfo *p) { p->pColor->nBytesPerPixel = 3; }, 6},
        {"a row longer than the stride", [](SvrPanoramaInfo *p) { p->pColor->nStride -= 1; },
         16},
        {"a size short of its rows", [](SvrPanoramaInfo *p) { p->pColor->nSize -= 1; }, 16},
        {"no rows",
         [](SvrPanoramaInfo *p) {
             p->pColor->nHeight = 0;
             p->pColor->nSize = 0;
         },
         16},
        {"no entries", [](SvrPanoramaInfo *p) { p->pColor->nWidth = 0; }, 16},
        {"link map of no entries", [](SvrPanoramaInfo *p) { p->pColor->nLinkWidth = 0; }, 16},
        {"link map of negative rows", [](SvrPanoramaInfo *p) { p->pColor->nLinkHeight = -2; },
         16},
        {"link map of more bytes than a size field counts",
         [](SvrPanoramaInfo *p) {
             p->pColor->nLinkWidth = 1 << 16;
             p->pColor->nLinkHeight = 1 << 15;
         },
         16},
    };
    for (const Unfit &unfit : cases) {
        SCOPED_TRACE(unfit.name);
        TestPanorama pano(CylinderShape{});
        SvrPanoramaInfo *record = pano.Record();
        SetColour(record, kShapes[1], 4);
        SetLinkText(record, 3, "three.pan");
        unfit.spoil(record);
        std::vector<uint8_t> before;
        if (record->pColor != nullptr && record->pColor->pBits != nullptr)
            before.assign(record->pColor->pBits, record->pColor->pBits + 21 * 25 * 4);
        EXPECT_EQ(SvrPreviewHot(pano.Handle(), 0), unfit.expected);
        if (!before.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(record->pColor->pBits,
                                           record->pColor->pBits + before.size()),
                      before);
        }
    }
}

TEST(HotSpotPreview, OctahedralPanoramaAnswers6AndKeepsItsLinkCylinder)
{
    TestPanorama pano(4, 4, false);
    EXPECT_EQ(SvrPreviewHot(pano.Handle(), 3), SVR_INVALID);
    SvrPanoramaInfo *record = pano.Record();
    record->pColor = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    SetColour(record, kShapes[0], 4);
    const std::vector<uint8_t> before = Bytes(record->pColor);
    EXPECT_EQ(SvrPreviewHot(pano.Handle(), 3), SVR_INVALID);
    EXPECT_EQ(Bytes(record->pColor), before);
}

TEST(HotSpotPreview, NullPanoramaIsAnInvalidArgument)
{
    EXPECT_EQ(SvrPreviewHot(nullptr, 0), SVR_INVALID);
}
