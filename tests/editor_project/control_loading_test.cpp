// The open command's loop and the file choice, and the platform's file
// dialogs that they use.
#include <string>

#include <gtest/gtest.h>

#include "platform/file_dialog.h"
#include "tests/editor_project/control_fixture.h"
#include "tests/editor_project/file_dialogs.h"

// Tests the choice of a control file with answers queued in a FileDialogCapture. Without a capture
// a dialog returns 0 and leaves the path as it was; with one, Choose and Cancel queue the answers
// and Dialogs returns what each call passed in. The path buffer goes both ways: it holds the name
// to read first and receives the chosen one, while a cancel leaves it alone. LoadControlFile reads
// that path, shows a box when the read fails, asks through ChooseControlFile and reads again until
// a read succeeds or the choice is cancelled.
TEST(FileDialogs, AreCancelledUnlessTakenOver)
{
    PlatFileDialog dialog = {};
    char path[16] = "*.edt";
    EXPECT_EQ(PlatFileDialogShow(0, &dialog, path, sizeof path), 0);
    EXPECT_STREQ(path, "*.edt");
}

TEST(FileDialogs, RecordEveryDialogAndAnswerFromTheQueue)
{
    FileDialogCapture dialogs;
    dialogs.Choose("/tmp/a rather long name.edt");
    dialogs.Cancel();
    PlatFileDialog save = {reinterpret_cast<PlatWindow>(&dialogs), "Save it", "Edit data",
                           "*.edt", "edt", PLAT_FILE_OVERWRITE_PROMPT};
    // Twelve bytes hold eleven characters and the terminator, so the queued name ends at "/tmp/a
    // rath".
    char path[12] = "*.edt";
    EXPECT_EQ(PlatFileDialogShow(1, &save, path, sizeof path), 1);
    EXPECT_STREQ(path, "/tmp/a rath") << "cut to the buffer";
    PlatFileDialog open = {};
    EXPECT_EQ(PlatFileDialogShow(0, &open, path, sizeof path), 0);
    EXPECT_STREQ(path, "/tmp/a rath");
    EXPECT_EQ(PlatFileDialogShow(0, &open, path, sizeof path), 0) << "an empty queue cancels";

    auto seen = dialogs.Dialogs();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].save);
    EXPECT_TRUE(seen[0].owner);
    EXPECT_EQ(seen[0].title, "Save it");
    EXPECT_EQ(seen[0].filterName, "Edit data");
    EXPECT_EQ(seen[0].filterPattern, "*.edt");
    EXPECT_EQ(seen[0].defaultExt, "edt");
    EXPECT_EQ(seen[0].initialName, "*.edt");
    EXPECT_EQ(seen[0].flags, unsigned(PLAT_FILE_OVERWRITE_PROMPT));
    EXPECT_EQ(seen[0].size, 12u);
    EXPECT_TRUE(seen[0].answered);
    EXPECT_FALSE(seen[1].save);
    EXPECT_FALSE(seen[1].owner);
    EXPECT_EQ(seen[1].title, "(none)");
    EXPECT_FALSE(seen[1].answered);
}

TEST_F(ControlFileTest, ChoosingAControlFile)
{
    FileDialogCapture dialogs;
    dialogs.Choose("scene.pan");
    dialogs.Choose("other.pan");
    dialogs.Cancel();
    // The path must hold a name before the first choice, because the result depends on it: 1 when
    // the chosen name equals it, 0 when it differs.
    std::snprintf(path, sizeof path, "scene.pan");
    EXPECT_EQ(ChooseControlFile(path), 1) << "the same file again";
    EXPECT_EQ(ChooseControlFile(path), 0);
    EXPECT_STREQ(path, "other.pan");
    EXPECT_EQ(ChooseControlFile(path), kControlLoadCancelled);
    EXPECT_STREQ(path, "other.pan");
    auto seen = dialogs.Dialogs();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].save);
    EXPECT_FALSE(seen[0].owner);
    EXPECT_EQ(seen[0].initialName, "*.PAN");
    EXPECT_EQ(seen[0].filterName, "(none)");
    EXPECT_EQ(seen[0].flags, unsigned(PLAT_FILE_MUST_EXIST));
    EXPECT_EQ(seen[0].size, 255u) << "254 characters at most";
}

TEST_F(ControlFileTest, LoadingAsksAgainUntilAReadSucceeds)
{
    // The path names broken.pan, the first answer names it again and the second names good.pan:
    // two failed reads, two boxes, two dialogs. Both files define hot spot 2, so good.pan loads
    // only if the failed reads took their link text back.
    FileDialogCapture dialogs;
    files.Text("broken.pan", "link_value 2 go.pan\nbegin_link\n");
    files.Text("good.pan", "link_value 2 go.pan\na.tif 40\n");
    dialogs.Choose("broken.pan");
    dialogs.Choose("good.pan");
    std::snprintf(path, sizeof path, "broken.pan");
    EXPECT_EQ(LoadControlFile(ctx.get(), m_panorama, path), SVR_OK);
    EXPECT_STREQ(path, "good.pan");
    EXPECT_EQ(ctx->nSlots, 1);
    EXPECT_STREQ(pano()->apszLink[2], "go.pan");
    auto seen = EditorBoxes();
    ASSERT_EQ(seen.size(), 2u);
    // 259848 is 1015 * 256 + 8, the status for a file that ends inside an open block.
    for (const BoxSeen &box : seen) {
        EXPECT_EQ(box.caption, "Lumenarc Panorama Fatal Error");
        EXPECT_EQ(box.text, "Could not read control file, status=259848\n");
    }
    EXPECT_EQ(dialogs.Dialogs().size(), 2u);
}

TEST_F(ControlFileTest, LoadingEndsWhenTheChoiceIsCancelled)
{
    FileDialogCapture dialogs;
    // An empty path asks first.
    dialogs.Cancel();
    path[0] = '\0';
    EXPECT_EQ(LoadControlFile(ctx.get(), m_panorama, path), kControlLoadCancelled);
    EXPECT_TRUE(EditorBoxes().empty());

    // This time the path has a name, so it is read before anything is asked. The failure shows one
    // box, with 1020 * 256 + 2 = 261122, and the cancelled dialog then ends the loop.
    dialogs.Cancel();
    std::snprintf(path, sizeof path, "absent.pan");
    EXPECT_EQ(LoadControlFile(ctx.get(), m_panorama, path), kControlLoadCancelled);
    ASSERT_EQ(EditorBoxes().size(), 1u);
    EXPECT_EQ(EditorBoxes()[0].text, "Could not read control file, status=261122\n");
    EXPECT_EQ(ctx->nSlots, 0);
}
