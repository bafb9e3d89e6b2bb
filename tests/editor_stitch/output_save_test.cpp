// Saving the panoramic image: the dialog, the format the chosen name
// selects, the Save button's run around it, and a failed or cancelled save
// leaving the project and any earlier file as they were.
#include "editor/stitch/output_save.h"

#include "editor/project/project_model.h"
#include "platform/file_dialog.h"
#include "tests/editor_project/file_dialogs.h"
#include "tests/editor_stitch/output_fixture.h"
#include "tests/support/box_capture.h"
#include "tests/support/memory_check.h"

namespace {

// Drives the save of a panorama at two levels: SavePanoramicImage for the dialog and the written
// file, and RunSaveCommand for the rebuilds, progress and edit flags around it. Each test first
// sets the dialog's answer with Choose or Cancel, since the save asks for it while running, and
// then looks at the file, the boxes and the flags. The fixture owns the editor context through
// this deleter.
struct ContextDeleter {
    void operator()(EditorContext *ctx) const { DestroyEditorContext(ctx); }
};

// A project whose panorama holds a 200 x 30 colour record, with unsaved
// edits in two slots, and a host that counts its rebuilds.
class SaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        ctx.reset(CreateEditorContext());
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(SvrCreatePanorama(&ctx->hPanorama, 0), 0);
        Panorama()->pColor = NewOutputColor(200, 30);
        // Matches the two slots MarkEdits flags, so both are in use when the command runs.
        ctx->nSlots = 2;
        MarkEdits();
        // A lambda without captures converts to the plain function pointer the host wants, so the
        // counter travels through pUser.
        host.pfnRebuild = [](EditorContext *, void *user) { ++*static_cast<int *>(user); };
        host.pUser = &rebuilds;
    }

    SvrPanoramaInfo *Panorama() { return static_cast<SvrPanoramaInfo *>(ctx->hPanorama); }

    void MarkEdits()
    {
        // The two slots get different flags, so a flag that is lost, swapped or copied across
        // shows up in EditFlagsKept.
        ctx->aSlot[0].nEditFlags = kEditedColor;
        ctx->aSlot[1].nEditFlags = kEditedLink;
    }

    bool EditFlagsKept() const
    {
        return ctx->aSlot[0].nEditFlags == kEditedColor && ctx->aSlot[1].nEditFlags == kEditedLink;
    }

    ScratchFolder folder;
    // Members are destroyed in reverse order, so the context declared below goes while the box and
    // dialog captures and the folder still exist.
    BoxCapture boxes;
    FileDialogCapture dialogs;
    std::unique_ptr<EditorContext, ContextDeleter> ctx;
    ProjectHost host{};
    int rebuilds = 0;
};

TEST_F(SaveTest, TheDialog)
{
    dialogs.Cancel();
    SaveImageResult result;
    // A cancelled dialog is no error: the status is 0 and only the result tells that nothing was
    // written.
    EXPECT_EQ(SavePanoramicImage(ctx->hPanorama, nullptr, nullptr, &result), 0);
    EXPECT_EQ(result, kSaveNothing);
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const DialogSeen d = dialogs.Dialogs()[0];
    EXPECT_TRUE(d.save);
    EXPECT_EQ(d.title, "Save Panoramic Image");
    EXPECT_EQ(d.filterName, "JPEG Image Files");
    EXPECT_EQ(d.filterPattern, "*.jpg");
    EXPECT_EQ(d.defaultExt, "jpg");
    EXPECT_EQ(d.initialName, "newpan.jpg");
    EXPECT_EQ(d.size, 254u);
    EXPECT_EQ(d.flags, static_cast<unsigned>(PLAT_FILE_OVERWRITE_PROMPT));
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(SaveTest, TheChosenNameSelectsTheFormat)
{
    struct Case {
        const char *name;
        bool tiff;
    };
    // The match is on ".tif" or ".TIF" anywhere in the name, not on the last extension:
    // "pano.tiff.jpg" becomes a TIFF, while the mixed case of "pano.Tif" and a bare "pano" give
    // JPEG.
    const Case cases[] = {
        {"pano.TIF", true},      {"pano.tif", true},  {"pano.jpg", false},
        {"pano", false},         {"pano.tiff.jpg", true}, {"pano.Tif", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        dialogs.Choose(path);
        SaveImageResult result;
        EXPECT_EQ(SavePanoramicImage(ctx->hPanorama, nullptr, nullptr, &result), 0);
        EXPECT_EQ(result, kSaveWritten);
        const OutputBytes bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), 2u);
        // Checks the content as well as the name. A little-endian TIFF starts with "II", 0x49
        // 0x49; a JPEG starts with FF D8, which read low byte first is 0xFF | 0xD8 << 8 = 0xD8FF.
        EXPECT_EQ(Little16(bytes, 0), c.tiff ? 0x4949u : 0xD8FFu);
        EXPECT_EQ(FormatOfChosenPath(path.c_str()), c.tiff ? kSaveTiff : kSaveJpeg);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SaveTest, NothingToSaveShowsNoDialog)
{
    SaveImageResult result;
    // Three ways of having nothing to save, in turn: no panorama, a colour record without pixels,
    // and no colour record.
    EXPECT_EQ(SavePanoramicImage(nullptr, nullptr, nullptr, &result), 0);
    SvrImageInfo *color = Panorama()->pColor;
    PlatFree(color->pBits);
    // Cleared so that the record counts as empty and FreeOutputColor does not meet a freed
    // pointer.
    color->pBits = nullptr;
    EXPECT_EQ(SavePanoramicImage(ctx->hPanorama, nullptr, nullptr, &result), 0);
    FreeOutputColor(color);
    // The context still owns the panorama and is destroyed later, so it must not keep a pointer to
    // the freed record.
    Panorama()->pColor = nullptr;
    EXPECT_EQ(SavePanoramicImage(ctx->hPanorama, nullptr, nullptr, &result), 0);
    EXPECT_EQ(result, kSaveNothing);
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

TEST_F(SaveTest, SaveCommandRebuildsAroundTheSaveAndClearsTheEditFlags)
{
    const std::string path = folder.Path("newpan.jpg");
    dialogs.Choose(path);
    struct Seen {
        int saves = 0, last = -1;
    } seen;
    ProgressSink sink{[](StitchStage stage, int percent, void *user) {
                          auto *s = static_cast<Seen *>(user);
                          // Counts the reports of the save stage, while last keeps the percentage
                          // of the latest report from any stage. More than one save report means
                          // progress was given during the writing.
                          s->saves += stage == STAGE_SAVE ? 1 : 0;
                          s->last = percent;
                      },
                      &seen};
    EXPECT_EQ(RunSaveCommand(ctx.get(), &host, &sink), 0);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(ctx->aSlot[0].nEditFlags, 0);
    EXPECT_EQ(ctx->aSlot[1].nEditFlags, 0);
    EXPECT_GT(seen.saves, 1);
    EXPECT_EQ(seen.last, 100);
    EXPECT_EQ(Little16(ReadBytes(path), 0), 0xD8FFu);
}

TEST_F(SaveTest, CancelledSaveKeepsTheEditFlags)
{
    dialogs.Cancel();
    EXPECT_EQ(RunSaveCommand(ctx.get(), &host, nullptr), 0);
    // The rebuilds happen even though nothing is saved; only the clearing of the flags depends on
    // a written file.
    EXPECT_EQ(rebuilds, 2);
    EXPECT_TRUE(EditFlagsKept());
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(SaveTest, FailedSaveKeepsTheProjectAndTheEarlierFile)
{
    const std::string path = folder.Path("pano.tif");
    WriteBytes(path, "earlier");
    int32_t status;
    {
        // The picture has 200 * 30 * 3 = 18000 colour bytes and the TIFF does not fit in 1000. The
        // earlier file is written before the limit starts, and the block lifts it before the
        // checks.
        FileSizeLimit full(1000);
        dialogs.Choose(path);
        status = RunSaveCommand(ctx.get(), &host, nullptr);
    }
    EXPECT_EQ(status, SVR_FILE);
    EXPECT_TRUE(EditFlagsKept());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"pano.tif"});
    // "earlier" is 7 bytes long, so the size tells the old file from a cut-off new one.
    EXPECT_EQ(ReadBytes(path).size(), 7u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Lumenarc Panorama Warning");
}

TEST_F(SaveTest, AllocationFailureKeepsTheProjectAndTheEarlierFile)
{
    for (const char *name : {"pano.jpg", "pano.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        ForEachAllocationFailure(
            [&] {
                // A successful run replaces the file and clears the flags, so file, flags, boxes
                // and dialog answer are all set up anew for each run.
                WriteBytes(path, "earlier");
                MarkEdits();
                boxes.Clear();
                dialogs.Choose(path);
                (void)RunSaveCommand(ctx.get(), &host, nullptr);
            },
            [&](long) {
                EXPECT_TRUE(EditFlagsKept());
                EXPECT_EQ(ReadBytes(path).size(), 7u);
                EXPECT_EQ(boxes.Boxes().size(), 1u);
            });
        // Removes the one expected file, so that the empty folder at the end proves neither format
        // left a temporary file.
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(folder.Names().empty());
}

} // namespace
