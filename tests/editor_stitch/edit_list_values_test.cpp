// Values an edit list may carry for a side, however far beyond any picture:
// read into a ring of sides, they are built, blended and balanced without
// the arithmetic leaving its range (the sanitizer build checks), and the
// numbers no picture can have are not taken at all.
#include <cfloat>
#include <climits>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "editor/project/edit_list.h"
#include "editor/stitch/engine_steps.h"
#include "tests/editor_stitch/build_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/image_fixtures.h"

namespace {

constexpr int32_t kFar = 1 << 24;   // as far as an edit list's numbers go

struct ValuesCase {
    const char *name;
    std::function<void(ImageSlot &)> set;
};

const ValuesCase kCases[] = {
    {"ShiftsFar", [](ImageSlot &s) { s.nShiftX = kFar; s.nShiftY = -kFar; }},
    {"CentreFar", [](ImageSlot &s) { s.nCenterX = s.nCenterY = kFar; }},
    {"CropsFarOut", [](ImageSlot &s) { s.nCropLeft = s.nCropRight = s.nCropTop = s.nCropBottom = -kFar; }},
    {"CropsFarIn", [](ImageSlot &s) { s.nCropRight = s.nCropBottom = kFar; }},
    {"TiltFar", [](ImageSlot &s) { s.nElevShift = -kFar; }},
    {"SkewFarTilted", [](ImageSlot &s) { s.fSkew = -static_cast<float>(kFar); s.nElevShift = 2; }},
    {"CentreAndSkewFar", [](ImageSlot &s) { s.nCenterX = kFar; s.fSkew = static_cast<float>(kFar); }},
    {"CentreAndCropsFarTilted",
     [](ImageSlot &s) { s.nCenterY = kFar; s.nCropTop = kFar; s.nCropBottom = -kFar; s.nElevShift = 5; }},
    {"BeyondAnyPicture",
     [](ImageSlot &s) {
         s.nClipLeft = INT32_MIN;
         s.nCenterY = INT32_MAX;
         s.fSkew = FLT_MAX;
         s.fDist = FLT_MAX;
     }},
};

class EditListValues : public testing::TestWithParam<ValuesCase> {};

TEST_P(EditListValues, BuildBlendAndBalance)
{
    ScratchFolder folder;
    BoxCapture boxes;
    BuildContextPtr ctx = NewBuildContext();
    AddRingSides(ctx.get(), 3, 40);
    for (int i = 0; i < 3; ++i) {   // each record finds its own slot by name
        PlatFree(ctx->aSlot[i].pColorFile);
        ctx->aSlot[i].pColorFile = PlatStrdup(("side" + std::to_string(i) + ".tif").c_str());
    }
    ASSERT_EQ(Build(ctx.get()), 0);
    const ImageSlot sound = ctx->aSlot[1];
    GetParam().set(ctx->aSlot[1]);
    const ImageSlot written = ctx->aSlot[1];
    const std::string path = folder.Path("values.edt");
    ASSERT_EQ(WriteEditList(*ctx, path.c_str()), SVR_OK);
    ctx->aSlot[1] = sound;
    ASSERT_EQ(ReadEditList(ctx.get(), path.c_str()), SVR_OK);
    const ImageSlot &read = ctx->aSlot[1];
    // A number no picture can have is not taken; the field keeps its value.
    for (auto field : {&ImageSlot::nClipLeft, &ImageSlot::nCenterX, &ImageSlot::nCenterY}) {
        const bool beyond = written.*field == INT32_MIN || written.*field == INT32_MAX;
        EXPECT_EQ(read.*field, beyond ? sound.*field : written.*field);
    }
    for (auto field : {&ImageSlot::fDist, &ImageSlot::fSkew}) {
        if (written.*field == FLT_MAX) {
            EXPECT_EQ(read.*field, sound.*field);
        }
    }

    EXPECT_EQ(Build(ctx.get()), 0);
    EXPECT_EQ(BlendProject(ctx.get(), nullptr), 0);
    EXPECT_EQ(BalanceProject(ctx.get(), ctx->nSlots, nullptr), 0);
    ctx->aSlot[1].bLoaded = 1;   // as a fresh import, fitted by clipping
    EXPECT_EQ(Build(ctx.get()), 0);
    EXPECT_EQ(BlendProject(ctx.get(), nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Far, EditListValues, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ValuesCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
