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

#endif
