// The preview: what the window shows is the kernel's view for the
// navigation of the keys and drags; the image choice, the render flags, the
// refinement on release and the preview timer.

#include <functional>

#include "editor/ui/preview.h"
#include "tests/editor_ui/desk_fixture.h"

namespace {

class Preview : public DeskTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg", 120, 90, 40)}), 0);
        // A second view, separate from the program's own. The tests move it by kernel calls while
        // keys and drags move the program's, then compare the two. It starts at home, as the
        // program's does.
        ASSERT_EQ(SvrCreateView(&view), 0);
        Home();
    }

    void TearDown() override
    {
        // The test created this view, so it releases it here; the base class then closes the
        // window and shuts the program down.
        SvrDestroyView(view);
        DeskTest::TearDown();
    }

    // Reads the program's view; Expected reads the same element from the test's view. Index 0 is
    // the azimuth, 1 the tilt and 3 the field of view.
    float Angle(int which) const
    {
        float angles[4] = {};
        SvrGetViewAngles(desk->pProject->hView, angles);
        return angles[which];
    }

    // The test's own view goes through what the program's went through:
    // each step, then a render, which keeps the view inside the panorama.
    std::vector<uint32_t> Step(const std::function<void(SvrHandle)> &step, int flags = 0)
    {
        step(view);
        return Rendered(view, flags);
    }

    // Resets the test's view and renders it. Some callers want the pixels, others call it just to
    // bring the view back in line with the program's.
    std::vector<uint32_t> Home()
    {
        return Step([](SvrHandle v) { SvrViewHome(v); });
    }

    float Expected(int which) const
    {
        float angles[4] = {};
        SvrGetViewAngles(view, angles);
        return angles[which];
    }

    SvrHandle view = nullptr;
};

TEST_F(Preview, TheFirstPaintBuildsAndShowsTheHomeView)
{
    EXPECT_EQ(desk->pProject->bNeedsBuild, 0);
    EXPECT_EQ(PreviewPixels(), Rendered(view, 0));
}

TEST_F(Preview, ArrowKeysTurnAndTiltByTheTurnStep)
{
    struct Case {
        const char *name;
        int key;
        int modifiers;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*expect)(SvrHandle view);
    };
    const Case cases[] = {
        {"right", PLAT_KEY_RIGHT, 0, [](SvrHandle v) { SvrViewRightLeft(v, 1.0f); }},
        {"left", PLAT_KEY_LEFT, 0, [](SvrHandle v) { SvrViewRightLeft(v, -1.0f); }},
        {"up", PLAT_KEY_UP, 0, [](SvrHandle v) { SvrViewUpDown(v, 1.0f); }},
        {"down", PLAT_KEY_DOWN, 0, [](SvrHandle v) { SvrViewUpDown(v, -1.0f); }},
        {"shift up", PLAT_KEY_UP, PLAT_MOD_SHIFT, [](SvrHandle v) { SvrViewInOut(v, -0.05f); }},
        {"shift down", PLAT_KEY_DOWN, PLAT_MOD_SHIFT,
         [](SvrHandle v) { SvrViewInOut(v, 0.05f); }},
    };
    for (const Case &c : cases) {
        // Both views return to home before each case, the program's by its key and the test's by
        // Home, so no case inherits the turns of the one before.
        Key(PLAT_KEY_HOME);
        Home();
        Key(c.key, c.modifiers);
        Key(c.key, c.modifiers);
        // The key went down twice, so the step is applied twice: once here with its pixels
        // dropped, once inside the comparison. Each step has its own render, as each key press was
        // pumped separately.
        Step(c.expect);
        EXPECT_EQ(PreviewPixels(), Step(c.expect)) << c.name;
        EXPECT_FLOAT_EQ(Angle(0), Expected(0)) << c.name;
        EXPECT_FLOAT_EQ(Angle(1), Expected(1)) << c.name;
        EXPECT_FLOAT_EQ(Angle(3), Expected(3)) << c.name;
        // The virtual clock doesn't advance in this test, so renders take no time and the step
        // keeps its value for the next case.
        EXPECT_FLOAT_EQ(desk->fTurnStep, 1.0f) << "a render of no time keeps the step";
    }
}

TEST_F(Preview, KeyMTogglesTheBlendFlagOfTheRender)
{
    EXPECT_EQ(desk->nRenderFlags, 0);
    Key('M');
    EXPECT_EQ(desk->nRenderFlags, SVR_RENDER_BLEND);
    Key('M');
    EXPECT_EQ(desk->nRenderFlags, 0);
}

TEST_F(Preview, ALeftDragTurnsAndTiltsARightDragZooms)
{
    // The panorama's height narrows the home view's field of view.
    const float f = (Expected(3) / 60.0f) * 560.0f / (480.0f + 360.0f);
    ASSERT_LT(Expected(3), 60.0f);
    Mouse(PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_LEFT, 100, 100);
    clock.Advance(200);
    Mouse(PLAT_MSG_MOUSE_MOVE, PLAT_BUTTON_LEFT, 120, 108);
    auto dragged = Step([f](SvrHandle v) {
        SvrViewRightLeft(v, 20 * f * 0.5f);
        SvrViewUpDown(v, 8 * f * -0.25f);
    });
    EXPECT_EQ(PreviewPixels(), dragged);
    EXPECT_FLOAT_EQ(Angle(0), Expected(0));
    EXPECT_FLOAT_EQ(Angle(1), Expected(1));
    // The release refines the frame with anti-aliasing.
    Mouse(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT, 120, 108);
    EXPECT_EQ(desk->bRefineOnRelease, 1);
    // The view doesn't move on release, so it is rendered again without a step and with the flag
    // changed. The check that the result differs from the dragged frame keeps the last comparison
    // from passing when nothing was refined.
    auto refined = Rendered(view, SVR_RENDER_ANTIALIAS);
    EXPECT_NE(refined, dragged);
    EXPECT_EQ(PreviewPixels(), refined);

    // A right drag zooms by 0.01 per pixel of vertical movement.
    Mouse(PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_RIGHT, 100, 100);
    clock.Advance(200);
    Mouse(PLAT_MSG_MOUSE_MOVE, PLAT_BUTTON_RIGHT, 100, 95);
    // Five pixels up give -5 * 0.01 = -0.05, the same zoom as one shift-up key press. The pixels
    // are dropped; the call keeps the test's view in line.
    Step([](SvrHandle v) { SvrViewInOut(v, -5 * 0.01f); });
    EXPECT_FLOAT_EQ(Angle(3), Expected(3));
    EXPECT_LT(Angle(3), 60.0f);
    Mouse(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_RIGHT, 100, 110);
    EXPECT_EQ(desk->bTiltDrag, 1) << "after the release left drags tilt again";
}

TEST_F(Preview, AnUnmovingHeldButtonRendersAtMostEvery100Ms)
{
    Mouse(PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_LEFT, 100, 100);
    clock.Advance(200);
    Mouse(PLAT_MSG_MOUSE_MOVE, PLAT_BUTTON_LEFT, 110, 100);
    float azimuth = Angle(0);
    // The activity time serves as the sign that a move was handled: it stays the same when the
    // move is skipped and changes when it is not.
    uint32_t activity = desk->tActivity;
    clock.Advance(50);
    Mouse(PLAT_MSG_MOUSE_MOVE, PLAT_BUTTON_LEFT, 110, 100);
    EXPECT_EQ(desk->tActivity, activity) << "skipped within 100 ms";
    // Now 150 ms have passed since the last move that was handled, the skipped one not counting,
    // so this one gets through.
    clock.Advance(100);
    Mouse(PLAT_MSG_MOUSE_MOVE, PLAT_BUTTON_LEFT, 110, 100);
    EXPECT_NE(desk->tActivity, activity);
    EXPECT_FLOAT_EQ(Angle(0), azimuth) << "a drag of no distance";
    Mouse(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT, 110, 100);
}

TEST_F(Preview, TabAndTheCharactersStepThroughTheImages)
{
    // A reference, not a copy: the checks below read the current slot as each key changes it.
    const EditorContext &ctx = *desk->pProject;
    // The width of a side is the sum of its angles left and right of its axis.
    float width0 = ctx.aSlot[0].fLeftAngle + ctx.aSlot[0].fRightAngle;
    Key(PLAT_KEY_TAB);
    EXPECT_EQ(ctx.nCurSlot, 1);
    // Turned to the second side: home, then right by the first's width.
    EXPECT_EQ(PreviewPixels(), Step([width0](SvrHandle v) {
                  SvrViewHome(v);
                  SvrViewRightLeft(v, width0);
              }));
    EXPECT_FLOAT_EQ(Angle(0), Expected(0));
    Key(PLAT_KEY_TAB, PLAT_MOD_SHIFT);
    EXPECT_EQ(ctx.nCurSlot, 0);
    EXPECT_EQ(PreviewPixels(), Home());
    Char('=');
    EXPECT_EQ(ctx.nCurSlot, 1);
    Char('-');
    EXPECT_EQ(ctx.nCurSlot, 0);
    Char('+');
    EXPECT_EQ(ctx.nCurSlot, 0) << "two forward of two images";
    // Keypad +: its key-down and its character, three forward.
    Post(PLAT_MSG_KEY_DOWN, PLAT_KEY_PAD_ADD, 0);
    Post(PLAT_MSG_CHAR, '+', 0);
    Pump();
    EXPECT_EQ(ctx.nCurSlot, 1);
}

TEST_F(Preview, HomeAndTheKeypadReturnAndLevelTheView)
{
    Key(PLAT_KEY_RIGHT);
    Key(PLAT_KEY_DOWN);
    // Two steps with a render each, matching the two key presses, which were pumped one by one.
    Step([](SvrHandle v) { SvrViewRightLeft(v, 1.0f); });
    Step([](SvrHandle v) { SvrViewUpDown(v, -1.0f); });
    // The view must be tilted first, or levelling it would have nothing to show.
    ASSERT_NE(Angle(1), 0.0f);
    Key(PLAT_KEY_PAD_0 + 5);
    EXPECT_EQ(PreviewPixels(), Step([](SvrHandle v) { SvrViewLevel(v); }));
    EXPECT_NEAR(Angle(1), 0.0f, 1e-6);
    // Levelling removes the tilt and leaves the azimuth where the right key put it; keypad 8 below
    // resets both.
    EXPECT_FLOAT_EQ(Angle(0), Expected(0));
    Key(PLAT_KEY_PAD_0 + 8);
    EXPECT_EQ(PreviewPixels(), Home());
    EXPECT_FLOAT_EQ(Angle(0), Expected(0));
}

TEST_F(Preview, ThePreviewTimerTicksEvery100Ms)
{
    uint32_t before = desk->tActivity;
    clock.Advance(100);
    Pump();
    EXPECT_NE(desk->tActivity, before);
    // The stop is a posted message, so it takes effect in the pump. The 300 ms that follow would
    // otherwise be three ticks.
    Post(kMsgStopTimer, 0, 0);
    Pump();
    before = desk->tActivity;
    clock.Advance(300);
    Pump();
    EXPECT_EQ(desk->tActivity, before) << "message 1030 stops the timer";
}

TEST_F(Preview, ADoubleClickOnAnEmptyPreviewAsksForSideImages)
{
    PerformAction(desk, kActCloseProject);
    Pump();
    EXPECT_EQ(desk->pProject->nSlots, 0);
    std::string photo = Photo("c.jpg");
    // Queued before the double click, because the dialog opens while Mouse pumps and takes its
    // answer from the queue at once.
    PlatHeadlessQueueFileAnswer(photo.c_str());
    Mouse(PLAT_MSG_DOUBLE_CLICK, PLAT_BUTTON_LEFT, 100, 100);
    ASSERT_EQ(PlatHeadlessFileDialogCount(), 1);
    EXPECT_STREQ(PlatHeadlessFileDialog(0)->pszTitle, "Import Side Image(s)");
    EXPECT_STREQ(PlatHeadlessFileDialog(0)->pszFilterPattern, "*.tif;*.gif;*.jpg");
    EXPECT_EQ(desk->pProject->nSlots, 1);
    EXPECT_EQ(desk->bProjectOpen, 1);
    EXPECT_TRUE(PlatIsWindowVisible(desk->hThumbWnd));
}

} // namespace

namespace {

TEST_F(Preview, APaintAfterBlendingWasSwitchedOnRebuildsAndBlends)
{
    EditorContext *ctx = desk->pProject;
    // The starting value has to be 0 for the later check to show that the blend moved the axis.
    ASSERT_EQ(ctx->aSlot[1].fAzimuth, 0.0f);
    PerformAction(desk, kActBlend);
    // Switching the blend on just marks the panorama as out of date; the build happens in the
    // paint during the pump.
    EXPECT_EQ(ctx->bNeedsBuild, 1);
    Pump();
    EXPECT_EQ(ctx->bNeedsBuild, 0);
    EXPECT_GT(ctx->aSlot[1].fAzimuth, 0.0f) << "the blend placed the second side's axis";
    EXPECT_EQ(PreviewPixels(), Rendered(view, 0)) << "the blended panorama is shown";
    ctx->bModified = 0;
}

TEST_F(Preview, ANewSizeMovesTheButtonsAndRendersAtTheNewSize)
{
    PlatRect place = {kMainX, kMainY, 640, 400};
    ASSERT_EQ(PlatPlaceWindow(desk->hMainWnd, &place), PLAT_OK);
    Pump();
    // Five buttons share the 640 pixels, 128 each, and the last one starts at 4 * 128 = 512.
    EXPECT_EQ(desk->aButton[kBtnSave].nX, 512);
    EXPECT_EQ(desk->aButton[kBtnSave].nWidth, 128);
    EXPECT_EQ(desk->pProject->pDspyInfo->nWidth, 640);
    EXPECT_EQ(desk->pProject->pDspyInfo->nHeight, 400);
    EXPECT_EQ(desk->pProject->pViewImage->nHeight, 400 - kButtonBarHeight);
    // Rendered takes its size from the window's current record, so it follows the new size and
    // compares like with like.
    EXPECT_EQ(PreviewPixels(), Rendered(view, 0));
}

TEST_F(Preview, NewAsksAboutChangesThenEmptiesTheProject)
{
    EditorContext *ctx = desk->pProject;
    ctx->bModified = 1;
    // A value other than the default of 45, so that the check below proves the camera was reset.
    ctx->camera.fFocalLength = 80.0f;
    boxes.Answer(PLAT_ANSWER_NO);
    Post(PLAT_MSG_COMMAND, kCmdNew, 0);
    Pump();
    EXPECT_EQ(ctx->nSlots, 2) << "No keeps the project";
    boxes.Answer(PLAT_ANSWER_YES);
    Post(PLAT_MSG_COMMAND, kCmdNew, 0);
    Pump();
    // One box for each command: the answer No ends the first without touching the project, and Yes
    // lets the second go on.
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(ctx->nSlots, 0);
    EXPECT_EQ(desk->bProjectOpen, 0);
    EXPECT_FALSE(PlatIsWindowVisible(desk->hThumbWnd));
    for (int k = 0; k < kButtons; ++k)
        EXPECT_EQ(desk->aButton[k].bShown, 0);
    EXPECT_FLOAT_EQ(ctx->camera.fFocalLength, 45.0f);
    EXPECT_NEAR(ctx->camera.fHorzFov, 43.6f, 0.05f);
    EXPECT_EQ(ctx->nSearchMode, kSearchBroad);
    EXPECT_EQ(ctx->nPatternMode, kPatternMedium);
    EXPECT_EQ(ctx->bAlignAll, 1);
    EXPECT_EQ(PixelsOf(PreviewPixels(), 0x808080u) > 0, true) << "the empty preview is grey";
}

TEST_F(Preview, AnEightBitScreenShowsThePreviewInTheColourCube)
{
    // SetUp has already started the program at the usual depth, so it is shut down and started
    // again under the 8-bit setting. Calling the base version by name leaves the test's view
    // alive, to be destroyed once in the normal TearDown.
    DeskTest::TearDown();
    ScreenBitsSetting bits("8");
    ASSERT_EQ(Start({Photo("a.jpg"), Photo("b.jpg")}), 0);
    EXPECT_EQ(desk->pProject->pDspyInfo->nDisplayBits, 8);
    auto pixels = PreviewPixels();
    // A colour is in the cube when each of its three channels is a multiple of 85: 0, 85, 170 or
    // 255, four levels and so 4 * 4 * 4 = 64 colours. 0x55AAFF passes; the grey 0x808080 fails, as
    // 128 mod 85 is 43.
    auto cube = [](uint32_t c) {
        for (int shift : {0, 8, 16}) {
            uint32_t v = (c >> shift) & 0xFF;
            if (v % 85 != 0)
                return false;
        }
        return true;
    };
    int inCube = 0;
    for (uint32_t pixel : pixels)
        inCube += cube(pixel) ? 1 : 0;
    EXPECT_EQ(inCube, static_cast<int>(pixels.size())) << "dithered to the 64 cube colours";
    EXPECT_GT(PixelsOf(pixels, pixels[0]), 0);
    // A preview left entirely black would also lie in the cube, so at least two colours are
    // required.
    EXPECT_LT(PixelsOf(pixels, pixels[0]), static_cast<int>(pixels.size())) << "not one colour";
}

} // namespace
