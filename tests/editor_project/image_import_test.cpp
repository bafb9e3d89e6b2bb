// Image import: where each kind and layer goes, the warnings of every
// failure, the 32-slot limit, layers taken from panorama and side slots,
// the slot adder's copies, and what an allocation failure leaves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/editor_messages.h"
#include "editor/project/image_import.h"
#include "platform/message_box.h"
#include "tests/editor_project/image_files.h"
#include "tests/editor_project/project_fixture.h"

namespace {

// Takes a layer out of a slot without allocating anything.
void DropLayer(ImageSlot &slot, int layer)
{
    // Picks the address of the name field rather than its value, so the same two statements can
    // free the name and clear it in the slot. A layer that is neither colour nor depth is taken as
    // the link layer.
    char **name = layer == SVR_LAYER_COLOR ? &slot.pColorFile
                  : layer == SVR_LAYER_DEPTH ? &slot.pDepthFile
                                             : &slot.pLinkFile;
    // The slot owns its names, so the pointer must be nulled after the free; otherwise a later
    // release of the slot would free it again.
    PlatFree(*name);
    *name = nullptr;
    SvrImageInfo &image = *slot.pImage;
    // The pixel buffers hang off the image record, so the slot must have one here. The record
    // itself stays, even when its last buffer goes.
    uint8_t **buffer = layer == SVR_LAYER_COLOR ? &image.pBits
                       : layer == SVR_LAYER_DEPTH ? &image.pDepth
                                                  : &image.pLink;
    PlatFree(*buffer);
    *buffer = nullptr;
    // The sizes that describe a buffer go with it. Width and height stay when the colour goes.
    if (layer == SVR_LAYER_COLOR)
        image.nSize = 0;
    if (layer == SVR_LAYER_LINK)
        image.nLinkWidth = image.nLinkHeight = 0;
}

// Gives a test an empty context and a folder of small pictures, and collects the message boxes.
// The usual pattern is to import by bare file name and then look at the slot list and at the
// warnings.
class ImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        files.Picture("a.tif", 40, 30);
        files.Picture("b.tif", 40, 30);
        files.Picture("c.tif", 40, 30);
        files.Picture("link1.tif", 20, 15);
        files.Picture("link2.tif", 20, 15);
        // The sizes are chosen so that results can be told apart. Pictures are stored transposed,
        // so a panorama shows up as a raster 360 high and an ordinary side as one 40 high; the
        // sprite strip is four times as wide as it is high.
        files.Picture("pano1.tif", 360, 40);
        files.Picture("pano2.tif", 360, 40);
        files.Picture("sprite.tif", 400, 100);
        files.Picture("top.tif", 30, 30);
    }

    void Import(const char *file, int kind, int layer = SVR_LAYER_COLOR)
    {
        // The camera comes from the context, which is where a new side gets its film and lens
        // values for the angles.
        ImportImage(ctx.get(), file, kind, layer, ctx->camera);
    }

    // The texts of the editor's warnings shown so far (the kernel reports
    // what it cannot read in boxes of its own).
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> texts;
        for (const BoxSeen &box : boxes.Boxes())
            if (box.caption == kWarningCaption)
                texts.push_back(box.text);
        return texts;
    }

    // Turns a slot's name into a string so that EXPECT_EQ compares the characters and not the
    // pointers, and so that a missing name can be compared and printed.
    static std::string Name(const char *name) { return name != nullptr ? name : "(none)"; }

    // Members are destroyed in reverse order, so the guard declared first outlives the context,
    // the folder and the box capture. Declared below ctx, it would end while the context still
    // held its slots.
    LeakGuard leaks;
    BoxCapture boxes;
    ImageFolder files;
    ContextPtr ctx = NewContext();
};

} // namespace

TEST_F(ImportTest, LinkMapsFillTheSidesThatLackOne)
{
    // The side has colour but no link map, so the map joins that slot and the count stays at 1.
    Import("a.tif", kKindSide);
    Import("link1.tif", kKindSide, SVR_LAYER_LINK);
    ASSERT_EQ(ctx->nSlots, 1);
    const ImageSlot &first = ctx->aSlot[0];
    EXPECT_EQ(Name(first.pColorFile), "a.tif");
    EXPECT_EQ(Name(first.pLinkFile), "link1.tif");
    ASSERT_NE(first.pImage->pLink, nullptr);
    EXPECT_EQ(first.pImage->nLinkWidth, 15) << "transposed: entries are the picture's height";
    EXPECT_EQ(first.pImage->nLinkHeight, 20);
    // a.tif is 40 x 30, so its transposed raster is 40 high. The map keeps its own 15 x 20 and
    // does not resize the raster.
    EXPECT_EQ(first.pImage->nHeight, 40) << "the colour raster stays";

    // The first side has its link map: a second one makes a new side.
    Import("link2.tif", kKindSide, SVR_LAYER_LINK);
    ASSERT_EQ(ctx->nSlots, 2);
    // A link map can found a slot by itself; the colour name then stays null.
    EXPECT_EQ(ctx->aSlot[1].pColorFile, nullptr);
    EXPECT_EQ(Name(ctx->aSlot[1].pLinkFile), "link2.tif");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ImportTest, ALinkMapGoesToTheNextSideLackingOne)
{
    // Both sides start without a link map. The first map takes slot 0; the second finds slot 0
    // served and moves on to slot 1, so no third slot appears.
    Import("a.tif", kKindSide);
    Import("b.tif", kKindSide);
    Import("link1.tif", kKindSide, SVR_LAYER_LINK);
    Import("link2.tif", kKindSide, SVR_LAYER_LINK);
    ASSERT_EQ(ctx->nSlots, 2);
    EXPECT_EQ(Name(ctx->aSlot[0].pLinkFile), "link1.tif");
    EXPECT_EQ(Name(ctx->aSlot[1].pLinkFile), "link2.tif");
}

TEST_F(ImportTest, TheThirtyThirdImageIsRefused)
{
    // The same file may be imported repeatedly: each import gets a slot of its own, which is what
    // fills the list here.
    for (int i = 0; i < kMaxSlots; ++i)
        Import("a.tif", kKindSide);
    ASSERT_EQ(ctx->nSlots, kMaxSlots);
    EXPECT_TRUE(Warnings().empty());
    Import("b.tif", kKindSide);
    EXPECT_EQ(ctx->nSlots, kMaxSlots);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Cannot load new image: no room"});
    // A top would go in front of the sides, so this checks that the full list is refused for a
    // kind that inserts as well as for one that appends. The warnings were not cleared in between,
    // hence two.
    Import("top.tif", kKindTop);
    EXPECT_EQ(ctx->nSlots, kMaxSlots);
    EXPECT_EQ(Warnings().size(), 2u);
}

TEST_F(ImportTest, KindsFindTheirPlaces)
{
    // Each case sets up a list of kinds, imports one picture and compares the new order, which
    // runs sprites, top, bottom, sides. With sprite, top, side in the list, a bottom lands at
    // index 2 and pushes the side to 3.
    struct Case {
        const char *name;
        std::vector<int> before;
        const char *file;
        int kind;
        std::vector<int> after;
        int placed; // where the new image lands
    } cases[] = {
        {"a sprite after two sprites, before three sides",
         {kKindSprite, kKindSprite, kKindSide, kKindSide, kKindSide}, "sprite.tif", kKindSprite,
         {kKindSprite, kKindSprite, kKindSprite, kKindSide, kKindSide, kKindSide}, 2},
        {"a sprite before sides when there are none", {kKindSide, kKindSide}, "sprite.tif",
         kKindSprite, {kKindSprite, kKindSide, kKindSide}, 0},
        {"a top before three sides", {kKindSide, kKindSide, kKindSide}, "top.tif", kKindTop,
         {kKindTop, kKindSide, kKindSide, kKindSide}, 0},
        {"a bottom after a top and sprites", {kKindSprite, kKindTop, kKindSide}, "top.tif",
         kKindBottom, {kKindSprite, kKindTop, kKindBottom, kKindSide}, 2},
        {"a side after the others", {kKindSprite, kKindSide}, "c.tif", kKindSide,
         {kKindSprite, kKindSide, kKindSide}, 2},
        {"the first image of an empty project", {}, "pano1.tif", kKindPanorama, {kKindPanorama},
         0},
        {"a kind beyond the annular is ignored", {kKindSide}, "c.tif", 6, {kKindSide}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one context, so the list is emptied before each; otherwise the slots of
        // the previous case would shift the expected places.
        ResetProject(ctx.get());
        PlaceImages(ctx.get(), c.before);
        Import(c.file, c.kind);
        EXPECT_EQ(Kinds(*ctx), c.after);
        // A placed value of -1 means that nothing was imported, and it must not be used as an
        // index.
        if (c.placed >= 0) {
            EXPECT_EQ(Name(ctx->aSlot[c.placed].pColorFile), c.file);
            EXPECT_EQ(ctx->aSlot[c.placed].bLoaded, 1);
        }
    }
    // Checked once for the whole table, so it also shows that the ignored kind is dropped without
    // a warning.
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ImportTest, ASecondPanoramaReplacesTheFirst)
{
    Import("a.tif", kKindSide);
    Import("b.tif", kKindSide);
    // Only a name is set, with no link pixels behind it. That is enough for the slot to count as
    // having a layer from a file, so it survives losing its colour. The name comes from PlatStrdup
    // because slot names are given back through PlatFree.
    ctx->aSlot[1].pLinkFile = PlatStrdup("painted.tif");
    Import("pano1.tif", kKindPanorama);
    // Both sides gave up their colour; the one left with no layer from a
    // file leaves the list.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Replacing a.tif", "Replacing b.tif"}));
    // Slot 0 was removed, so the side that was at index 1 is now at 0 and the panorama follows it.
    ASSERT_EQ(Kinds(*ctx), (std::vector<int>{kKindSide, kKindPanorama}));
    EXPECT_EQ(ctx->aSlot[0].pColorFile, nullptr);
    EXPECT_EQ(ctx->aSlot[0].pImage->pBits, nullptr);
    EXPECT_EQ(Name(ctx->aSlot[0].pLinkFile), "painted.tif");

    boxes.Clear();
    // The remaining side has no colour left to give up, so the old panorama is the only layer
    // named in a warning. The new one ends up at index 1 again.
    Import("pano2.tif", kKindPanorama);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Replacing pano1.tif"});
    ASSERT_EQ(Kinds(*ctx), (std::vector<int>{kKindSide, kKindPanorama}));
    EXPECT_EQ(Name(ctx->aSlot[1].pColorFile), "pano2.tif");
    EXPECT_EQ(ctx->aSlot[1].pImage->nHeight, 360);
}

TEST_F(ImportTest, ASideTakesTheSlotOfAPanoramaLeftEmpty)
{
    // Colour is the panorama's only layer. Once the side import takes it, nothing from a file
    // remains there, and the list ends with one slot, now a side, instead of two.
    Import("pano1.tif", kKindPanorama);
    Import("a.tif", kKindSide);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Replacing pano1.tif"});
    ASSERT_EQ(Kinds(*ctx), std::vector<int>{kKindSide});
    EXPECT_EQ(Name(ctx->aSlot[0].pColorFile), "a.tif");
    EXPECT_EQ(ctx->aSlot[0].pImage->nHeight, 40);
    EXPECT_FLOAT_EQ(ctx->aSlot[0].fLeftAngle, ctx->aSlot[0].fRightAngle);
    EXPECT_GT(ctx->aSlot[0].fDist, 0);
}

TEST_F(ImportTest, ASideTakesItsAnglesFromTheCamera)
{
    files.Picture("wide.tif", 1000, 10);
    files.Picture("tall.tif", 10, 1000);
    Import("wide.tif", kKindSide);
    const ImageSlot &wide = ctx->aSlot[0];
    // The half angle is atan(18 / 45) = 21.8 degrees. The distance follows from it: half the width
    // in pixels over its tangent, 500 / 0.4 = 1250.
    EXPECT_NEAR(wide.fLeftAngle, 21.8, 0.01) << "half of 36 mm film across 45 mm";
    EXPECT_NEAR(wide.fDist, 1250.0, 0.1);
    EXPECT_EQ(wide.nCenterX, 500);
    EXPECT_EQ(wide.nCenterY, 5);
    Import("tall.tif", kKindSide);
    // A picture higher than wide uses the short edge of the film: atan(12 / 45) = 14.93 degrees.
    EXPECT_NEAR(ctx->aSlot[1].fRightAngle, 14.93, 0.01) << "a portrait picture: 24 mm across";
}

TEST_F(ImportTest, ASpriteCountsItsFramesInHeights)
{
    Import("sprite.tif", kKindSprite);
    ASSERT_EQ(ctx->nSlots, 1);
    const ImageSlot &sprite = ctx->aSlot[0];
    EXPECT_EQ(sprite.nKind, kKindSprite);
    // Frames are taken as squares side by side, as wide as the strip is high: 400 / 100 = 4.
    EXPECT_EQ(sprite.nFrames, 4);
    EXPECT_EQ(sprite.nPoses, 4);
    // From here on, mostly starting values that do not depend on the picture's size. A change to
    // the defaults of a new sprite shows up here.
    EXPECT_EQ(sprite.nTSteps, 0);
    EXPECT_EQ(sprite.nVSteps, 0);
    EXPECT_EQ(sprite.nBehavior, 2);
    EXPECT_EQ(sprite.fScaleFactor, 1.0f);
    EXPECT_EQ(sprite.fFramesPerSec, 1.0f);
    EXPECT_EQ(sprite.pImage->nChromaKey, 1);
    EXPECT_EQ(sprite.pImage->nPaintLevel, 1);
    EXPECT_EQ(sprite.pImage->nBlueHigh, 0);
    EXPECT_EQ(sprite.nRangeX, 0);
}

TEST_F(ImportTest, FailuresLeaveTheListAsItWas)
{
    Import("a.tif", kKindSide);
    files.Text("broken.tif", "not a picture");
    // A missing file and an unreadable one give the same editor warning. Boxes the kernel shows by
    // itself have another caption and are filtered out by Warnings().
    Import("missing.tif", kKindSide);
    Import("broken.tif", kKindTop);
    // The failure is armed for this one import and disarmed straight after it, so that the checks
    // below can allocate again.
    PlatMemFailAt(1);
    Import("b.tif", kKindSide);
    PlatMemFailAt(0);
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"I cannot read that image!",
                                                     "I cannot read that image!",
                                                     "Memory allocation failure"}));
    EXPECT_EQ(ctx->nSlots, 1);
}

TEST_F(ImportTest, EveryAllocationFailureLeavesNoHalfSlot)
{
    Import("a.tif", kKindSide);
    ForEachAllocationFailure(
        [&] {
            // The body runs many times, with the failure at a different allocation, so boxes from
            // the previous run have to go first.
            boxes.Clear();
            Import("link1.tif", kKindSide, SVR_LAYER_LINK);
            Import("b.tif", kKindSide);
            for (const std::string &text : Warnings())
                EXPECT_TRUE(text == "Memory allocation failure" ||
                            text == "I cannot read that image!")
                    << text;
            for (int i = 0; i < ctx->nSlots; ++i)
                EXPECT_NE(ctx->aSlot[i].pImage, nullptr);
            // A name and its buffer must arrive together or not at all; a name without pixels
            // would be a half-filled slot. The next check ties the count to the second slot's
            // colour in the same way.
            EXPECT_EQ(ctx->aSlot[0].pLinkFile == nullptr, ctx->aSlot[0].pImage->pLink == nullptr);
            EXPECT_EQ(ctx->nSlots == 2, ctx->aSlot[1].pColorFile != nullptr);
            // Back to one side without a link map.
            ReleaseSlot(&ctx->aSlot[1]);
            ctx->nSlots = 1;
            // Without this reset the next run would find the side already served, and link1.tif
            // would make a new slot. DropLayer allocates nothing, so an armed failure cannot
            // strike during the clean-up.
            if (ctx->aSlot[0].pLinkFile != nullptr)
                DropLayer(ctx->aSlot[0], SVR_LAYER_LINK);
        },
        [](long) {});
}

TEST_F(ImportTest, ReplacingALayerWithNoneRemovesIt)
{
    Import("a.tif", kKindSide);
    Import("link1.tif", kKindSide, SVR_LAYER_LINK);
    // The file name "none" asks for removal. The warning names the layer that goes, and the colour
    // of the same slot is untouched.
    ReplaceSlotLayer(ctx.get(), "none", kKindSide, SVR_LAYER_LINK, 0);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Replacing link1.tif"});
    EXPECT_EQ(ctx->aSlot[0].pLinkFile, nullptr);
    EXPECT_EQ(ctx->aSlot[0].pImage->pLink, nullptr);
    EXPECT_NE(ctx->aSlot[0].pImage->pBits, nullptr);

    // No slot of the kind: nothing happens.
    ReplaceSlotLayer(ctx.get(), "none", kKindTop, SVR_LAYER_COLOR, 0);
    EXPECT_NE(ctx->aSlot[0].pColorFile, nullptr);
}

TEST_F(ImportTest, ReplacingAColourKeepsTheSideAnglesAndDropsItsLinkMap)
{
    Import("a.tif", kKindSide);
    Import("link1.tif", kKindSide, SVR_LAYER_LINK);
    // Unequal angles, which the camera would not produce for a new side, so a recalculation would
    // be noticed.
    ctx->aSlot[0].fLeftAngle = 12;
    ctx->aSlot[0].fRightAngle = 18;
    ReplaceSlotLayer(ctx.get(), "pano1.tif", kKindSide, SVR_LAYER_COLOR, 0);
    // The link map goes together with the colour it belonged to, yet only the colour is named in a
    // warning.
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Replacing a.tif"});
    const ImageSlot &slot = ctx->aSlot[0];
    EXPECT_EQ(Name(slot.pColorFile), "pano1.tif");
    EXPECT_EQ(slot.pImage->nHeight, 360);
    EXPECT_FLOAT_EQ(slot.fLeftAngle, 12);
    EXPECT_FLOAT_EQ(slot.fRightAngle, 18);
    EXPECT_EQ(slot.pLinkFile, nullptr);
    EXPECT_EQ(slot.pImage->pLink, nullptr);
}

TEST(SlotAdder, CopiesEveryBufferOfANewSlot)
{
    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    // The buffer sizes follow from the 6 x 4 picture: 24 pixels give 24 depth bytes and 96 colour
    // bytes at four per pixel. The link map has its own size, 2 x 3 = 6 bytes.
    SvrImageInfo *image = NewPictureRecord(6, 4);
    image->nColors = 2;
    image->pPalette = static_cast<SvrPaletteEntry *>(PlatCalloc(2, sizeof(SvrPaletteEntry)));
    image->pDepth = static_cast<uint8_t *>(PlatCalloc(24, 1));
    image->pDepth[5] = 9;
    image->nLinkWidth = 2;
    image->nLinkHeight = 3;
    image->pLink = static_cast<uint8_t *>(PlatCalloc(6, 1));
    image->nChromaKey = 1;
    image->nBlueHigh = 77;
    int index = 0;
    // The index is read and written: it names the slot to fill and comes back as the next one,
    // here 0 and then 1.
    ASSERT_EQ(AddImageToSlot(ctx.get(), *image, "all.tif", kKindSide, 20, 20, 0, &index), SVR_OK);
    EXPECT_EQ(index, 1);
    const ImageSlot &slot = ctx->aSlot[0];
    for (const char *name : {slot.pColorFile, slot.pDepthFile, slot.pLinkFile})
        EXPECT_STREQ(name, "all.tif");
    const SvrImageInfo &copy = *slot.pImage;
    // Different pointers with equal bytes show a real copy. The test releases its own record at
    // the end, so a shared buffer would be freed twice.
    EXPECT_NE(copy.pBits, image->pBits);
    EXPECT_EQ(std::memcmp(copy.pBits, image->pBits, 96), 0);
    EXPECT_NE(copy.pPalette, image->pPalette);
    EXPECT_EQ(copy.nColors, 2);
    EXPECT_EQ(copy.pDepth[5], 9);
    EXPECT_NE(copy.pLink, image->pLink);
    EXPECT_EQ(copy.nBlueHigh, 77);
    // The slot gets a record for the projected picture at once, but without pixels.
    EXPECT_NE(slot.pProjected, nullptr);
    EXPECT_EQ(slot.pProjected->pBits, nullptr);
    EXPECT_EQ(slot.bLoaded, 1);
    ReleaseImageRecord(&image);
}

TEST(SlotAdder, FitsADepthMapToTheRasterEitherWay)
{
    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    // A depth map of a 3 x 2 picture first, then a raster of a 4 x 3 one.
    SvrImageInfo depth = {};
    // Stored transposed: the 3 x 2 picture becomes rows of 2, that is {1,2}, {3,4}, {5,6}. The
    // plane lives on the stack, so the adder must copy it and never keep the pointer.
    depth.nWidth = 2;
    depth.nHeight = 3;
    uint8_t plane[6] = {1, 2, 3, 4, 5, 6};
    depth.pDepth = plane;
    int index = 0;
    ASSERT_EQ(AddImageToSlot(ctx.get(), depth, "d.tif", kKindSide, 20, 20, 0, &index), SVR_OK);
    SvrImageInfo *raster = NewPictureRecord(4, 3);
    // Back to 0, so that the raster joins the slot that holds the depth map instead of going into
    // the next one.
    index = 0;
    ASSERT_EQ(AddImageToSlot(ctx.get(), *raster, "r.tif", kKindSide, 20, 20, 0, &index), SVR_OK);
    const SvrImageInfo &image = *ctx->aSlot[0].pImage;
    EXPECT_EQ(image.nWidth, 3);
    EXPECT_EQ(image.nHeight, 4);
    // The map grows from 2 x 3 to 3 x 4: each row gets a zero at its end and a row of zeros is
    // added below. Copying the six bytes in one piece would shift the second row.
    const uint8_t fitted[12] = {1, 2, 0, 3, 4, 0, 5, 6, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.pDepth, fitted, 12), 0);
    EXPECT_STREQ(ctx->aSlot[0].pDepthFile, "d.tif");
    EXPECT_STREQ(ctx->aSlot[0].pColorFile, "r.tif");
    EXPECT_EQ(ctx->aSlot[0].nCenterY, 1) << "the raster set the geometry";

    // A depth map larger than the raster already there keeps what fits.
    ImageSlot second = {};
    // This slot lies outside the context's list, so the test has to release it itself.
    ASSERT_EQ(FillSlot(*ctx, &second, *raster, "r.tif", kKindSide, 20, 20, 0), SVR_OK);
    SvrImageInfo big = {};
    big.nWidth = 5;
    big.nHeight = 1;
    uint8_t row[5] = {9, 8, 7, 6, 5};
    big.pDepth = row;
    ASSERT_EQ(FillSlot(*ctx, &second, big, "big.tif", kKindSide, 20, 20, 0), SVR_OK);
    // The raster is 3 wide, so 9, 8, 7 stay and 6, 5 are cut off. The three rows the map lacks are
    // zero.
    const uint8_t kept[12] = {9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(second.pImage->pDepth, kept, 12), 0);
    ReleaseSlot(&second);
    ReleaseImageRecord(&raster);
}

TEST(SlotAdder, LeavesTheSlotAsItWasWhenACopyFails)
{
    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    SvrImageInfo *image = NewPictureRecord(6, 4);
    image->pDepth = static_cast<uint8_t *>(PlatCalloc(24, 1));
    image->nLinkWidth = image->nLinkHeight = 2;
    image->pLink = static_cast<uint8_t *>(PlatCalloc(4, 1));
    SvrImageInfo link = {};
    link.nLinkWidth = link.nLinkHeight = 3;
    uint8_t map[9] = {};
    link.pLink = map;
    int index = 1;
    // Puts a link-only record into slot 1 and leaves slot 0 empty, which gives the loop two
    // starting points: a slot without an image record and one that has to be extended.
    ASSERT_EQ(AddImageToSlot(ctx.get(), link, "l.tif", kKindSide, 20, 20, 0, &index), SVR_OK);
    ForEachAllocationFailure(
        [&] {
            for (int slot : {0, 1}) {
                ImageSlot before = ctx->aSlot[slot];
                // The slot copy holds just the pointer to the image record. A change inside the
                // record would go unseen without this second copy, made by value.
                SvrImageInfo record = before.pImage != nullptr ? *before.pImage : SvrImageInfo{};
                index = slot;
                int32_t status =
                    AddImageToSlot(ctx.get(), *image, "all.tif", kKindSide, 20, 20, 0, &index);
                if (status != SVR_OK) {
                    EXPECT_EQ(status, kSiteSlotAdder * 256 + SVR_OUT_OF_MEMORY);
                    // A failed call must not advance the index either, so the caller can try the
                    // same slot again.
                    EXPECT_EQ(index, slot);
                    EXPECT_EQ(std::memcmp(&ctx->aSlot[slot], &before, sizeof before), 0);
                    if (before.pImage != nullptr) {
                        EXPECT_EQ(std::memcmp(before.pImage, &record, sizeof record), 0);
                    }
                }
            }
            ReleaseSlot(&ctx->aSlot[0]);
            ImageSlot &kept = ctx->aSlot[1];
            // Brings slot 1 back to a link map alone for the next run. The colour name tells
            // whether the addition went through; after a failure there is nothing to take out.
            if (kept.pColorFile != nullptr) {
                DropLayer(kept, SVR_LAYER_COLOR);
                DropLayer(kept, SVR_LAYER_DEPTH);
            }
        },
        [](long) {});
    ReleaseImageRecord(&image);
}

TEST(SlotAdder, AnIndexOf32DoesNothing)
{
    ContextPtr ctx = NewContext();
    SvrImageInfo *image = NewPictureRecord(6, 4);
    // Slots run from 0 to 31, so this index is one past the end. The call reports success, leaves
    // the index alone and writes no slot.
    int index = kMaxSlots;
    EXPECT_EQ(AddImageToSlot(ctx.get(), *image, "x.tif", kKindSide, 20, 20, 0, &index), SVR_OK);
    EXPECT_EQ(index, kMaxSlots);
    ReleaseImageRecord(&image);
}

TEST(EditorMessages, TheEditorsOwnOpenFileWarns)
{
    BoxCapture boxes;
    EXPECT_EQ(OrbOpenFile("/nowhere/scene.pan", "r"), nullptr);
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Lumenarc Panorama Warning");
    EXPECT_EQ(seen[0].text, "Failed to open file[/nowhere/scene.pan]");
    EXPECT_EQ(seen[0].style, unsigned(PLAT_BOX_OK | PLAT_BOX_ICON_INFORMATION));

    boxes.Clear();
    // 400 characters go in and 255 come out: a long message is cut to fit rather than refused.
    ShowFatal("%s", std::string(400, 'x').c_str());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Lumenarc Panorama Fatal Error");
    EXPECT_EQ(boxes.Boxes()[0].text.size(), 255u);
}
