// What the AutoStitch tests share: rings of finely textured photographs
// (autostitch_ring.h) put into a context's slots with their seams at the
// true half-way angles, and the slot fields that alignment may change.
#ifndef TESTS_EDITOR_STITCH_AUTOSTITCH_FIXTURE_H
#define TESTS_EDITOR_STITCH_AUTOSTITCH_FIXTURE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "editor/stitch/autostitch_hooks.h"
#include "editor/stitch/autostitch_seam.h"
#include "tests/editor_stitch/autostitch_ring.h"
#include "tests/editor_stitch/build_fixture.h"

// A context whose sides are the ring's photographs (as an import puts them),
// each seam at the true half-way angle; the camera corrections of the ring
// are not set (the search is to find them).
inline BuildContextPtr DetailRingContext(const PhotoRing &ring)
{
    BuildContextPtr ctx = NewBuildContext();
    for (size_t i = 0; i < ring.photos.size(); ++i) {
        int index = AddPicture(ctx.get(), PhotographDetail(ring, i), kKindSide,
                               static_cast<float>(ring.fieldOfView / 2));
        SetSeamAngles(&ctx->aSlot[index], HalfSpacing(ring), HalfSpacing(ring));
    }
    ctx->bWrapEnds = 1;
    return ctx;
}

// The fields of a slot that an alignment may write.
struct AlignedFields {
    float fLeftAngle, fRightAngle, fGain, fSkew, fMatchScore;
    int32_t nClipLeft, nClipRight, nElevShift;

    bool operator==(const AlignedFields &o) const
    {
        return std::memcmp(this, &o, sizeof(*this)) == 0;
    }
};

inline AlignedFields FieldsOf(const ImageSlot &s)
{
    return AlignedFields{s.fLeftAngle, s.fRightAngle, s.fGain,      s.fSkew,
                         s.fMatchScore, s.nClipLeft,  s.nClipRight, s.nElevShift};
}

inline std::vector<AlignedFields> AllFields(const EditorContext &ctx)
{
    std::vector<AlignedFields> fields;
    for (int i = 0; i < ctx.nSlots; ++i)
        fields.push_back(FieldsOf(ctx.aSlot[i]));
    return fields;
}

inline void PrintTo(const AlignedFields &f, std::ostream *os)
{
    *os << "{L " << f.fLeftAngle << " R " << f.fRightAngle << " gain " << f.fGain << " skew "
        << f.fSkew << " score " << f.fMatchScore << " clip " << f.nClipLeft << "/"
        << f.nClipRight << " elev " << f.nElevShift << "}";
}

// The engine's hooks without a rebuild: the preparation only.
inline AutoStitchHooks SearchHooks(int32_t threads = 1, const ProgressSink *sink = nullptr)
{
    AutoStitchHooks hooks = EngineAutoStitchHooks(sink, threads);
    hooks.pfnApplyChanges = nullptr;
    return hooks;
}

// The seam angle of a slot pair as aligned: R's left plus L's right angle.
inline double SeamTotal(const EditorContext &ctx, int left, int right)
{
    return static_cast<double>(ctx.aSlot[right].fLeftAngle) + ctx.aSlot[left].fRightAngle;
}

// How far the panorama of a DetailRingContext lies from the detailed
// texture, over the whole ring and over the columns nearest each
// photograph's axis.
struct DetailError {
    SceneError whole;
    std::vector<SceneError> sides;
};

// Compares every column more than seamMargin degrees from a true seam (half
// way between two photographs' axes) and every row within maxElevation
// degrees of the horizon. The sides follow one another from column 0, where
// the first side's left clipped edge lies, as the build and the blend lay
// them out.
inline DetailError CompareWithDetail(const EditorContext &ctx, const PhotoRing &ring,
                                     double seamMargin, double maxElevation)
{
    const SvrPanoramaInfo &pano = *Panorama(ctx);
    const SvrImageInfo &color = *pano.pColor;
    const ImageSlot &first = ctx.aSlot[0];
    const int columns = color.nHeight, rows = color.nWidth;
    const int photos = static_cast<int>(ring.photos.size());
    const double perRadian = columns / (2 * kAsPi);
    const double horizon = perRadian * std::tan(pano.fUpperFov * kAsPi / 180);
    const double vLimit = std::tan(maxElevation * kAsPi / 180);
    const double spacing = 2 * HalfSpacing(ring);
    const double left = std::atan2(first.nCenterX + first.nShiftX - first.nClipLeft,
                                   static_cast<double>(first.fDist)) * 180 / kAsPi;
    DetailError error;
    error.sides.resize(ring.photos.size());
    std::vector<long> totals(ring.photos.size() + 1, 0);
    for (int c = 0; c < columns; ++c) {
        double azimuth = c * 360.0 / columns - left;
        double turns = (azimuth + 360 + spacing / 2) / spacing;
        double fromSeam = std::fmod(azimuth + 360 + spacing / 2, spacing);
        if (fromSeam < seamMargin || fromSeam > spacing - seamMargin)
            continue;
        int side = static_cast<int>(turns) % photos;
        SceneError *errors[2] = {&error.whole, &error.sides[static_cast<size_t>(side)]};
        long *sums[2] = {&totals.back(), &totals[static_cast<size_t>(side)]};
        for (int r = 0; r < rows; ++r) {
            double v = (r - horizon) / perRadian;
            if (std::fabs(v) > vLimit)
                continue;
            uint8_t want[3];
            DetailTexture(azimuth, v, want);
            const uint8_t *got = color.pBits + static_cast<size_t>(c) * color.nStride + r * 4;
            for (int k = 0; k < 2; ++k) {
                for (int ch = 0; ch < 3; ++ch) {
                    int d = std::abs(int(got[2 - ch]) - int(want[ch]));
                    errors[k]->nWorst = std::max(errors[k]->nWorst, d);
                    *sums[k] += d;
                }
                ++errors[k]->nCompared;
            }
        }
    }
    for (size_t i = 0; i <= ring.photos.size(); ++i) {
        SceneError &e = i < ring.photos.size() ? error.sides[i] : error.whole;
        if (e.nCompared > 0)
            e.fMean = static_cast<double>(totals[i]) / (3.0 * e.nCompared);
    }
    return error;
}

#endif
