// Deleting and exchanging slots: what moves, which indices follow, and what
// is released.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/slot_order.h"
#include "tests/editor_project/project_fixture.h"

namespace {

// Checks DeleteSlot, SwapSlots and IsOnlySide on contexts whose images carry numbered file names,
// so a name still tells which image a slot held before a move. Names collects them for slots 0 to
// nSlots - 1 and ignores anything beyond the count. Every test builds its own context, so no state
// passes between tests.
std::vector<std::string> Names(const EditorContext &ctx)
{
    std::vector<std::string> names;
    for (int i = 0; i < ctx.nSlots; ++i)
        names.push_back(ColorFile(ctx.aSlot[i]));
    return names;
}

TEST(DeleteSlot, MiddleSideMovesTheRestDownAndTheIndicesAboveItFollow)
{
    // Declared before the context, so it is destroyed after it: locals go in reverse order.
    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    PlaceImages(ctx.get(), {kKindSide, kKindSide, kKindSide, kKindSide});
    // Finding this same pointer in slot 2 later shows that the record itself moved, not a copy of
    // its pixels.
    SvrImageInfo *lastImage = ctx->aSlot[3].pImage;
    ctx->nCurSlot = 3;
    ctx->nFirstSide = 2;
    ctx->nSeam = 3;
    ctx->nSelection = 1; // at the deleted slot: stays
    // Marks the parameters of slot 2, which must arrive in slot 1 together with its image.
    ctx->aSlot[2].fGain = 0.5f;

    ASSERT_EQ(DeleteSlot(ctx.get(), 1), 0);
    EXPECT_EQ(Names(*ctx), (std::vector<std::string>{"image0.tif", "image2.tif", "image3.tif"}));
    EXPECT_EQ(ctx->nSlots, 3);
    EXPECT_EQ(ctx->nCurSlot, 2);
    EXPECT_EQ(ctx->nFirstSide, 1);
    EXPECT_EQ(ctx->nSeam, 2);
    EXPECT_EQ(ctx->nSelection, 1);
    EXPECT_EQ(ctx->aSlot[1].fGain, 0.5f);
    EXPECT_EQ(ctx->aSlot[2].pImage, lastImage);
    // The freed last slot holds nothing: no pointer is owned twice.
    EXPECT_EQ(ctx->aSlot[3].pImage, nullptr);
    EXPECT_EQ(ctx->aSlot[3].pColorFile, nullptr);
    EXPECT_EQ(ctx->aSlot[3].nKind, 0);
    EXPECT_TRUE(ctx->bHasSides);
}

TEST(DeleteSlot, CurrentSlotStaysBelowTheCountAndPresenceFollows)
{
    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    PlaceImages(ctx.get(), {kKindSprite, kKindTop, kKindSide, kKindSide});
    // PlaceImages sets only the slots and the count, so the presence flags have to be derived
    // before bHasTop is read.
    RecomputePresence(ctx.get());
    ASSERT_TRUE(ctx->bHasTop);
    ctx->nCurSlot = 3;
    ASSERT_EQ(DeleteSlot(ctx.get(), 3), 0);
    EXPECT_EQ(ctx->nCurSlot, 2);

    // The only top goes: no top is claimed any more, and the first side is
    // found where it now lies.
    ASSERT_EQ(DeleteSlot(ctx.get(), 1), 0);
    EXPECT_EQ(Kinds(*ctx), (std::vector<int>{kKindSprite, kKindSide}));
    EXPECT_FALSE(ctx->bHasTop);
    EXPECT_EQ(ctx->nFirstSide, 1);
    EXPECT_EQ(ctx->nCurSlot, 1);

    // The second call removes the side, which the first moved from slot 1 to slot 0. With no
    // images left, the current slot rests at 0.
    ASSERT_EQ(DeleteSlot(ctx.get(), 0), 0);
    ASSERT_EQ(DeleteSlot(ctx.get(), 0), 0);
    EXPECT_EQ(ctx->nSlots, 0);
    EXPECT_EQ(ctx->nCurSlot, 0);
    EXPECT_FALSE(ctx->bHasSides);
}

TEST(DeleteSlot, IndicesOutsideTheImagesChangeNothing)
{
    ContextPtr ctx = NewContext();
    PlaceImages(ctx.get(), {kKindSide, kKindSide});
    // With two images, 2 is the first index past the end.
    for (int index : {-1, 2, kMaxSlots, 1000}) {
        EXPECT_EQ(DeleteSlot(ctx.get(), index), kSlotOrderRange) << index;
        EXPECT_EQ(ctx->nSlots, 2);
    }
    EXPECT_EQ(SwapSlots(ctx.get(), 0, 2), kSlotOrderRange);
    EXPECT_EQ(SwapSlots(ctx.get(), -1, 0), kSlotOrderRange);
    EXPECT_EQ(Names(*ctx), (std::vector<std::string>{"image0.tif", "image1.tif"}));
}

TEST(SwapSlots, ExchangesEveryFieldOfBothSlots)
{
    ContextPtr ctx = NewContext();
    PlaceImages(ctx.get(), {kKindSide, kKindSide, kKindSprite});
    ctx->aSlot[0].fLeftAngle = 20.0f;
    ctx->aSlot[1].nClipLeft = 7;
    ctx->aSlot[1].nEditFlags = kEditedColor;
    // Plain copies: they repeat the pointer values, while the context goes on owning the memory.
    const ImageSlot first = ctx->aSlot[0];
    const ImageSlot second = ctx->aSlot[1];
    ASSERT_EQ(SwapSlots(ctx.get(), 0, 1), 0);
    // Comparing whole structs covers the pointers too, and any field added later.
    EXPECT_EQ(std::memcmp(&ctx->aSlot[0], &second, sizeof(ImageSlot)), 0);
    EXPECT_EQ(std::memcmp(&ctx->aSlot[1], &first, sizeof(ImageSlot)), 0);
}

TEST(IsOnlySide, OnlyTheOneSideOfTheProjectCounts)
{
    ContextPtr ctx = NewContext();
    PlaceImages(ctx.get(), {kKindSprite, kKindSide, kKindTop});
    EXPECT_TRUE(IsOnlySide(*ctx, 1));
    EXPECT_FALSE(IsOnlySide(*ctx, 0));
    EXPECT_FALSE(IsOnlySide(*ctx, 2));
    EXPECT_FALSE(IsOnlySide(*ctx, 3));
    PlaceImage(ctx.get(), 3, kKindSide, "image3.tif");
    // PlaceImage leaves the count alone, so the second side counts only once nSlots includes slot
    // 3.
    ctx->nSlots = 4;
    EXPECT_FALSE(IsOnlySide(*ctx, 1));
}

} // namespace
