// Start-up, the main window's buttons and their enabling, the command line
// and its bad input, and the close.

#include <sys/stat.h>

#include "editor/ui/button_bar.h"
#include "platform/memory.h"
#include "tests/editor_ui/desk_fixture.h"

namespace {

using StartUp = DeskTest;

// Runs the whole program on the headless backend and checks what a start leaves behind: the
// window's place and pixels, the buttons' flags and faces, the project's slots and the message
// boxes. Start hands over the command line and fills desk, which stays null when the start fails;
// clicks, keys and posted commands then drive the running program. Some tests write project or
// desk fields directly to reach a state, and clear bModified afterwards because a close with
// unsaved changes asks a question. The tests of failure and of the whole run also compare the
// count of live memory blocks before and after.
TEST_F(StartUp, AnEmptyStartShowsTheWindowThePromptAndNoButtons)
{
    ASSERT_EQ(Start({}), 0);
    ASSERT_NE(desk, nullptr);
    EXPECT_TRUE(BoxTexts().empty()) << "kernel 1.0.6 and editor 1.0.9 agree up to the last dot";
    EXPECT_EQ(desk->bKernelCompatible, 1);
    EXPECT_EQ(desk->bKernelReady, 1);
    PlatRect client = Client();
    EXPECT_EQ(client.nX, kMainX);
    EXPECT_EQ(client.nY, kMainY);
    EXPECT_EQ(client.nWidth, kDefaultWidth);
    EXPECT_EQ(client.nHeight, kDefaultHeight);
    char title[128];
    PlatGetWindowTitle(desk->hMainWnd, title, sizeof title);
    EXPECT_STREQ(title, "Lumenarc - Panorama Stitching Tool");
    EXPECT_FALSE(PlatIsWindowVisible(desk->hEditWnd));
    EXPECT_FALSE(PlatIsWindowVisible(desk->hThumbWnd));
    for (int k = 0; k < kButtons; ++k) {
        EXPECT_EQ(desk->aButton[k].nWidth, 96);
        EXPECT_EQ(desk->aButton[k].nX, k * 96);
        EXPECT_EQ(Face(k), kBarBackground) << "hidden button " << k;
    }
    // The empty preview is grey below the bar, with the prompt's white text
    // in its middle row band.
    EXPECT_EQ(Pixel(5, kButtonBarHeight + 5), 0x808080u);
    EXPECT_EQ(Pixel(client.nWidth - 1, client.nHeight - 1), 0x808080u);
    // The band is the eight rows around the middle of the area below the bar. The check on white
    // pixels is a lower bound, so it does not hang on the exact shape of the letters.
    int midY = kButtonBarHeight + (client.nHeight - kButtonBarHeight) / 2;
    int white = 0;
    for (uint32_t pixel : Read({0, midY - 4, client.nWidth, 8}))
        white += pixel == 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(white, 50);
    EXPECT_EQ(desk->bTimerRunning, 1);
    EXPECT_FLOAT_EQ(desk->fTurnStep, 1.0f);
    // 0.05 has no exact binary form, hence the comparison with a float's tolerance; 45 is exact
    // and can be compared directly.
    EXPECT_FLOAT_EQ(desk->fZoomStep, 0.05f);
    EXPECT_EQ(desk->pProject->camera.fFocalLength, 45.0f);
}

TEST_F(StartUp, WidthAndHeightOptionsSizeTheWindowAndStopFileArguments)
{
    std::string photo = Photo("one.jpg");
    ASSERT_EQ(Start({"-w", "640", "-h", "480", photo}), 0);
    PlatRect client = Client();
    EXPECT_EQ(client.nWidth, 640);
    EXPECT_EQ(client.nHeight, 480);
    // Five buttons share the width evenly: 640 / 5 = 128, so they begin at 0, 128, 256, 384 and
    // 512.
    for (int k = 0; k < kButtons; ++k) {
        EXPECT_EQ(desk->aButton[k].nWidth, 128);
        EXPECT_EQ(desk->aButton[k].nX, 128 * k);
    }
    EXPECT_EQ(desk->pProject->nSlots, 0) << "with an option, no argument is a file name";
    // The project's display size and view image must follow the requested width as well, not only
    // the window.
    EXPECT_EQ(desk->pProject->pDspyInfo->nWidth, 640);
    EXPECT_EQ(desk->pProject->pViewImage->nWidth, 640);
}

TEST_F(StartUp, TwoPhotographsShowInertButtonsTheThumbnailsAndTheSceneDialog)
{
    ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg", 120, 90, 40)}), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(desk->pProject->nSlots, 2);
    EXPECT_EQ(desk->bProjectOpen, 1);
    EXPECT_EQ(desk->bButtonsLocked, 1);
    EXPECT_TRUE(PlatIsWindowVisible(desk->hThumbWnd));
    EXPECT_EQ(desk->abDialogOpen[kDlgScene], 1);
    // The lock does not show in the faces: the buttons are painted as enabled while clicks on them
    // are ignored.
    for (int k = 0; k < kButtons; ++k)
        EXPECT_EQ(Face(k), kFaceEnabled) << "button " << k;
    // Locked: Blend does nothing and Save asks for no file.
    Click(desk->aButton[kBtnBlend].nX + 10, 10);
    Click(desk->aButton[kBtnSave].nX + 10, 10);
    EXPECT_EQ(desk->pProject->bBlend, 0);
    EXPECT_EQ(PlatHeadlessFileDialogCount(), 0);
    // Once the scene is confirmed the buttons act: Blend is checked and
    // Save asks for the panoramic image's name.
    desk->bButtonsLocked = 0;
    // The lock was cleared directly in the line above, without going through the scene dialog, so
    // this is the same click as before with only the lock changed.
    Click(desk->aButton[kBtnBlend].nX + 10, 10);
    EXPECT_EQ(desk->pProject->bBlend, 1);
    EXPECT_EQ(desk->pProject->bModified, 1);
    EXPECT_EQ(Face(kBtnBlend), kFaceChecked);
    Click(desk->aButton[kBtnSave].nX + 10, 10);
    ASSERT_EQ(PlatHeadlessFileDialogCount(), 1);
    EXPECT_STREQ(PlatHeadlessFileDialog(0)->pszTitle, "Save Panoramic Image");
    // Scene toggles its dialog closed; the press must end on the button.
    Mouse(PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_LEFT, desk->aButton[kBtnScene].nX + 10, 10);
    // Pressed on Scene and released on Save, the mouse triggers neither: the dialog stays open.
    // The full click that follows closes it.
    Mouse(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT, desk->aButton[kBtnSave].nX + 10, 10);
    EXPECT_EQ(desk->abDialogOpen[kDlgScene], 1);
    Click(desk->aButton[kBtnScene].nX + 10, 10);
    EXPECT_EQ(desk->abDialogOpen[kDlgScene], 0);
    // The Blend click marked the project as modified; left set, that would make a close ask about
    // losing changes.
    desk->pProject->bModified = 0;
}

TEST_F(StartUp, BlendingOnFillsZeroCropsFromClipsExceptSprites)
{
    ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0);
    EditorContext *ctx = desk->pProject;
    // Slot 0 covers three cases: a clip of 9 with no crop gives a crop of 4, as halving in whole
    // numbers does; a clip of 4 does not replace the crop of 1 already there; and the right side,
    // with no clip set, keeps a crop of 0.
    ctx->aSlot[0].nClipLeft = 9;
    ctx->aSlot[0].nClipTop = 4;
    ctx->aSlot[0].nCropTop = 1;
    // The sprite has a clip of 8 and no crop, so its crop would change if the kind were not looked
    // at.
    ctx->aSlot[1].nKind = kKindSprite;
    ctx->aSlot[1].nClipLeft = 8;
    // The action is called directly: after a start with photographs the buttons are locked, and a
    // click on Blend would do nothing.
    PerformAction(desk, kActBlend);
    EXPECT_EQ(ctx->aSlot[0].nCropLeft, 4);
    EXPECT_EQ(ctx->aSlot[0].nCropTop, 1) << "a crop already set stays";
    EXPECT_EQ(ctx->aSlot[0].nCropRight, 0);
    EXPECT_EQ(ctx->aSlot[1].nCropLeft, 0);
    ctx->aSlot[1].nKind = kKindSide;
    ctx->bModified = 0;
}

// RefreshButtons: the enabling by the project's images.
TEST_F(StartUp, ButtonsEnableAsTheProjectAllows)
{
    ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0);
    EditorContext *ctx = desk->pProject;
    // slots, kind, open and stitching are the state to set up, with kind applying to the first
    // slot only; the five fields after them are the expected enabling, in button order.
    struct Case {
        const char *name;
        int slots;
        int kind;
        int open;
        int stitching;
        int stitch, exposure, blend, scene, save;
    };
    // One image is enough for Scene and Save, but what else it allows depends on its kind: a
    // panorama also enables Stitch and Blend, a top image only Stitch, a side image neither. A
    // closed project or a running worker disables all five, even with two images.
    const Case cases[] = {
        {"two images", 2, kKindSide, 1, 0, 1, 1, 1, 1, 1},
        {"one side image", 1, kKindSide, 1, 0, 0, 0, 0, 1, 1},
        {"one panorama image", 1, kKindPanorama, 1, 0, 1, 0, 1, 1, 1},
        {"one top image", 1, kKindTop, 1, 0, 1, 0, 0, 1, 1},
        {"no project open", 2, kKindSide, 0, 0, 0, 0, 0, 0, 0},
        {"no images", 0, kKindSide, 1, 0, 0, 0, 0, 0, 0},
        {"an AutoStitch worker runs", 2, kKindSide, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int saved = ctx->nSlots;
        // Two photographs are really loaded and no case asks for more, so the faked count never
        // reaches past the filled slots.
        ctx->nSlots = c.slots;
        int kind = ctx->aSlot[0].nKind;
        ctx->aSlot[0].nKind = c.kind;
        desk->bProjectOpen = c.open;
        ctx->bStitching = c.stitching;
        RefreshButtons(desk);
        const int expected[kButtons] = {c.stitch, c.exposure, c.blend, c.scene, c.save};
        for (int k = 0; k < kButtons; ++k) {
            EXPECT_EQ(desk->aButton[k].bEnabled, expected[k]) << c.name << ", button " << k;
            EXPECT_EQ(Face(k), expected[k] ? kFaceEnabled : kFaceDisabled)
                << c.name << ", button " << k;
        }
        // The real count and kind go back after each case, so the next one, and the close of the
        // program, find the project as it was loaded.
        ctx->nSlots = saved;
        ctx->aSlot[0].nKind = kind;
        desk->bProjectOpen = 1;
        ctx->bStitching = 0;
    }
}

TEST_F(StartUp, BadFileArgumentsAreReportedAndTheProgramGoesOn)
{
    // A directory with an image's name: it exists, so only reading it can fail. The reader reports
    // it in the same words as the empty file.
    mkdir(folder.Path("folder.jpg").c_str(), 0700);
    std::string empty = Write("empty.jpg", {});
    std::string good = Photo("good.jpg");
    ASSERT_EQ(Start({folder.Path("folder.jpg"), empty, good}), 0);
    ASSERT_NE(desk, nullptr);
    auto texts = BoxTexts();
    // The kernel's reader reports each first, then the import.
    const std::vector<std::string> expected = {
        "Halotrope Error: Empty input file",
        "Lumenarc Panorama Warning: I cannot read that image!",
        "Halotrope Error: Empty input file",
        "Lumenarc Panorama Warning: I cannot read that image!",
    };
    // The whole list is compared, so the good photograph must add no box and the two pairs must
    // come in the order of the arguments.
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(desk->pProject->nSlots, 1) << "the good one is imported";
    EXPECT_EQ(desk->bProjectOpen, 1);
    Key(PLAT_KEY_RIGHT);
    EXPECT_EQ(desk->bKernelReady, 1) << "and the program answers";
}

// The first name's folder becomes the current one; relative names after it
// must still name their files, as a shell's "photos/*.jpg" gives them.
TEST_F(StartUp, RelativeFileArgumentsAreEveryOneImported)
{
    ASSERT_EQ(mkdir(folder.Path("photos").c_str(), 0700), 0);
    Photo("photos/a.jpg");
    Photo("photos/b.jpg", 120, 90, 40);
    Photo("c.jpg", 120, 90, 80);
    // The names below are relative to the scratch folder. Once photos is current, an unadjusted
    // "photos/b.jpg" would mean photos/photos/b.jpg, and "c.jpg" would be looked for inside
    // photos.
    ASSERT_EQ(chdir(folder.Path("").c_str()), 0);
    ASSERT_EQ(Start({"photos/a.jpg", "photos/b.jpg", "c.jpg"}), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(desk->pProject->nSlots, 3);
}

TEST_F(StartUp, AControlFileThatFailsAsksForAnotherAndGoesOnWithIt)
{
    std::string bad = Text("broken.pan", "link_value 2 go.pan\nbegin_link\n");
    Photo("a.jpg");
    Photo("b.jpg");
    std::string good = Text("good.pan", "a.jpg 90\nb.jpg 90\n");
    // The answer has to be queued before Start, because the file dialog opens and is answered
    // during the start.
    PlatHeadlessQueueFileAnswer(good.c_str());
    ASSERT_EQ(Start({"-f", bad}), 0);
    ASSERT_NE(desk, nullptr);
    auto texts = BoxTexts();
    ASSERT_GE(texts.size(), 1u);
    // A search backwards from position 0 can match only at the very beginning, so this tests the
    // prefix and leaves the status number open.
    EXPECT_EQ(texts[0].rfind("Lumenarc Panorama Fatal Error: Could not read control file, status=",
                             0),
              0u)
        << texts[0];
    EXPECT_EQ(PlatHeadlessFileDialogCount(), 1);
    EXPECT_EQ(desk->pProject->nSlots, 2);
    EXPECT_EQ(desk->bProjectOpen, 1);
    EXPECT_EQ(desk->bButtonsLocked, 1);
}

TEST_F(StartUp, CancellingTheChoiceAfterABadControlFileEndsWithMinusOne)
{
    long before = PlatMemLiveBlocks();
    std::string bad = Text("broken.pan", "link_value 2 go.pan\nbegin_link\n");
    // No file answer is queued this time, so the dialog counts as cancelled and the start gives up
    // with -1 and no desk.
    EXPECT_EQ(Start({"-f", bad}), -1);
    EXPECT_EQ(desk, nullptr);
    EXPECT_EQ(PlatMemLiveBlocks(), before) << "everything released";
    // A quit request left in the queue would end the loop of whatever runs next in this process.
    EXPECT_EQ(PlatPumpMessages(nullptr), 0) << "no quit request is left behind";
}

TEST_F(StartUp, OneControlFileArgumentOpensItAndAMixedCaseOneIsAnImage)
{
    Photo("a.jpg");
    std::string control = Text("scene.pan", "a.jpg 90\n");
    ASSERT_EQ(Start({control}), 0);
    EXPECT_STREQ(desk->szControlFile, control.c_str());
    EXPECT_EQ(desk->pProject->nSlots, 1);
    // The first run must be closed before the fixture can start a second, and the boxes cleared so
    // that the count below covers only the second.
    TearDown();
    boxes.Clear();
    // The contents are those of the control file that opened above; only the capital in the ending
    // differs, so the choice is made by name and case matters.
    std::string mixed = Text("scene.Pan", "a.jpg 90\n");
    ASSERT_EQ(Start({mixed}), 0);
    EXPECT_EQ(desk->pProject->nSlots, 0);
    auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Lumenarc Panorama Warning: I cannot read that image!");
}

TEST_F(StartUp, ClosingWithUnsavedChangesAsksAndNoKeepsTheProject)
{
    ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0);
    desk->pProject->bModified = 1;
    // Close reports whether the window went. After No the window and both slots must still be
    // there, which the second Close, answered Yes, relies on.
    EXPECT_FALSE(Close(PLAT_ANSWER_NO));
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Lumenarc - Panorama Stitching Tool");
    EXPECT_EQ(seen[0].text, "Are you sure that you want to lose your changes?");
    EXPECT_TRUE(PlatIsWindow(desk->hMainWnd));
    EXPECT_EQ(desk->pProject->nSlots, 2);
    EXPECT_TRUE(Close(PLAT_ANSWER_YES));
    EXPECT_EQ(quitCode, 0);
    // The window's handle is cleared when it is destroyed, while the desk itself lives on until
    // DeskShutDown. The pointer is then set to null so that the fixture does not keep a desk
    // already shut down.
    EXPECT_EQ(desk->hMainWnd, nullptr);
    DeskShutDown(desk);
    desk = nullptr;
}

TEST_F(StartUp, TheWholeRunEndsWithTheQuitCodeAndReleasesEverything)
{
    long before = PlatMemLiveBlocks();
    std::string photo = Photo("a.jpg");
    std::vector<std::string> words = {"stitchdesk", photo};
    char *argv[] = {words[0].data(), words[1].data(), nullptr};
    // The quit is posted before the program starts, so its loop ends without any input. Getting 7
    // back shows that the start does not swallow the request and that the code passes through to
    // the caller.
    PlatPostQuitMessage(7);
    EXPECT_EQ(StitchdeskMain(2, argv), 7);
    EXPECT_EQ(PlatMemLiveBlocks(), before);
}

} // namespace

namespace {

TEST(VersionCheck, LabelsAgreeUpToTheirLastDot)
{
    // Each label is cut at its last dot before comparing. "Version 1.0.6" and "Version 1.0.9" both
    // leave "Version 1.0", but "Version 1.0" itself leaves "Version 1" and does not agree. A label
    // without a dot is compared whole, so "Version 1" agrees with itself.
    struct Case {
        const char *kernel;
        const char *editor;
        int agree;
    };
    const Case cases[] = {
        {"Version 1.0.6", "Version 1.0.9", 1},
        {"Version 1.1.0", "Version 1.0.9", 0},
        {"Version 1.0", "Version 1.0.9", 0},
        {"Version 1.0.16", "Version 1.0.9", 1},
        {"Version 10", "Version 1.0.9", 0},
        {"Version 1", "Version 1", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VersionsAgree(c.kernel, c.editor), c.agree) << c.kernel << " / " << c.editor;
}

TEST_F(StartUp, SaveWritesThePanoramicImageAndClearsTheChanges)
{
    ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0);
    // Save is ignored while the buttons are locked, as they are after a start with photographs.
    desk->bButtonsLocked = 0;
    desk->pProject->bModified = 1;
    // Both kinds of change mark are set, the project's and one slot's, since a save has to clear
    // them both.
    desk->pProject->aSlot[0].nEditFlags = kEditedColor;
    std::string out = folder.Path("out.jpg");
    PlatHeadlessQueueFileAnswer(out.c_str());
    Click(desk->aButton[kBtnSave].nX + 10, 10);
    std::FILE *file = std::fopen(out.c_str(), "rb");
    ASSERT_NE(file, nullptr) << "the panoramic image is written";
    std::fclose(file);
    EXPECT_EQ(desk->pProject->bModified, 0);
    EXPECT_EQ(desk->pProject->aSlot[0].nEditFlags, 0);
}

TEST_F(StartUp, TheUndoCommandRestoresTheStateOfTheBuildBefore)
{
    ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0);
    EditorContext *ctx = desk->pProject;
    ctx->aSlot[0].nCropLeft = 6;
    // A direct write to a slot is no build: the flag asks for one, and the paint that the pump
    // delivers carries it out. Only then is there an earlier build, with a crop of 0, to go back
    // to.
    ctx->bNeedsBuild = 1;
    PlatInvalidateWindow(desk->hMainWnd);
    Pump();
    ASSERT_EQ(ctx->bNeedsBuild, 0) << "the paint rebuilt";
    // The checks show what the two commands do: 57643 takes the crop from 6 back to 0, and 57644
    // brings the 6 back.
    Post(PLAT_MSG_COMMAND, 57643, 0);
    Pump();
    EXPECT_EQ(ctx->aSlot[0].nCropLeft, 0) << "undone";
    Post(PLAT_MSG_COMMAND, 57644, 0);
    Pump();
    EXPECT_EQ(ctx->aSlot[0].nCropLeft, 6) << "redone";
}

} // namespace

namespace {

// Each allocation of a start fails in turn: the start goes on with what it
// has after a box, or ends with 0 when a window cannot be made, and the
// close leaves nothing behind either way.
TEST_F(StartUp, EveryAllocationFailureOfTheStartIsSurvived)
{
    const std::vector<std::vector<std::string>> starts = {
        {},
        {Photo("a.jpg"), Photo("b.jpg")},
    };
    long before = PlatMemLiveBlocks();
    for (const auto &args : starts) {
        // The first pass fails allocation 1, the next allocation 2, and so on. When a start ends
        // having attempted fewer than n, the failure never came and all points are covered. A
        // start of 120 allocations would thus take 121 passes, the last one undisturbed.
        for (long n = 1;; ++n) {
            boxes.Clear();
            PlatMemFailAt(n);
            int code = Start(args);
            long attempts = PlatMemAttempts();
            // Failures are switched off before the close, so that only the start is put to the
            // test.
            PlatMemFailAt(0);
            if (desk != nullptr) {
                desk->pProject->bModified = 0;
                EXPECT_TRUE(Close(PLAT_ANSWER_YES)) << args.size() << " files, allocation " << n;
                DeskShutDown(desk);
                desk = nullptr;
            } else {
                // A start that ends without a desk for want of memory returns 0, unlike the -1 of
                // a cancelled file choice.
                EXPECT_EQ(code, 0) << args.size() << " files, allocation " << n;
            }
            // Comparing on each pass ties a leak to the allocation whose failure caused it.
            EXPECT_EQ(PlatMemLiveBlocks(), before) << args.size() << " files, allocation " << n;
            if (attempts < n)
                break;
            // The cap keeps the loop from running for ever if the number of attempts keeps up with
            // n.
            if (n >= 2000) {
                ADD_FAILURE() << "the start makes more allocations than the test expects";
                break;
            }
        }
    }
}

} // namespace
