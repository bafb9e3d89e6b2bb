/*
 * Computes which source sample each output pixel of a cylinder view should take. ExpectCylinder
 * first lets Correct adjust its copy of the view and fill a Geometry, then handles the output
 * columns one by one: a column function turns the index into a ray angle and steps down the rows,
 * choosing raster or cap for each. The Geometry is complete before the first column and is not
 * changed afterwards, so columns do not depend on each other. ExpectStereoTable stands apart; its
 * table can be passed back in to shift raster columns.
 */
#include "tests/kernel_render/cylinder_oracle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Extent {
    double up;
    double lo;
};

// x is source columns per radian, u the tangent of half the field of view, s the tangent step per
// output column, w the source entries per output row, and d the entries from output row 0 down to
// the horizon.
struct Geometry {
    double x, az, u, s, w, d;
    Extent draw;
    int32_t wp, hp;
};

// Splits h entries into the parts above and below the horizon. When both angles are given and ask
// for too much, they are scaled: up 80 and lo 120 in h = 100 become 40 and 60. A NaN angle fails
// both tests and gives equal halves.
Extent ExtentOf(const SvrPanoramaInfo &pano, double x, double h)
{
    double up;
    double lo;
    if (pano.fUpperFov > 0) {
        up = x * std::tan(pano.fUpperFov * kPi / 180);
        if (up > h)
            up = h;
        if (pano.fLowerFov > 0) {
            lo = x * std::tan(pano.fLowerFov * kPi / 180);
            if (up + lo > h) {
                up = up * h / (up + lo);
                lo = h - up;
            }
        } else {
            lo = h - up;
        }
    } else if (pano.fLowerFov > 0) {
        lo = x * std::tan(pano.fLowerFov * kPi / 180);
        if (lo > h)
            lo = h;
        up = h - lo;
    } else {
        up = lo = h / 2;
    }
    // Both sides get at least 2 entries, taken from the other side so that the sum stays h. For h
    // below 4 the second correction wins, and up ends below 2.
    if (up < 2) {
        up = 2;
        lo = h - 2;
    }
    if (lo < 2) {
        lo = 2;
        up = h - 2;
    }
    return {up, lo};
}

bool Present(const SvrImageInfo *image)
{
    return image != nullptr && image->pBits != nullptr;
}

Geometry Correct(const SvrPanoramaInfo &pano, SvrViewInfo *view, int32_t width, int32_t height)
{
    Geometry g{};
    // The raster is stored sideways: one image row holds one column of the panorama, so nHeight
    // counts columns and nWidth the entries in each.
    g.wp = pano.pColor->nHeight;
    g.hp = pano.pColor->nWidth;
    g.x = g.wp * 0.15915494;
    if (pano.fMaxAngle > 0) {
        double m = pano.fMaxAngle;
        g.x = (360 / m) * g.wp * 0.15915494;
        if (view->fFov > m) {
            view->fFov = static_cast<float>(m);
            view->fAzimuth = static_cast<float>(m / 2);
        } else {
            double h2 = view->fFov / 2.0;
            // Past the far end, the nearer end round the circle wins. The turning point is (m +
            // 360) / 2, which is 270 for a panorama of 180 degrees.
            if (view->fAzimuth > m - h2)
                view->fAzimuth = static_cast<float>(2.0 * view->fAzimuth > m + 360 ? h2 : m - h2);
            else if (view->fAzimuth < h2)
                view->fAzimuth = static_cast<float>(h2);
        }
    }
    g.az = view->fAzimuth * kPi / 180;
    g.u = std::tan(view->fFov * kPi / 360);
    g.s = 2 * g.u / width;
    g.w = g.s * g.x;
    Extent clamp = ExtentOf(pano, g.x, std::min<double>(pano.nMinSideRows, g.hp));
    // A cap gives the view something to show beyond the raster's edge, so on that side the limit
    // becomes 2x, an angle of about 63 degrees.
    if (Present(pano.pTop))
        clamp.up = 2 * g.x;
    if (Present(pano.pBottom))
        clamp.lo = 2 * g.x;
    double vt = g.x * std::tan(view->fElevation * kPi / 180);
    double half = height * g.w / 2;
    double before = vt;
    if (vt + clamp.up < half) {
        vt = half - clamp.up;
        // Holding the view to one edge has pushed it past the other, so it is centred between
        // them: with up = lo = 20 and half = 40, vt becomes 0.
        if (clamp.lo - vt < half)
            vt = (clamp.lo - clamp.up) / 2;
    } else if (clamp.lo - vt < half) {
        vt = clamp.lo - half;
        if (clamp.up + vt < half)
            vt = (clamp.lo - clamp.up) / 2;
    }
    if (vt != before)
        view->fElevation = static_cast<float>(std::atan2(vt, g.x) * 180 / kPi);
    g.d = half - vt;
    // The view is taller than the extent, so u shrinks in proportion. An extent of 40 under a view
    // of 80 halves u; s, w and d depend on it and are worked out again.
    if (clamp.up + clamp.lo < 2 * half) {
        g.u = g.u * (clamp.up + clamp.lo) / (2 * half);
        view->fFov = static_cast<float>(2 * std::atan(g.u) * 180 / kPi);
        g.s = 2 * g.u / width;
        g.w = g.s * g.x;
        g.d = height * g.w / 2 - vt;
    }
    // Drawing uses the full column height, while the view was limited by nMinSideRows where that
    // is smaller.
    g.draw = ExtentOf(pano, g.x, g.hp);
    return g;
}

// The source column a ray at azimuth phi (radians) falls in: the floor of
// x phi, wrapped once round the cylinder, so that the column left of azimuth
// 0 is the last one. A partial panorama's ends do not meet: a ray that
// rounding puts before its first column takes that column.
int32_t ColumnAt(const SvrPanoramaInfo &pano, const Geometry &g, double phi)
{
    double position = g.x * phi;
    if (pano.fMaxAngle > 0 && position < 0)
        position = 0;
    // Floor, not a cast: -0.3 must become -1 and wrap to the last column, where truncation would
    // give 0. The single correction below covers positions from -wp to just under 2 wp.
    auto column = static_cast<int64_t>(std::floor(position));
    if (column < 0)
        column += g.wp;
    else if (column >= g.wp)
        column -= g.wp;
    return static_cast<int32_t>(column);
}

// value truncated and limited to 0 ... count - 1. A row on the horizon
// itself (K = 0) puts the cap lookup at infinity, which lands on the edge
// its sign points to; NaN counts as the low edge.
int32_t Clamp(double value, int32_t count)
{
    if (!(value > 0))
        return 0;
    // Compared as a double before the cast, so infinity is never converted to an integer.
    if (value >= count - 1)
        return count - 1;
    return static_cast<int32_t>(value);
}

// The cap pixel at 16.16 vertical coordinate k for a ray at azimuth phi.
Sample CapSample(const SvrPanoramaInfo &pano, const Geometry &g, bool top, double phi, double c,
                 double k)
{
    const SvrImageInfo *cap = top ? pano.pTop : pano.pBottom;
    if (!Present(cap))
        return Sample{};
    double angle = top ? pano.fTopAngle : pano.fBottomAngle;
    double reference = pano.fFirstSideAngle * kPi / 360 - kPi / 2 + angle * kPi / 180;
    double psi = phi - reference;
    double capW = cap->nWidth;
    double capH = cap->nHeight;
    // At the raster's edge m is -1 for the top and 1 for the bottom, the rim of the cap. It
    // shrinks towards 0, the cap's centre, as k moves away from the horizon.
    double m = ((top ? g.draw.up : g.draw.lo) * 65536 / c) / k;
    double row = top ? std::cos(psi) * m * capW / 2 + capH / 2
                     : capH / 2 - std::cos(psi) * m * capW / 2;
    double entry = (1 - m * std::sin(psi)) * capW / 2;
    return Sample{top ? SampleKind::kTop : SampleKind::kBottom, Clamp(row, cap->nHeight),
                  Clamp(entry, cap->nWidth)};
}

Sample RasterSample(const Geometry &g, int32_t column, int64_t entry,
                    const std::vector<uint8_t> *stereo)
{
    if (stereo != nullptr)
        column = (column + (*stereo)[static_cast<size_t>(column) * g.hp + entry]) % g.wp;
    return Sample{SampleKind::kRaster, column, static_cast<int32_t>(entry)};
}

// Output column i of the pairwise walk: its pair k and which side wrote it
// last (the right column of the last pair, for an odd width's middle).
void ColumnOf(int32_t i, int32_t width, int32_t *k, bool *right)
{
    // Width 5 gives last = 2: columns 0 and 1 are left with k 0 and 1, while 2, 3 and 4 are right
    // with k 2, 1 and 0.
    int32_t last = (width - 1) >> 1;
    *right = width - 1 - i <= last;
    *k = *right ? width - 1 - i : i;
}

void ExpectPlainColumn(const SvrPanoramaInfo &pano, const Geometry &g, int32_t i, int32_t width,
                       int32_t height, const std::vector<uint8_t> *stereo,
                       CylinderExpectation *out)
{
    int32_t k;
    bool right;
    ColumnOf(i, width, &k, &right);
    // The angle is measured from the left edge for both sides and mirrored for the right one.
    // Columns 0 and width - 1 therefore look exactly along the view's two edges.
    double theta = std::atan(-g.u + k * g.s);
    double c = std::cos(theta);
    double phi = right ? g.az - theta : g.az + theta;
    int32_t column = ColumnAt(pano, g, phi);
    auto step = static_cast<int64_t>(g.w * c * 65536);
    auto pos = static_cast<int64_t>((g.draw.up - g.d * c) * 65536);
    // A ratio of 2.4 truncates to 2, so rows 0 to 2 belong to the top cap. A ratio between -1 and
    // 0 truncates to 0 and still gives row 0 to it.
    auto quotient = static_cast<int64_t>((g.d - g.draw.up / c) / g.w);
    int64_t nTop = quotient < 0 ? 0 : quotient + 1;
    auto nEnd = static_cast<int64_t>((g.d + g.draw.lo / c) / g.w);
    // The raster walk starts after the cap rows. nTop can lie far beyond the output, so the skip
    // is limited to the rows there are.
    pos += step * std::min<int64_t>(nTop, height);
    if (pos < 0)
        pos += step;
    // K = trunc(-d 65536) + r trunc(w 65536), exact while it fits 53 bits
    // and beyond them still on its own side of the horizon.
    double k0 = std::trunc(-g.d * 65536);
    double kStep = std::trunc(g.w * 65536);
    for (int32_t r = 0; r < height; ++r) {
        Sample sample;
        double coordinate = k0 + r * kStep;
        if (r < nTop) {
            sample = CapSample(pano, g, true, phi, c, coordinate);
        } else if (nEnd >= 0 && r < nEnd) {
            // The shift rounds down, so a position just above the column gives -1 and is caught as
            // top cap instead of reading entry 0.
            int64_t entry = pos >> 16;
            pos += step;
            // Positions rounding outside the column count as beyond its edges.
            if (entry < 0)
                sample = CapSample(pano, g, true, phi, c, coordinate);
            else if (entry >= g.hp)
                sample = CapSample(pano, g, false, phi, c, coordinate);
            else
                sample = RasterSample(g, column, entry, stereo);
        } else {
            sample = CapSample(pano, g, false, phi, c, coordinate);
        }
        out->samples[r * width + i] = sample;
    }
}

void ExpectAntialiasedColumn(const SvrPanoramaInfo &pano, const Geometry &g, int32_t i,
                             int32_t width, int32_t height, const std::vector<uint8_t> *stereo,
                             CylinderExpectation *out)
{
    struct Sub {
        int32_t column;
        double c, phi;
        int64_t pos, step;
        double coordinate;
    };
    auto start = [&](double t, double lowered) {
        double theta = std::atan(t);
        Sub sub;
        sub.c = std::cos(theta);
        sub.phi = g.az + theta;
        sub.column = ColumnAt(pano, g, sub.phi);
        sub.step = static_cast<int64_t>((g.w / 2) * sub.c * 65536);
        sub.pos = static_cast<int64_t>((g.draw.up + (lowered - g.d) * sub.c) * 65536);
        sub.coordinate = std::trunc((lowered - g.d) * 65536);
        return sub;
    };
    double halfStep = std::trunc((g.w / 2) * 65536);
    auto take = [&](Sub *sub) {
        int64_t entry = sub->pos >> 16;
        double coordinate = sub->coordinate;
        sub->pos += sub->step;
        sub->coordinate += halfStep;
        if (entry < 0)
            return CapSample(pano, g, true, sub->phi, sub->c, coordinate);
        if (entry >= g.hp)
            return CapSample(pano, g, false, sub->phi, sub->c, coordinate);
        return RasterSample(g, sub->column, entry, stereo);
    };
    double t = -g.u + i * g.s;
    Sub a = start(t, 0);
    // The second walk starts half an output column to the right and half a row lower. In units of
    // columns and rows the four samples lie at (0, 0), (0.5, 0.5), (0, 0.5) and (0.5, 1).
    Sub b = start(t + g.u / width, g.w / 2);
    for (int32_t r = 0; r < height; ++r) {
        Sample a0 = take(&a);
        Sample b0 = take(&b);
        Sample a1 = take(&a);
        Sample b1 = take(&b);
        out->quads[r * width + i] = {a0, b0, a1, b1};
    }
}

} // namespace

CylinderExpectation ExpectCylinder(const SvrPanoramaInfo &pano, SvrViewInfo view, int32_t width,
                                   int32_t height, bool antialias,
                                   const std::vector<uint8_t> *stereo)
{
    Geometry g = Correct(pano, &view, width, height);
    CylinderExpectation out;
    out.fFov = view.fFov;
    out.fAzimuth = view.fAzimuth;
    out.fElevation = view.fElevation;
    out.nWidth = width;
    out.nHeight = height;
    // Sized for anti-aliased runs too, where the samples stay black, because ComparePixels calls
    // At when it reports a mismatch.
    out.samples.resize(static_cast<size_t>(width) * height);
    if (antialias)
        out.quads.resize(static_cast<size_t>(width) * height);
    for (int32_t i = 0; i < width; ++i) {
        if (antialias)
            ExpectAntialiasedColumn(pano, g, i, width, height, stereo, &out);
        else
            ExpectPlainColumn(pano, g, i, width, height, stereo, &out);
    }
    return out;
}

std::vector<uint8_t> ExpectStereoTable(const SvrImageInfo &color, int32_t scale)
{
    const int32_t wp = color.nHeight;
    const int32_t hp = color.nWidth;
    std::vector<uint8_t> table(static_cast<size_t>(wp) * hp, 0);
    for (int32_t c = 0; c < wp; ++c) {
        for (int32_t e = 0; e < hp; ++e) {
            // With depth and scale at most 255, n is at most 254, so the j + 1 stored below still
            // fits in a byte.
            int32_t n = (color.pDepth[c * hp + e] * scale) >> 8;
            if (n <= 0)
                continue;
            // Read once, before the walk changes the table. If an earlier column has already
            // marked this cell, the cells on the way are left alone and just the last one is
            // written.
            uint8_t v = table[static_cast<size_t>(c) * hp + e];
            int32_t position = c;
            for (int32_t j = 0; j <= n; ++j) {
                // The remainder is taken twice because c - j can be several turns below zero: with
                // 40 columns, -199 gives -39 and then 1.
                position = ((c - j) % wp + wp) % wp;
                if (v == 0)
                    table[static_cast<size_t>(position) * hp + e] = static_cast<uint8_t>(j + 1);
            }
            // The far end gets n itself, so that adding it leads back to c. For c = 10 and n = 2
            // on an empty table, columns 10, 9 and 8 get 1, 2 and 3, and then 8 is set to 2.
            table[static_cast<size_t>(position) * hp + e] = static_cast<uint8_t>(n);
        }
    }
    return table;
}
