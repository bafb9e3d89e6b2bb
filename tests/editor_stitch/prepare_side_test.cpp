// Side preparation against an oracle that follows the rules entry by entry:
// every output entry's source position is worked out on its own from the
// slot's geometry, and the prepared layer must hold exactly those entries.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/project_model.h"
#include "editor/stitch/exposure_table.h"
#include "editor/stitch/prepare_side.h"
#include "platform/memory.h"
#include "platform/mutex.h"
#include "tests/support/memory_check.h"

namespace {

// Columns and rows of the test picture. They differ, so that swapped axes show up, and both are
// even, so that a half-size link map has whole dimensions.
constexpr int kW = 40;
constexpr int kH = 30;

// A colour entry that names its picture position: blue x, green y, red 77.
uint32_t ColorAt(int x, int y)
{
    // Both coordinates are below 256 and fit their bytes. The constant red keeps every picture
    // entry different from 0, which stands for a blank in the prepared layer.
    return static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 8 | 77u << 16;
}

uint8_t DepthAt(int x, int y)
{
    // The 1 added keeps the first entry from being 0, the value of a blank. The largest sum, 263
    // at (39, 29), wraps to 7. Only a sum of 256 would wrap to 0, and no position in the picture
    // gives it.
    return static_cast<uint8_t>(x * 3 + y * 5 + 1);
}

uint8_t LinkAt(int x, int y)
{
    // Columns weigh 11 and rows 2, so neighbours differ along both axes. Sums past 255 wrap: (39,
    // 29) gives 488, stored as 232.
    return static_cast<uint8_t>(x * 11 + y * 2 + 1);
}

// A slot holding a kW x kH picture with a depth map and a link map of
// linkW x linkH, and the geometry of a fresh level side.
struct PreparedSlot {
    EditorContext ctx{};
    ImageSlot slot{};
    // Receives what PrepareLayer makes. It lives as long as the slot, so that a test can prepare
    // twice into the same buffers.
    SvrImageInfo out{};

    PreparedSlot(int linkW = kW, int linkH = kH)
    {
        auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
        // Pictures are stored transposed: nWidth counts picture rows and nHeight picture columns.
        // Each stored line is one picture column, so entry (x, y) lies at x * stride + y * 4.
        image->nWidth = kH;
        image->nHeight = kW;
        image->nBytesPerPixel = 4;
        // There is no padding between lines. The tests compare whole buffers and rely on this.
        image->nStride = 4 * kH;
        image->nSize = image->nStride * kW;
        image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
        image->pDepth = static_cast<uint8_t *>(PlatMalloc(kW * kH));
        image->fDepthScale = 1;
        // The link map is transposed in the same way, which is why the height goes into
        // nLinkWidth.
        image->nLinkWidth = linkH;
        image->nLinkHeight = linkW;
        image->pLink = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(linkW * linkH)));
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < kH; ++y) {
                uint32_t c = ColorAt(x, y);
                std::memcpy(image->pBits + x * image->nStride + y * 4, &c, 4);
                image->pDepth[x * kH + y] = DepthAt(x, y);
            }
        for (int x = 0; x < linkW; ++x)
            for (int y = 0; y < linkH; ++y)
                image->pLink[x * linkH + y] = LinkAt(x, y);
        slot.pImage = image;
        slot.nKind = kKindSide;
        // The optical centre is (20, 15), with as many rows above as below. The focal distance of
        // 50 is in pixels as well.
        slot.nCenterX = kW / 2;
        slot.nCenterY = kH / 2;
        slot.fDist = 50;
        slot.fGain = 1;
        slot.fGamma = 1;
    }
    ~PreparedSlot()
    {
        // The two records were allocated and are released whole. The output record is a member, so
        // only the buffers it holds are freed.
        ReleaseImageRecord(&slot.pImage);
        ReleaseImageRecord(&slot.pProjected);
        SvrImageFree(&out);
    }
    // A copy would share the image pointers, and both destructors would release them.
    PreparedSlot(const PreparedSlot &) = delete;
    PreparedSlot &operator=(const PreparedSlot &) = delete;
};

// ---- The oracle -----------------------------------------------------------

struct Geometry {
    // Everything is measured in entries of one layer, so that the same functions serve the colour
    // and the link map. Clipped edges are removed from the output, cropped ones stay in it as
    // zeros, and the centre already includes the shift.
    int w, h, clipL, clipR, clipT, clipB, cropL, cropR, cropT, cropB, cx, cy, elev;
    double dist, skew;
};

Geometry ColorGeometry(const ImageSlot &s)
{
    return {kW, kH, s.nClipLeft, s.nClipRight, s.nClipTop, s.nClipBottom, s.nCropLeft,
            s.nCropRight, s.nCropTop, s.nCropBottom, s.nCenterX + s.nShiftX,
            s.nCenterY + s.nShiftY, s.nElevShift, s.fDist, s.fSkew};
}

int Scaled(int v, int m, int n)
{
    // Scales v by m / n and rounds to the nearest whole number, using integers only. For v = 5, m
    // = 20 and n = 40, 2 * 5 * 20 / 40 is 5, and (5 + 1) / 2 gives 3 for the exact 2.5.
    return (2 * v * m / n + 1) / 2;
}

Geometry LinkGeometryOf(const ImageSlot &s, int lw, int lh)
{
    // Distance and skew stay fractional, with 0.5 added before the division. A distance of 50
    // becomes 25.0125 on a half-size map. A skew of 0 becomes 0.0125, so the link map takes the
    // skewed branches of SourceOf even for an unskewed side. On a level side its row shift still
    // rounds to 0.
    Geometry c = ColorGeometry(s);
    return {lw, lh, Scaled(c.clipL, lw, kW), Scaled(c.clipR, lw, kW), Scaled(c.clipT, lh, kH),
            Scaled(c.clipB, lh, kH), Scaled(c.cropL, lw, kW), Scaled(c.cropR, lw, kW),
            Scaled(c.cropT, lh, kH), Scaled(c.cropB, lh, kH), Scaled(c.cx, lw, kW),
            Scaled(c.cy, lh, kH), Scaled(c.elev, lh, kH), (c.dist * lw + 0.5) / kW,
            (c.skew * lw + 0.5) / kW};
}

struct Shape {
    // The size of the output in columns k and rows n, followed by the position of the optical
    // centre in it: column j and row a.
    int k, n, j, a;
};

Shape ShapeOf(const Geometry &g)
{
    // Rows kept above and below the centre. Cropping is absent because it blanks entries without
    // changing the size.
    int a = g.cy - g.clipT, b = g.h - g.cy - g.clipB;
    if (g.elev != 0) {
        double alpha = std::atan2(g.elev, g.dist);
        // The tilt is added to the angle above the horizon and taken from the one below, each held
        // between 0 and 81 degrees. With distance 50, tilt 8 and 15 rows either way, the heights
        // become 24.16 and 6.68. They are rounded separately to 24 and 7, so 30 picture rows give
        // 31.
        double top = std::fmin(1.4137167, std::fmax(0.0, std::atan2(a, g.dist) + alpha));
        double bottom = std::fmin(1.4137167, std::fmax(0.0, std::atan2(b, g.dist) - alpha));
        a = static_cast<int>(g.dist * std::tan(top) + 0.5);
        b = static_cast<int>(g.dist * std::tan(bottom) + 0.5);
    }
    return {g.w - g.clipL - g.clipR, a + b, g.cx - g.clipL, a};
}

bool InRows(const Geometry &g, int row, bool withClip)
{
    // Cropping always blanks a row, but clipping does so only on request. A level skewed side may
    // draw on clipped rows.
    if (row < 0 || row >= g.h || row < g.cropT || row >= g.h - g.cropB)
        return false;
    return !withClip || (row >= g.clipT && row < g.h - g.clipB);
}

// The picture position output entry (k, r) copies, or false for a zero.
bool SourceOf(const Geometry &g, const Shape &s, int k, int r, int *x, int *y)
{
    if (g.elev == 0) {
        *x = g.clipL + k;
        // On a level side the output starts at the left clip, so its columns can't fall into the
        // clipped edges. Only the crop has to be tested.
        if (*x < g.cropL || *x >= g.w - g.cropR)
            return false;
        // The skew is the number of rows the picture shifts over its whole width, and the shift
        // grows with the distance from the optical centre. lround takes halves away from zero, so
        // both sides of the centre shift alike.
        int shift = g.skew != 0 ? static_cast<int>(std::lround((k - s.j) * g.skew / g.w)) : 0;
        *y = g.clipT + r + shift;
        return InRows(g, *y, g.skew == 0);
    }
    double alpha = std::atan2(g.elev, g.dist);
    double yy = r - s.a;
    // How many picture columns one output column spans at this height. On the horizon it is 1 /
    // cos(alpha). It changes from row to row, which turns the picture's rectangle into a
    // trapezium.
    double gain = (1 / std::cos(alpha)) / (1 - yy * std::tan(alpha) / g.dist);
    // The cast applies to the offset alone, so it truncates towards the centre row both above and
    // below. Casting the whole sum would round the rows above the centre differently.
    int row = g.cy + static_cast<int>(g.dist * std::tan(std::atan2(yy, g.dist) + alpha));
    double sx = g.cx + (k - s.j) * gain;
    if (g.skew == 0) {
        // Tested before the cast, because -0.5 would truncate to column 0 and pass as inside.
        if (!(sx >= 0 && sx < g.w))
            return false;
        *x = static_cast<int>(sx);
        *y = row;
        // The scaling can carry an output column into the clipped edges, so a tilted side has to
        // test them as well as the crop.
        return *x >= g.cropL && *x < g.w - g.cropR && *x >= g.clipL && *x < g.w - g.clipR &&
               InRows(g, row, true);
    }
    *x = std::min(g.w - g.cropR - 1, std::max(g.cropL, static_cast<int>(sx + 0.5)));
    *y = row + static_cast<int>(std::lround((k - s.j) * gain * g.skew / g.w));
    // With skew, the column has been clamped to the uncropped range, so the edge column repeats
    // instead of leaving zeros. Only the row can blank an entry here.
    return InRows(g, *y, true);
}

// Expects the prepared colour, depth and link layers to be the oracle's.
void ExpectOracle(const PreparedSlot &p)
{
    Geometry g = ColorGeometry(p.slot);
    Shape s = ShapeOf(g);
    // The output is transposed like the picture, so its height counts the columns.
    ASSERT_EQ(p.out.nHeight, s.k);
    ASSERT_EQ(p.out.nWidth, s.n);
    ASSERT_EQ(p.out.nSize, 4 * s.k * s.n);
    // Every mismatch is counted, but only the first four are reported by position, so one wrong
    // formula doesn't flood the log with up to a thousand entries.
    int mismatches = 0;
    for (int k = 0; k < s.k; ++k)
        for (int r = 0; r < s.n; ++r) {
            int x = 0, y = 0;
            bool kept = SourceOf(g, s, k, r, &x, &y);
            uint32_t color = 0;
            std::memcpy(&color, p.out.pBits + (k * s.n + r) * 4, 4);
            uint32_t wantColor = kept ? ColorAt(x, y) : 0;
            uint8_t wantDepth = kept ? DepthAt(x, y) : 0;
            if (color != wantColor || p.out.pDepth[k * s.n + r] != wantDepth)
                if (++mismatches < 5)
                    ADD_FAILURE() << "entry (" << k << ", " << r << ")";
        }
    EXPECT_EQ(mismatches, 0);
    const SvrImageInfo &image = *p.slot.pImage;
    // The link sizes are passed in swapped order because the record is transposed and the geometry
    // wants columns first.
    Geometry lg = LinkGeometryOf(p.slot, image.nLinkHeight, image.nLinkWidth);
    Shape ls = ShapeOf(lg);
    ASSERT_EQ(p.out.nLinkHeight, ls.k);
    ASSERT_EQ(p.out.nLinkWidth, ls.n);
    mismatches = 0;
    for (int k = 0; k < ls.k; ++k)
        for (int r = 0; r < ls.n; ++r) {
            int x = 0, y = 0;
            bool kept = SourceOf(lg, ls, k, r, &x, &y);
            uint8_t want = kept ? image.pLink[x * image.nLinkWidth + y] : 0;
            if (p.out.pLink[k * ls.n + r] != want && ++mismatches < 5)
                ADD_FAILURE() << "link entry (" << k << ", " << r << ")";
        }
    EXPECT_EQ(mismatches, 0);
}

void PrepareAll(PreparedSlot *p)
{
    // Relies on the layer numbers being consecutive from colour to link. An assertion that fails
    // here leaves only this helper, and the calling test goes on.
    for (int layer = SVR_LAYER_COLOR; layer <= SVR_LAYER_LINK; ++layer)
        ASSERT_EQ(PrepareLayer(p->ctx, p->slot, &p->out, layer), 0) << "layer " << layer;
}

uint32_t OutColor(const SvrImageInfo &out, int k, int r)
{
    uint32_t c = 0;
    std::memcpy(&c, out.pBits + (k * out.nWidth + r) * 4, 4);
    return c;
}

struct GeometryCase {
    // The name becomes part of the test name. The function sets the slot's geometry after the
    // picture is in place, and linkW and linkH give the link map's size in columns and rows.
    std::string name;
    int linkW, linkH;
    std::function<void(ImageSlot &)> set;
};

class PrepareGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(PrepareGeometry, MatchesTheOracle)
{
    const GeometryCase &c = GetParam();
    // The inner block ends the slot's life before the guard's, so its buffers are released by the
    // time leaks are counted.
    LeakGuard leaks;
    {
        PreparedSlot p(c.linkW, c.linkH);
        c.set(p.slot);
        PrepareAll(&p);
        ExpectOracle(p);
        // Prepared again over its own output: the buffers are reused.
        uint8_t *pixels = p.out.pBits;
        PrepareAll(&p);
        EXPECT_EQ(p.out.pBits, pixels);
        // The display pointer refers to the colour buffer itself and owns nothing.
        EXPECT_EQ(p.out.pDisplay, p.out.pBits);
        ExpectOracle(p);
        // Exposed, every colour byte, blank ones included, is the unexposed
        // byte through the exposure table.
        std::vector<uint8_t> plain(p.out.pBits, p.out.pBits + p.out.nSize);
        // The copy above was taken before the exposure changes, because preparing again overwrites
        // the same buffer.
        p.slot.fGain = 0.6f;
        p.slot.fGamma = 0.8f;
        uint8_t table[256];
        ASSERT_TRUE(MakeByteExposureTable(p.slot.fGain, p.slot.fGamma, table));
        PrepareAll(&p);
        // Checked first, since the loop reads the output at every index of the copy.
        ASSERT_EQ(static_cast<size_t>(p.out.nSize), plain.size());
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(p.out.pBits[i], table[plain[i]]) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareGeometry,
    testing::Values(
        GeometryCase{"Plain", kW, kH, [](ImageSlot &) {}},
        GeometryCase{"ClipLeft10", kW, kH, [](ImageSlot &s) { s.nClipLeft = 10; }},
        GeometryCase{"ClipAllSides", kW, kH,
                     [](ImageSlot &s) {
                         // This leaves 40 - 3 - 5 = 32 columns and 30 - 2 - 4 = 24 rows.
                         s.nClipLeft = 3;
                         s.nClipRight = 5;
                         s.nClipTop = 2;
                         s.nClipBottom = 4;
                     }},
        GeometryCase{"CropUnderClip", kW, kH,
                     [](ImageSlot &s) {
                         // The top crop exceeds the clip by 2, so two kept rows are blank. The
                         // other three edges are cropped without any clip, and their whole crop
                         // shows as zeros.
                         s.nCropTop = 5;
                         s.nClipTop = 3;
                         s.nCropLeft = 4;
                         s.nCropRight = 2;
                         s.nCropBottom = 3;
                     }},
        GeometryCase{"ShiftedCentre", kW, kH,
                     [](ImageSlot &s) {
                         // The centre moves to (23, 13). With the top clip that makes 12 rows
                         // above and 17 below, together the same 29 as unshifted. On a level side
                         // without skew the shift must not move a pixel.
                         s.nShiftX = 3;
                         s.nShiftY = -2;
                         s.nClipTop = 1;
                     }},
        GeometryCase{"SkewTenthOfWidth", kW, kH, [](ImageSlot &s) { s.fSkew = kW / 10.0f; }},
        GeometryCase{"SkewIntoClippedRows", kW, kH,
                     [](ImageSlot &s) {
                         // The first column reads 6 rows lower and the last 6 rows higher. The
                         // reads therefore enter the clipped margins, where they are kept, and
                         // also pass the crop and the picture's edge, where they become zero.
                         s.fSkew = -12;
                         s.nClipTop = 3;
                         s.nClipBottom = 3;
                         s.nCropTop = 1;
                     }},
        GeometryCase{"TiltUp", kW, kH, [](ImageSlot &s) { s.nElevShift = 8; }},
        GeometryCase{"TiltDownClipped", kW, kH,
                     [](ImageSlot &s) {
                         // A downward tilt shortens the upper part. Its 13 unclipped rows become
                         // 3, while the 15 below grow to 27.
                         s.nElevShift = -10;
                         s.nClipLeft = 4;
                         s.nClipTop = 2;
                         s.nCropRight = 3;
                     }},
        GeometryCase{"TiltWithSkew", kW, kH,
                     [](ImageSlot &s) {
                         // Tilt and skew together use the clamped columns: positions left of the
                         // crop repeat picture column 2.
                         s.nElevShift = 6;
                         s.fSkew = 5;
                         s.nCropLeft = 2;
                         s.nCropBottom = 2;
                     }},
        GeometryCase{"TiltBeyond81Degrees", kW, kH,
                     [](ImageSlot &s) {
                         // The tilt alone is nearly 83 degrees. The upper part is cut at 81
                         // degrees to 32 rows, and the lower angle would be negative, so it counts
                         // as 0 and adds none.
                         s.fDist = 5;
                         s.nElevShift = 40;
                     }},
        GeometryCase{"HalfSizeLinkMap", kW / 2, kH / 2,
                     [](ImageSlot &s) {
                         // The odd numbers test the rounding on the half-size map: clips of 5 and
                         // 3 become 3 and 2, and the crop of 4 becomes 2.
                         s.nClipLeft = 5;
                         s.nClipTop = 3;
                         s.nCropRight = 4;
                     }},
        GeometryCase{"HalfSizeLinkMapTilted", kW / 2, kH / 2,
                     [](ImageSlot &s) { s.nElevShift = 7; }}),
    [](const testing::TestParamInfo<GeometryCase> &param) { return param.param.name; });

TEST(PrepareSide, PlainSideIsCopiedUnchanged)
{
    PreparedSlot p;
    PrepareAll(&p);
    ASSERT_EQ(p.out.nSize, p.slot.pImage->nSize);
    EXPECT_EQ(std::memcmp(p.out.pBits, p.slot.pImage->pBits, static_cast<size_t>(p.out.nSize)), 0);
    EXPECT_EQ(std::memcmp(p.out.pDepth, p.slot.pImage->pDepth, kW * kH), 0);
    EXPECT_EQ(std::memcmp(p.out.pLink, p.slot.pImage->pLink, kW * kH), 0);
}

TEST(PrepareSide, ClippingMovesTheOpticalCentre)
{
    PreparedSlot p;
    p.slot.nClipLeft = 10;
    PrepareAll(&p);
    EXPECT_EQ(p.out.nHeight, kW - 10);
    int cx = p.slot.nCenterX;
    // Picture column 20 ends up at output column 10, so whoever uses the prepared layer has to
    // subtract the left clip from the centre.
    EXPECT_EQ(OutColor(p.out, cx - 10, 7), ColorAt(cx, 7));
}

TEST(PrepareSide, CropUnderClipBlanksTheFirstKeptRows)
{
    PreparedSlot p;
    p.slot.nCropTop = 5;
    p.slot.nClipTop = 3;
    PrepareAll(&p);
    // The clip removes rows 0 to 2. Rows 3 and 4 stay as output rows 0 and 1 but are cropped to
    // zero, and picture row 5 is the first one visible.
    for (int k = 0; k < kW; ++k) {
        EXPECT_EQ(OutColor(p.out, k, 0), 0u);
        EXPECT_EQ(OutColor(p.out, k, 1), 0u);
        EXPECT_EQ(OutColor(p.out, k, 2), ColorAt(k, 5));
    }
}

TEST(PrepareSide, SkewOfATenthReadsOneRowLowerTenColumnsRight)
{
    PreparedSlot p;
    p.slot.fSkew = kW / 10.0f;
    PrepareAll(&p);
    // The shift is (k - 20) * 4 / 40 rows: 1 at column 30, 0 at the centre and -1 at column 10.
    int j = p.slot.nCenterX;
    EXPECT_EQ(OutColor(p.out, j + 10, 8), ColorAt(j + 10, 9));
    EXPECT_EQ(OutColor(p.out, j, 8), ColorAt(j, 8));
    EXPECT_EQ(OutColor(p.out, j - 10, 8), ColorAt(j - 10, 7));
}

TEST(PrepareSide, HalfSizeLinkMapGivesHalfSizeMap)
{
    PreparedSlot p(kW / 2, kH / 2);
    // On the half-size map the clips become 2 and 3, which leaves 15 of 20 columns. The first kept
    // entry is therefore column 2.
    p.slot.nClipLeft = 4;
    p.slot.nClipRight = 6;
    PrepareAll(&p);
    EXPECT_EQ(p.out.nHeight, kW - 10);
    EXPECT_EQ(p.out.nLinkHeight, (kW - 10) / 2);
    EXPECT_EQ(p.out.nLinkWidth, kH / 2);
    EXPECT_EQ(p.out.pLink[0], LinkAt(2, 0));
}

TEST(PrepareSide, TiltIsLimitedTo81Degrees)
{
    PreparedSlot p;
    p.slot.fDist = 5;
    p.slot.nElevShift = 40;   // the top angle atan2(15, 5) + atan2(40, 5) is far beyond 81
    PrepareAll(&p);
    int above = 0, below = 0;
    // PreparedHorizon has to agree with the layer about where the horizon lies. The rows above it
    // are the limited 32, and the two parts add up to the layer's height in picture rows.
    PreparedHorizon(p.slot, &above, &below);
    EXPECT_EQ(above, static_cast<int>(5 * std::tan(1.4137167) + 0.5));
    EXPECT_EQ(p.out.nWidth, above + below);
}

struct ExposureCase {
    std::string name;
    float gain, gamma;
    // The expected byte for each input byte, worked out separately from the table under test.
    std::function<uint8_t(int)> expect;
};

class PrepareExposure : public testing::TestWithParam<ExposureCase> {};

TEST_P(PrepareExposure, MapsEveryColourByte)
{
    const ExposureCase &c = GetParam();
    uint8_t table[256];
    bool changes = MakeByteExposureTable(c.gain, c.gamma, table);
    // The result says whether the table alters any byte. A gain of 0 counts as 1, and since its
    // case has gamma 1 it must report no change.
    EXPECT_EQ(changes, !(c.gain == 1 && c.gamma == 1) && c.gain > 0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(table[v], c.expect(v)) << "value " << v;
    PreparedSlot p;
    p.slot.fGain = c.gain;
    p.slot.fGamma = c.gamma;
    PrepareAll(&p);
    // The side is level and neither clipped nor cropped, so output byte i comes from picture byte
    // i. The fourth byte of each colour goes through the table too.
    for (int i = 0; i < p.out.nSize; ++i)
        ASSERT_EQ(p.out.pBits[i], c.expect(p.slot.pImage->pBits[i])) << "byte " << i;
    // The depth and link layers keep their values.
    EXPECT_EQ(std::memcmp(p.out.pDepth, p.slot.pImage->pDepth, kW * kH), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareExposure,
    testing::Values(
        ExposureCase{"Unchanged", 1, 1, [](int v) { return static_cast<uint8_t>(v); }},
        ExposureCase{"PlusHundredPercentDoubles", 0.5f, 1,
                     [](int v) { return static_cast<uint8_t>(v < 128 ? 2 * v : 255); }},
        ExposureCase{"MinusHalf", 2, 1, [](int v) { return static_cast<uint8_t>(v / 2); }},
        ExposureCase{"NonPositiveGainIsOne", 0, 1, [](int v) { return static_cast<uint8_t>(v); }},
        ExposureCase{"Gamma", 1, 2,
                     [](int v) {
                         // The small addition keeps a result that lands just below a whole number
                         // through rounding error from being truncated to the number beneath.
                         return static_cast<uint8_t>(std::pow(v / 255.0, 2) * 255 + 1e-9);
                     }}),
    [](const testing::TestParamInfo<ExposureCase> &param) { return param.param.name; });

TEST(PrepareSide, MissingInputsChangeNothing)
{
    PreparedSlot p;
    // Three separate reasons to refuse: no output record, a slot without a picture, and a number
    // that names no layer. None of them may allocate anything in the output.
    EXPECT_EQ(PrepareLayer(p.ctx, p.slot, nullptr, SVR_LAYER_COLOR), kPrepareMissing);
    ImageSlot empty{};
    EXPECT_EQ(PrepareLayer(p.ctx, empty, &p.out, SVR_LAYER_COLOR), kPrepareMissing);
    EXPECT_EQ(PrepareLayer(p.ctx, p.slot, &p.out, 3), kPrepareMissing);
    EXPECT_EQ(p.out.pBits, nullptr);
}

TEST(PrepareSide, ALayerTheImageLostIsReleasedNotKept)
{
    PreparedSlot p;
    PrepareAll(&p);
    ASSERT_NE(p.out.pDepth, nullptr);
    PlatFree(p.slot.pImage->pDepth);
    // The pointer is cleared after the free, so that the destructor doesn't release the map a
    // second time.
    p.slot.pImage->pDepth = nullptr;
    PlatFree(p.slot.pImage->pLink);
    p.slot.pImage->pLink = nullptr;
    // A layer the picture lacks is no error: each call still returns 0. The map from the earlier
    // run must go, or it would pass for the current one.
    PrepareAll(&p);
    EXPECT_EQ(p.out.pDepth, nullptr);
    EXPECT_EQ(p.out.pLink, nullptr);
}

TEST(PrepareSide, ClippingAwayThePictureLeavesNoLayer)
{
    PreparedSlot p;
    PrepareAll(&p);
    // The clips of 20 and 20 use up all 40 columns. The output already holds layers from the run
    // before, and each failing call has to drop its own.
    p.slot.nClipLeft = kW / 2;
    p.slot.nClipRight = kW / 2;
    EXPECT_EQ(PrepareLayer(p.ctx, p.slot, &p.out, SVR_LAYER_COLOR), kPrepareRange);
    EXPECT_EQ(p.out.pBits, nullptr);
    EXPECT_EQ(PrepareLayer(p.ctx, p.slot, &p.out, SVR_LAYER_DEPTH), kPrepareRange);
    EXPECT_EQ(p.out.pDepth, nullptr);
}

TEST(PrepareSide, AllocationFailuresLeaveTheLayerOut)
{
    // Level and tilted sides read the picture in different ways, so both are tried.
    for (int tilt : {0, 6}) {
        SCOPED_TRACE(tilt);
        PreparedSlot p;
        p.slot.nElevShift = tilt;
        ForEachAllocationFailure(
            [&] {
                // The output is emptied first, because existing buffers would be reused and there
                // would be no allocation to fail. The results are ignored in these runs, which
                // check only that a failure is survived.
                SvrImageFree(&p.out);
                for (int layer = SVR_LAYER_COLOR; layer <= SVR_LAYER_LINK; ++layer)
                    PrepareLayer(p.ctx, p.slot, &p.out, layer);
                SvrImageFree(&p.out);
            },
            [&](long) {});
        // Each failure alone: the layer it hit is absent, the others whole.
        long total = CountAllocations([&] {
            SvrImageFree(&p.out);
            PrepareAll(&p);
        });
        for (long n = 1; n <= total; ++n) {
            SvrImageFree(&p.out);
            // Only the nth allocation from here on fails, and the 0 after the loop switches this
            // off. One layer must report the lack of memory while the other two are prepared in
            // full.
            PlatMemFailAt(n);
            int failed = 0;
            for (int layer = SVR_LAYER_COLOR; layer <= SVR_LAYER_LINK; ++layer)
                failed += PrepareLayer(p.ctx, p.slot, &p.out, layer) == kPrepareMemory;
            PlatMemFailAt(0);
            EXPECT_EQ(failed, 1) << "allocation " << n;
            int present = (p.out.pBits != nullptr) + (p.out.pDepth != nullptr) +
                          (p.out.pLink != nullptr);
            EXPECT_EQ(present, 2) << "allocation " << n;
        }
    }
}

// ---- The alignment preparation --------------------------------------------

TEST(PrepareForAlignment, LevelSideIsAnExactCopy)
{
    PreparedSlot p;
    p.slot.nClipLeft = 5;   // ignored: no clipping, cropping, skew or exposure here
    p.slot.nCropTop = 4;
    p.slot.fSkew = 3;
    p.slot.fGain = 0.5f;
    ASSERT_EQ(PrepareForAlignment(&p.ctx, &p.slot, false), 0);
    ASSERT_NE(p.slot.pProjected, nullptr);
    EXPECT_EQ(p.slot.pProjected->nWidth, kH);
    EXPECT_EQ(p.slot.pProjected->nHeight, kW);
    // The alignment uses colours only, so no depth map is made.
    EXPECT_EQ(p.slot.pProjected->pDepth, nullptr);
    EXPECT_EQ(std::memcmp(p.slot.pProjected->pBits, p.slot.pImage->pBits,
                          static_cast<size_t>(p.slot.pImage->nSize)),
              0);
}

TEST(PrepareForAlignment, TiltedSideFollowsTheLevelling)
{
    for (int tilt : {-7, 9}) {
        SCOPED_TRACE(tilt);
        PreparedSlot p;
        p.slot.nElevShift = tilt;
        ASSERT_EQ(PrepareForAlignment(&p.ctx, &p.slot, false), 0);
        const SvrImageInfo &out = *p.slot.pProjected;
        double f = p.slot.fDist, cx = kW / 2, cy = kH / 2;
        double alpha = std::atan2(tilt, f), t = std::tan(alpha);
        double a = f * std::tan(std::atan2(cy, f) + alpha);
        double b = f * std::tan(std::atan2(kH - cy, f) - alpha);
        // The scale g below is the number of picture columns per output column. Here m is its
        // smallest value, found at the bottom edge for a downward tilt and at the top edge for an
        // upward one. Dividing the width by it makes room for the widest row. A tilt of 9 gives m
        // = 0.931, so 40 x 30 becomes 43 columns by 31 rows.
        double m = tilt <= 0 ? (f / std::cos(alpha)) / (f - b * t) : (f / std::cos(alpha)) / (f + a * t);
        ASSERT_EQ(out.nWidth, static_cast<int>(a + b + 0.5));
        ASSERT_EQ(out.nHeight, static_cast<int>(kW / m + 0.5));
        for (int k = 0; k < out.nHeight; ++k)
            for (int i = 0; i < out.nWidth; ++i) {
                double y = i - a;
                // Positions are rounded to the nearest picture entry, whereas PrepareLayer
                // truncates the row offset. The two preparations can therefore pick different
                // pixels for the same tilt.
                double row = std::round(cy + f * std::tan(std::atan2(y, f) + alpha));
                double g = (f / std::cos(alpha)) / (f - y * t);
                // The optical centre lies at output column cx / m in every row, so this is cx + (k
                // - cx / m) * g: the columns spread from the centre by the row's own scale.
                double col = std::round(cx - (cx / m) * g + k * g);
                bool inside = row >= 0 && row < kH && col >= 0 && col < kW;
                uint32_t want = inside ? ColorAt(static_cast<int>(col), static_cast<int>(row)) : 0;
                ASSERT_EQ(OutColor(out, k, i), want) << k << ", " << i;
            }
    }
}

TEST(PrepareForAlignment, MissingImageIs17)
{
    EditorContext ctx{};
    ImageSlot slot{};
    EXPECT_EQ(PrepareForAlignment(&ctx, &slot, false), kPrepareMissing);
    // A null slot gives the same status as a slot without a picture.
    EXPECT_EQ(PrepareForAlignment(&ctx, nullptr, false), kPrepareMissing);
}

TEST(PrepareForAlignment, WaitsForTheWorkersMutex)
{
    PreparedSlot p;
    PlatMutex mutex = nullptr;
    ASSERT_EQ(PlatCreateMutex(&mutex), PLAT_OK);
    p.ctx.hMutex = mutex;
    // The caller holds it: no wait, and the mutex stays the caller's.
    ASSERT_EQ(PlatLockMutex(mutex), PLAT_OK);
    // The last argument says that the caller already holds the mutex. The unlock that follows
    // succeeds only if the call didn't give it back.
    EXPECT_EQ(PrepareForAlignment(&p.ctx, &p.slot, true), 0);
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    // Otherwise it is taken and given back.
    EXPECT_EQ(PrepareForAlignment(&p.ctx, &p.slot, false), 0);
    // Locking again shows that the call released the mutex it had taken for itself.
    EXPECT_EQ(PlatLockMutex(mutex), PLAT_OK);
    EXPECT_EQ(PlatUnlockMutex(mutex), PLAT_OK);
    EXPECT_EQ(PlatDestroyMutex(mutex), PLAT_OK);
}

TEST(PrepareForAlignment, AllocationFailureLeavesAClearedRecord)
{
    PreparedSlot p;
    p.slot.nElevShift = 5;
    int32_t status = 0;
    bool cleared = false;
    // Each run starts without a record, so that both of its allocations
    // (the record and the pixels) can fail.
    ForEachAllocationFailure(
        [&] {
            ReleaseImageRecord(&p.slot.pProjected);
            status = PrepareForAlignment(&p.ctx, &p.slot, false);
            // Worked out inside the run, as the record is released straight afterwards. If the
            // record itself could not be allocated the pointer is null. If only the pixels failed,
            // the record remains without a buffer and with width 0.
            cleared = p.slot.pProjected == nullptr ||
                      (p.slot.pProjected->pBits == nullptr && p.slot.pProjected->nWidth == 0);
            ReleaseImageRecord(&p.slot.pProjected);
        },
        [&](long) {
            EXPECT_EQ(status, kPrepareMemory);
            EXPECT_TRUE(cleared);
        });
}

} // namespace
