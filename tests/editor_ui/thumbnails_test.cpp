// The thumbnails window: the strip's order and widths, its drawing and
// selection, reordering by dragging, sprite frames, deleting, scrolling,
// docking under the main window and a failed opening.

#include <string>
#include <vector>

#include "editor/ui/thumbnail_strip.h"
#include "platform/cursor.h"
#include "platform/scroll_bar.h"
#include "platform/window.h"
#include "tests/editor_ui/desk_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// Drives the thumbnails window with messages on the headless platform, then compares the desk's
// entries, the project's slots, window frames and single pixels with values worked out here. A
// test starts a desk through StartWith, posts presses, moves, keys or placements, pumps the queue
// and reads the result. The strip's entries catch up with the project at a repaint, so a test that
// edits slots directly calls Redraw before it reads entries. PostThumb pumps and SendThumb does
// not, which decides whether a check sees the state before or after the repaint. Expected samples
// the stored image itself, so drawing is checked against the source picture.
constexpr int32_t kCaption = PLAT_HEADLESS_CAPTION;
constexpr int32_t kFrame = PLAT_HEADLESS_FRAME;
constexpr int32_t kBar = PLAT_HEADLESS_SCROLL_BAR;
// Client height left under the caption on a screen 1080 pixels high; the docking test uses it to
// push the main window down to the screen's bottom.
constexpr int32_t kFullScreenClient = 1080 - kCaption;

class Thumbnails : public DeskTest {
protected:
    // Starts with photographs of these sizes, named a.jpg, b.jpg and on.
    void StartWith(const std::vector<std::pair<int, int>> &sizes)
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < sizes.size(); ++i) {
            // The names run through single letters, so a start takes at most 26 photographs. The
            // tests rely on slot i having the i-th letter until something reorders or deletes.
            std::string name = std::string(1, static_cast<char>('a' + i)) + ".jpg";
            paths.push_back(Photo(name, sizes[i].first, sizes[i].second, static_cast<int>(i) * 40));
        }
        // A failed ASSERT here returns from this helper only; the calling test goes on. The macro
        // also needs a function that returns void, which is why the starting helpers return
        // nothing.
        ASSERT_EQ(Start(paths), 0);
        ASSERT_TRUE(desk->bThumbsShown);
        // Drops any box seen during the start, so that a test counts only the boxes its own
        // actions bring up.
        boxes.Clear();
    }

    void StartWithSides(int count)
    {
        // The width formulas in the tests rest on this 120 x 90 size: at a strip height of 84 a
        // thumbnail is 84 * 120 / 90 = 112 wide, and its entry 115 with the gap.
        StartWith(std::vector<std::pair<int, int>>(static_cast<size_t>(count), {120, 90}));
    }

    // Makes slot a sprite of frames frames.
    void MakeSprite(int slot, int frames)
    {
        // The slot is changed behind the window's back, so its place in the strip and its width
        // are right only after the Redraw below. That redraw also picks up other slot edits made
        // just before the call.
        desk->pProject->aSlot[slot].nKind = kKindSprite;
        desk->pProject->aSlot[slot].nFrames = frames;
        Redraw();
    }

    void Redraw()
    {
        // Invalidating only marks the window; the repaint, and with it the new list of entries,
        // happens while the queue is pumped.
        PlatInvalidateWindow(desk->hThumbWnd);
        Pump();
    }

    void PostThumb(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        // Pumping straight after the post means that the message and whatever it sets off, a
        // repaint and a due build included, are done when this returns.
        ASSERT_EQ(PlatPostMessage(desk->hThumbWnd, message, wParam, lParam), PLAT_OK);
        Pump();
    }

    void SendThumb(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        // Handles the message at once and leaves the queue alone, so a test can look at flags that
        // the following repaint would clear.
        ASSERT_EQ(PlatSendMessage(desk->hThumbWnd, message, wParam, lParam, nullptr), PLAT_OK);
    }

    // The reference is to a position in the strip, not to an image: after a reorder the same e may
    // show another slot. The index is not checked, so e must be below nThumbs.
    const ThumbEntry &Entry(int e) const { return desk->pThumbs[e]; }

    // A point inside entry e's thumbnail.
    int Inside(int e) const { return Entry(e).nScreenX + Entry(e).nWidth / 2; }

    // The x is taken from the entry's place at the time of the call, scrolling included, and the
    // row 5 lies within the strip's height.
    void Press(int e) { PostThumb(PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_LEFT, PlatMakePoint(Inside(e), 5)); }
    void MoveTo(int x, int y = 5) { PostThumb(PLAT_MSG_MOUSE_MOVE, PLAT_BUTTON_LEFT, PlatMakePoint(x, y)); }
    // The point is the same whichever entry was pressed. A test makes its last MoveTo before this,
    // since the release is expected to end the drag and keep the selection where it is.
    void Release() { PostThumb(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT, PlatMakePoint(0, 5)); }

    std::vector<int> EntrySlots() const
    {
        // Slot numbers in the order of the strip, left to right. Names below goes by slot order
        // instead, so the two differ as soon as the kinds are mixed.
        std::vector<int> slots;
        for (int e = 0; e < desk->nThumbs; ++e)
            slots.push_back(Entry(e).nSlot);
        return slots;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < desk->pProject->nSlots; ++i)
            names.push_back(desk->pProject->aSlot[i].pColorFile);
        return names;
    }

    int CursorShape() const
    {
        PlatCursor cursor = nullptr;
        PlatGetCursor(desk->hThumbWnd, &cursor);
        int shape = 0;
        PlatCursorShape(cursor, &shape);
        return shape;
    }

    std::string Caption() const
    {
        char text[300];
        // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile
        // in a function that returns one. The other reading helpers do the same.
        EXPECT_EQ(PlatGetWindowTitle(desk->hThumbWnd, text, sizeof text), PLAT_OK);
        return text;
    }

    PlatRect Outer(PlatWindow window) const
    {
        // The outer rectangle takes in caption and frame, while ThumbClient and the Place helpers
        // work with the client area. A client placed at x 900 therefore has its outer edge at 900
        // - kFrame.
        PlatRect outer = {};
        EXPECT_EQ(PlatGetWindowFrame(window, &outer), PLAT_OK);
        return outer;
    }

    PlatRect ThumbClient() const
    {
        PlatRect client = {};
        EXPECT_EQ(PlatGetWindowPlace(desk->hThumbWnd, &client), PLAT_OK);
        return client;
    }

    void PlaceThumbs(PlatRect client)
    {
        // Stands for the user moving or sizing the window. The layout may answer by changing the
        // size again, so tests read ThumbClient afterwards instead of trusting the rectangle they
        // passed.
        ASSERT_EQ(PlatPlaceWindow(desk->hThumbWnd, &client), PLAT_OK);
        Pump();
    }

    void PlaceMain(PlatRect client)
    {
        ASSERT_EQ(PlatPlaceWindow(desk->hMainWnd, &client), PLAT_OK);
        Pump();
    }

    uint32_t ThumbPixel(int x, int y) const
    {
        uint32_t pixel = 0;
        PlatRect area = {x, y, 1, 1};
        EXPECT_EQ(PlatHeadlessReadWindow(desk->hThumbWnd, &area, &pixel), PLAT_OK);
        return pixel;
    }

    // The picture's pixel that thumbnail column tx, row ty of entry e shows
    // (for a sprite, of frame k): the nearest one.
    uint32_t Expected(int e, int tx, int ty, int frame = 0) const
    {
        const ImageSlot &slot = desk->pProject->aSlot[Entry(e).nSlot];
        const SvrImageInfo &image = *slot.pImage;
        // The image is stored on its side: each stored row is one column of the picture. Hence
        // nHeight is the picture's width and nWidth its height.
        int width = image.nHeight;
        int left = 0;
        if (slot.nKind == kKindSprite) {
            width /= slot.nFrames;
            // The frames lie side by side in the picture. One of 160 columns and 4 frames has
            // frames 40 wide, and frame 2 starts at column 80.
            left = frame * width;
        }
        const int thumbWidth = Entry(e).nWidth - kThumbGap;
        // Multiplying before the integer division keeps the precision, and the result is cut down
        // to a whole column. For a 120 x 90 picture shown 112 x 84, column 25 reads 25 * 120 / 112
        // = 26 and row 10 reads 10 * 90 / 84 = 10.
        const int px = left + tx * width / thumbWidth;
        const int py = ty * image.nWidth / desk->nStripHeight;
        // The picture's column picks the stored row and its row the 4-byte pixel within it. The
        // bytes lie blue, green, red, so they are turned round for PLAT_RGB.
        const uint8_t *p = image.pBits + px * image.nStride + py * 4;
        return PLAT_RGB(p[2], p[1], p[0]);
    }
};

TEST_F(Thumbnails, OpenDocksUnderTheMainWindowWithThumbnailsOfTheStripsHeight)
{
    StartWithSides(2);
    const PlatRect main = Outer(desk->hMainWnd);
    const PlatRect own = Outer(desk->hThumbWnd);
    EXPECT_TRUE(PlatIsWindowVisible(desk->hThumbWnd));
    EXPECT_EQ(desk->bThumbsDocked, 1);
    EXPECT_EQ(own.nX, main.nX);
    EXPECT_EQ(own.nY, main.nY + main.nHeight);
    EXPECT_EQ(own.nWidth, main.nWidth);
    EXPECT_EQ(own.nHeight, 100); // the start-up height kept
    // Client height 100 less caption and frame: h x W / H + 3.
    const int h = 100 - kCaption - 2 * kFrame;
    EXPECT_EQ(desk->nStripHeight, h);
    ASSERT_EQ(desk->nThumbs, 2);
    // The division cuts off before the 3 is added. The expression must keep this order, or the
    // expected width can be one off.
    EXPECT_EQ(Entry(0).nWidth, h * 120 / 90 + 3);
    EXPECT_EQ(Entry(1).nX, Entry(0).nWidth);
    EXPECT_EQ(desk->nStripLength, 2 * (h * 120 / 90 + 3));
    ASSERT_NE(desk->pThumbWin, nullptr);
    EXPECT_EQ(desk->pThumbWin->hWnd, desk->hThumbWnd);
    EXPECT_EQ(desk->pThumbWin->pBmi, nullptr) << "the header is the main window's";
    EXPECT_EQ(Caption(), "Images");
}

TEST_F(Thumbnails, StripShowsSpritesThenTopsThenSidesAndASpriteOneFrameWide)
{
    StartWith({{120, 90}, {120, 90}, {120, 90}, {160, 40}});
    // No redraw is needed here, as the one in MakeSprite takes in this change too.
    desk->pProject->aSlot[1].nKind = kKindTop;
    MakeSprite(3, 4);
    // Slot 3 is the sprite and slot 1 the top; the sides 0 and 2 follow in slot order.
    EXPECT_EQ(EntrySlots(), (std::vector<int>{3, 1, 0, 2}));
    const int h = desk->nStripHeight;
    // The sprite counts with one frame's width, 160 / 4 = 40, against a height of 40, so its
    // thumbnail is as wide as the strip is high.
    EXPECT_EQ(Entry(0).nWidth, h * (160 / 4) / 40 + 3);
    EXPECT_EQ(Entry(1).nWidth, h * 120 / 90 + 3);
    EXPECT_EQ(Entry(2).nX, Entry(0).nWidth + Entry(1).nWidth);
}

TEST_F(Thumbnails, ThumbnailsShowTheirPicturesAndTheSelectionItsFrames)
{
    StartWithSides(2);
    const int h = desk->nStripHeight;
    for (int e = 0; e < 2; ++e) {
        const int w = Entry(e).nWidth - kThumbGap;
        // Both far corners are among the points, because a scaling that is one pixel off shows up
        // at the last column and row first.
        for (auto [tx, ty] : {std::pair{0, 0}, {w / 2, h / 3}, {w - 1, h - 1}, {5, h - 7}})
            EXPECT_EQ(ThumbPixel(Entry(e).nScreenX + tx, ty), Expected(e, tx, ty))
                << "entry " << e << " at " << tx << "," << ty;
        // The picture ends at column w - 1, so w + 1 is the second column of the gap.
        EXPECT_EQ(ThumbPixel(Entry(e).nScreenX + w + 1, h / 2), kThumbBackground) << "gap";
    }

    Press(1);
    Release();
    EXPECT_EQ(Entry(1).bSelected, 1);
    EXPECT_EQ(Entry(0).bSelected, 0);
    EXPECT_EQ(Caption(), "Images - [b.jpg]");
    const int x = Entry(1).nScreenX;
    const int w = Entry(1).nWidth - kThumbGap;
    for (auto [px, py] : {std::pair{x, 0}, {x + w - 1, h / 2}, {x + w / 2, h - 1}, {x, h - 1}})
        EXPECT_EQ(ThumbPixel(px, py), kThumbOuterFrame) << px << "," << py;
    for (auto [px, py] : {std::pair{x + 1, 1}, {x + w - 2, h / 2}, {x + w / 2, h - 2}})
        EXPECT_EQ(ThumbPixel(px, py), kThumbInnerFrame) << px << "," << py;
    // The selection covers two pixels on each side, outer colour then inner, so (2, 2) is the
    // first pixel that shows the picture again.
    EXPECT_EQ(ThumbPixel(x + 2, 2), Expected(1, 2, 2));
    // Entry 0 lost nothing to the selection.
    EXPECT_EQ(ThumbPixel(Entry(0).nScreenX, 0), Expected(0, 0, 0));

    // A press beside every thumbnail selects none.
    PlaceThumbs({ThumbClient().nX, ThumbClient().nY, 400, ThumbClient().nHeight});
    Press(0);
    Release();
    PostThumb(PLAT_MSG_BUTTON_DOWN, PLAT_BUTTON_LEFT, PlatMakePoint(desk->nStripLength + 1, 5));
    Release();
    EXPECT_EQ(Entry(0).bSelected, 0);
    EXPECT_EQ(Caption(), "Images");
}

TEST_F(Thumbnails, DraggingASideOverItsNeighbourSwapsTheSlotsAndReleaseAsksForABuild)
{
    StartWithSides(3);
    // Marks the slot with a setting besides its name, to show that the whole slot travels with the
    // image and not just the file name.
    desk->pProject->aSlot[0].fGain = 0.5f;
    Press(0);
    EXPECT_EQ(desk->bThumbDrag, 1);
    EXPECT_EQ(PlatGetCapture(), desk->hThumbWnd);
    // Three pixels from its own left edge the pointer is still over the pressed entry, which must
    // not count as a reorder.
    MoveTo(Entry(0).nScreenX + 3); // over itself: nothing
    EXPECT_EQ(desk->bOrderChanged, 0);
    MoveTo(Inside(1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg"}));
    EXPECT_EQ(desk->pProject->aSlot[1].fGain, 0.5f);
    EXPECT_EQ(Entry(1).bSelected, 1);
    EXPECT_EQ(desk->bOrderChanged, 1);
    EXPECT_EQ(CursorShape(), PLAT_CURSOR_MOVE);
    // The order has changed already, yet no build is asked for until the button is released.
    EXPECT_EQ(desk->pProject->bNeedsBuild, 0);

    // Two places on in one move: step by step.
    MoveTo(Inside(2) - 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.jpg", "c.jpg", "a.jpg"}));
    EXPECT_EQ(Entry(2).bSelected, 1);

    // Sent, not posted: a posted release would be followed by the repaint, which builds and clears
    // bNeedsBuild before the next line could see it.
    SendThumb(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT, PlatMakePoint(0, 5));
    EXPECT_EQ(desk->pProject->bNeedsBuild, 1);
    EXPECT_EQ(desk->pProject->bModified, 1);
    EXPECT_EQ(desk->bThumbDrag, 0);
    EXPECT_EQ(desk->bOrderChanged, 0);
    EXPECT_EQ(PlatGetCapture(), nullptr);
    Pump();
    EXPECT_EQ(desk->pProject->bNeedsBuild, 0) << "the repaint rebuilt";
}

TEST_F(Thumbnails, AClickWithoutReorderKeepsABuildThatIsDue)
{
    StartWithSides(2);
    Press(1);
    // Set after the press has been pumped, so that no repaint uses it up. The release must leave
    // the flag as it is, and not overwrite it with the fact that nothing was reordered.
    desk->pProject->bNeedsBuild = 1;
    SendThumb(PLAT_MSG_BUTTON_UP, PLAT_BUTTON_LEFT, PlatMakePoint(0, 5));
    EXPECT_EQ(desk->pProject->bNeedsBuild, 1);
    EXPECT_EQ(desk->pProject->bModified, 0);
    Pump();
}

TEST_F(Thumbnails, ASideDraggedOverASpriteDoesNotReorder)
{
    StartWith({{120, 90}, {120, 90}, {160, 40}});
    MakeSprite(2, 4);
    ASSERT_EQ(EntrySlots(), (std::vector<int>{2, 0, 1}));
    Press(1);
    // Two points of the sprite are tried, its middle and its left edge, so the refusal does not
    // depend on where over the sprite the pointer is.
    MoveTo(Inside(0));
    MoveTo(Entry(0).nScreenX + 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(desk->bOrderChanged, 0);
    EXPECT_EQ(Entry(1).bSelected, 1);
    // Outside the strip's height nothing moves either, and the arrow shows.
    MoveTo(Inside(2), desk->nStripHeight + 2);
    EXPECT_EQ(desk->bOrderChanged, 0);
    EXPECT_EQ(CursorShape(), PLAT_CURSOR_ARROW);
    Release();
}

TEST_F(Thumbnails, AnAnimatedSpriteShowsItsFramesOnePerTick)
{
    StartWith({{120, 90}, {160, 40}});
    MakeSprite(1, 4);
    // The sprite goes before the side, so slot 1 is shown by entry 0.
    ASSERT_EQ(Entry(0).nSlot, 1);
    Press(0);
    Release();
    PostThumb(PLAT_MSG_DOUBLE_CLICK, PLAT_BUTTON_LEFT, PlatMakePoint(Inside(0), 5));
    ASSERT_EQ(Entry(0).bAnimate, 1);
    // The entry is selected by now and has a frame drawn round its edge; the middle column at row
    // 10 stays clear of it.
    const int tx = (Entry(0).nWidth - kThumbGap) / 2;
    std::vector<int> frames;
    for (int tick = 0; tick < 5; ++tick) {
        // Read before the clock advances, so the first value is the frame shown right after the
        // double click. Five rounds over 4 frames also prove the wrap back to 0.
        frames.push_back(Entry(0).nFrame);
        EXPECT_EQ(ThumbPixel(Entry(0).nScreenX + tx, 10), Expected(0, tx, 10, Entry(0).nFrame))
            << "tick " << tick;
        clock.Advance(kThumbPeriodMs);
        Pump();
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 0}));
    // A second double click stops it.
    PostThumb(PLAT_MSG_DOUBLE_CLICK, PLAT_BUTTON_LEFT, PlatMakePoint(Inside(0), 5));
    // The loop advanced five times, which left frame 1 showing. A further full period would bring
    // frame 2 if the animation still ran.
    clock.Advance(kThumbPeriodMs);
    Pump();
    EXPECT_EQ(Entry(0).nFrame, 1);
}

TEST_F(Thumbnails, DeleteAsksAndRemovesAMiddleSideWithTheIndicesAboveIt)
{
    StartWithSides(3);
    EditorContext *ctx = desk->pProject;
    // All three indices point at the slot after the one to be deleted. Once slot 1 is gone the
    // same image sits in slot 1, so each must drop from 2 to 1.
    ctx->nCurSlot = 2;
    ctx->nFirstSide = 2;
    ctx->nSeam = 2;
    Press(1);
    Release();

    boxes.Answer(PLAT_ANSWER_NO);
    PostThumb(PLAT_MSG_KEY_DOWN, PLAT_KEY_DELETE, 0);
    EXPECT_EQ(ctx->nSlots, 3);

    boxes.Answer(PLAT_ANSWER_YES);
    PostThumb(PLAT_MSG_KEY_DOWN, PLAT_KEY_DELETE, 0);
    const std::vector<BoxSeen> seen = boxes.Boxes();
    // The refused question counts too: seen[0] belongs to the first key press and seen[1] to the
    // second. The number in the text is the slot index, counted from 0.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].caption, kAppTitle);
    EXPECT_EQ(seen[1].text, "Delete image 1 [b.jpg]?");
    EXPECT_EQ(seen[1].style & PLAT_BOX_YES_NO, static_cast<unsigned>(PLAT_BOX_YES_NO));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(ctx->nCurSlot, 1);
    EXPECT_EQ(ctx->nFirstSide, 1);
    EXPECT_EQ(ctx->nSeam, 1);
    EXPECT_EQ(ctx->bModified, 1);
    EXPECT_EQ(desk->nThumbs, 2);
    EXPECT_EQ(Entry(0).bSelected + Entry(1).bSelected, 0);
    EXPECT_EQ(Caption(), "Images");
    // The last slot moved down by one, and its old place must not keep a second pointer to the
    // same image.
    EXPECT_EQ(ctx->aSlot[2].pImage, nullptr);
}

// What deleting an image the project cannot do without does: New, with its
// question while there are changes.
struct EndingCase {
    const char *name;
    // Also the number of slots expected to remain when the user refuses.
    int sides;
    int kind;       // the kind slot 0 is given
    bool modified;
};

TEST_F(Thumbnails, DeletingTheOnlySideOrAPanoramaLeadsToNew)
{
    const EndingCase cases[] = {
        {"only side, unchanged", 1, kKindSide, false},
        {"only side, changed", 1, kKindSide, true},
        {"panorama", 2, kKindPanorama, true},
    };
    for (const EndingCase &c : cases) {
        SCOPED_TRACE(c.name);
        StartWithSides(c.sides);
        desk->pProject->aSlot[0].nKind = c.kind;
        Redraw();
        Press(0); // the panorama's group, or the one side, comes first

        Release();
        // Set after the start and the click, directly before the key press, so that neither of
        // them decides which questions are asked.
        desk->pProject->bModified = c.modified ? 1 : 0;
        if (c.modified) {
            // Refused: everything stays.
            boxes.Answer(PLAT_ANSWER_YES);
            // The answers are used in turn: yes to deleting the image, then no to losing the
            // changes. The second one has to stop the whole deletion.
            boxes.Answer(PLAT_ANSWER_NO);
            PostThumb(PLAT_MSG_KEY_DOWN, PLAT_KEY_DELETE, 0);
            ASSERT_EQ(boxes.Boxes().size(), 2u);
            EXPECT_EQ(boxes.Boxes()[1].text, "Are you sure that you want to lose your changes?");
            EXPECT_EQ(desk->pProject->nSlots, c.sides);
            EXPECT_TRUE(desk->bThumbsShown);
            boxes.Answer(PLAT_ANSWER_YES);
        }
        // For a changed project this is the second yes, for the question about the changes. An
        // unchanged one is asked only about the deletion and uses this answer for it.
        boxes.Answer(PLAT_ANSWER_YES);
        PostThumb(PLAT_MSG_KEY_DOWN, PLAT_KEY_DELETE, 0);
        EXPECT_EQ(desk->pProject->nSlots, 0);
        EXPECT_FALSE(desk->bThumbsShown);
        EXPECT_FALSE(PlatIsWindowVisible(desk->hThumbWnd));
        EXPECT_EQ(desk->pThumbWin, nullptr);
        EXPECT_EQ(desk->aButton[kBtnScene].bShown, 0) << "New hid the buttons";
        // Each case starts a desk of its own, so the previous one is taken down by hand. The test
        // framework calls TearDown once more after the last case, so it has to stand two calls in
        // a row.
        TearDown();
        boxes.Clear();
    }
}

TEST_F(Thumbnails, ScrollingStaysWithinTheStripAndMovesThePictures)
{
    StartWithSides(2);
    const PlatRect client = ThumbClient();
    // Moved well away from the main window's edge, and narrow enough that two thumbnails do not
    // fit.
    PlaceThumbs({client.nX + 50, client.nY + 200, 150, 100}); // the user's move
    EXPECT_EQ(desk->bThumbsDocked, 0);
    // The scroll bar takes its height from the client area, and the thumbnails shrink to what is
    // left.
    const int h = 100 - kBar;
    EXPECT_EQ(desk->nStripHeight, h);
    const int width = h * 120 / 90 + 3;
    ASSERT_EQ(desk->nStripLength, 2 * width);
    PlatScrollBar bar = {};
    PlatGetScrollBar(desk->hThumbWnd, &bar);
    EXPECT_EQ(bar.bShown, 1);
    EXPECT_EQ(bar.nMin, 0);
    EXPECT_EQ(bar.nMax, 2 * width - 150);
    EXPECT_EQ(ThumbClient().nWidth, 150) << "a scrolling strip keeps the window's size";

    // The last position brings the strip's right end to the window's right edge. With a bar 16
    // high the strip is 2 * 115 = 230 long, which leaves 80 to scroll.
    const int max = 2 * width - 150;
    // The steps build on one another, each starting from the position before. With a maximum of 80
    // they go 80, 80 (500 is cut down), 80, 70, 0, 0 and 25.
    struct Step {
        int request;
        int thumb;
        int pos;
    } steps[] = {
        {PLAT_SCROLL_PAGE_FORWARD, 0, std::min(80, max)},
        {PLAT_SCROLL_THUMB, 500, max},
        {PLAT_SCROLL_LINE_FORWARD, 0, max},
        {PLAT_SCROLL_LINE_BACK, 0, max - 10},
        {PLAT_SCROLL_PAGE_BACK, 0, 0},
        {PLAT_SCROLL_LINE_BACK, 0, 0},
        {PLAT_SCROLL_THUMB, 25, 25},
    };
    for (const Step &step : steps) {
        PostThumb(PLAT_MSG_HSCROLL, static_cast<uintptr_t>(step.request), step.thumb);
        EXPECT_EQ(desk->nScrollPos, step.pos) << "request " << step.request;
        PlatGetScrollBar(desk->hThumbWnd, &bar);
        EXPECT_EQ(bar.nPos, step.pos);
    }
    EXPECT_EQ(Entry(1).nScreenX, width - 25);
    // At position 25 the window's first column shows column 25 of entry 0.
    EXPECT_EQ(ThumbPixel(0, 10), Expected(0, 25, 10));
    EXPECT_EQ(ThumbPixel(Entry(1).nScreenX + 4, 10), Expected(1, 4, 10));
}

TEST_F(Thumbnails, ANarrowStripGrowsToTheWidthAndAShortOneShrinksTheWindow)
{
    StartWithSides(2);
    const PlatRect client = ThumbClient();
    // Too long at 100 but not at 84: taller thumbnails that fill 250.
    PlaceThumbs({client.nX, client.nY + 300, 250, 100});
    PlatScrollBar bar = {};
    PlatGetScrollBar(desk->hThumbWnd, &bar);
    EXPECT_EQ(bar.bShown, 0);
    // With a bar of 16, two thumbnails at height 84 make 230, so 83 * 250 / 230 + 1 = 91 is the
    // grown height. Each entry is then 121 + 3 = 124 wide and the pair 248, just within 250; at
    // 100 it would be 272.
    const int fitted = (100 - kBar - 1) * 250 / (2 * ((100 - kBar) * 120 / 90 + 3)) + 1;
    EXPECT_EQ(desk->nStripHeight, fitted);
    EXPECT_EQ(ThumbClient().nWidth, 250);
    EXPECT_EQ(ThumbClient().nHeight, fitted);
    EXPECT_EQ(Entry(0).nWidth, fitted * 120 / 90 + 3);

    // Short enough: the undocked window takes the strip's length.
    PlaceThumbs({client.nX, client.nY + 300, 400, 100});
    // At the full height of 100 the strip is 2 * 136 = 272 long. That fits into 400, so no bar is
    // needed and only the width is given up.
    EXPECT_EQ(desk->nStripHeight, 100);
    EXPECT_EQ(ThumbClient().nWidth, 2 * (100 * 120 / 90 + 3));
    EXPECT_EQ(ThumbClient().nHeight, 100);
}

TEST_F(Thumbnails, TheMainWindowTakesADockedWindowAlongAndDocksOneThatComesNear)
{
    StartWithSides(2);
    ASSERT_EQ(desk->bThumbsDocked, 1);
    // Reads both frames anew at each call, so it can be asked again after every move.
    auto under = [this] {
        const PlatRect main = Outer(desk->hMainWnd);
        const PlatRect own = Outer(desk->hThumbWnd);
        return own.nX == main.nX && own.nY == main.nY + main.nHeight && own.nWidth == main.nWidth;
    };
    PlaceMain({300, 150, 480, 360});
    EXPECT_TRUE(under());
    EXPECT_EQ(desk->bThumbsDocked, 1);

    // The user takes it away: it stays where it was put.
    PlaceThumbs({900, 700, 300, 72});
    EXPECT_EQ(desk->bThumbsDocked, 0);
    PlaceMain({320, 150, 480, 360});
    EXPECT_FALSE(under());
    EXPECT_EQ(Outer(desk->hThumbWnd).nX, 900 - kFrame);

    // Brought within 12 pixels of the main window's bottom edge, it docks
    // at the main window's next move.
    const PlatRect main = Outer(desk->hMainWnd);
    const int32_t bottom = main.nY + main.nHeight;
    // The placement is for the client area, so caption and frame are added to put the outer top
    // edge exactly 11 pixels below the main window.
    PlaceThumbs({900, bottom + 11 + kCaption + kFrame, 300, 72});
    PlaceMain({330, 150, 480, 360});
    EXPECT_EQ(desk->bThumbsDocked, 1);
    EXPECT_TRUE(under());
    EXPECT_EQ(ThumbClient().nWidth, 480) << "docked: the main window's width";

    // Moved so low that the pair leaves the screen: undocked, left behind.
    const PlatRect before = Outer(desk->hThumbWnd);
    // The main client then ends 10 pixels above kFullScreenClient. A client 72 high docked below
    // it would reach past 1080.
    PlaceMain({330, kFullScreenClient - 360 - 10, 480, 360});
    EXPECT_EQ(desk->bThumbsDocked, 0);
    EXPECT_EQ(Outer(desk->hThumbWnd).nY, before.nY);
}

TEST_F(Thumbnails, ResizingTheMainWindowPlacesANearWindowUnderItWhateverTheFlag)
{
    StartWithSides(2);
    const PlatRect main = Outer(desk->hMainWnd);
    const int32_t bottom = main.nY + main.nHeight;
    PlaceThumbs({700, bottom + 5 + kCaption + kFrame, 300, 72});
    // Coming near is not enough to dock; the flag is still clear until the main window itself
    // moves.
    ASSERT_EQ(desk->bThumbsDocked, 0);
    const PlatRect client = Client();
    // Only the width changes, so this is a resize and not a move, and the left and bottom edges
    // read before it still hold for the checks below.
    PlaceMain({client.nX, client.nY, 560, client.nHeight});
    const PlatRect own = Outer(desk->hThumbWnd);
    EXPECT_EQ(own.nX, main.nX);
    EXPECT_EQ(own.nY, bottom);
    EXPECT_EQ(desk->bThumbsDocked, 0);
    // Not docked: its layout gives it the strip's length again.
    EXPECT_EQ(own.nWidth, desk->nStripLength + 2 * kFrame);

    // Far from it: a resize leaves it alone.
    PlaceThumbs({700, 900, 300, 72});
    PlaceMain({client.nX, client.nY, 500, client.nHeight});
    EXPECT_EQ(ThumbClient().nY, 900);
}

TEST_F(Thumbnails, ClosingResetsTheCaptionAndTheToggleOpensAgain)
{
    StartWithSides(2);
    Press(0);
    Release();
    EXPECT_EQ(Caption(), "Images - [a.jpg]");
    PostThumb(PLAT_MSG_CLOSE, 0, 0);
    EXPECT_EQ(Caption(), "Images");
    EXPECT_FALSE(desk->bThumbsShown);
    EXPECT_FALSE(PlatIsWindowVisible(desk->hThumbWnd));
    EXPECT_EQ(desk->pThumbWin, nullptr);
    // Closing hides the window and gives up its record, but the window itself lives on for the
    // next opening.
    EXPECT_TRUE(PlatIsWindow(desk->hThumbWnd));
    // The main window's record is whole: its paint still draws.
    PlatInvalidateWindow(desk->hMainWnd);
    Pump();
    // The thumbnails' record shares the display with the main window, so closing it must not take
    // the main window's header along.
    ASSERT_NE(desk->pProject->pDspyInfo->pBmi, nullptr);

    PerformAction(desk, kActThumbnails);
    EXPECT_TRUE(desk->bThumbsShown);
    EXPECT_TRUE(PlatIsWindowVisible(desk->hThumbWnd));
    EXPECT_EQ(Entry(0).bSelected, 0) << "the selection went with the window";
    EXPECT_EQ(desk->bThumbsDocked, 1);
    EXPECT_EQ(ThumbPixel(Entry(0).nScreenX + 3, 3), Expected(0, 3, 3));
}

TEST_F(Thumbnails, DrawingFollowsThePaletteHeaderTheMainWindowReplaces)
{
    StartWithSides(2);
    // The main window realises its palette at every paint, replacing its
    // header: the thumbnails draw through the one it has now.
    PlatInvalidateWindow(desk->hMainWnd);
    Pump();
    EXPECT_NE(desk->pProject->pDspyInfo->pBmi, nullptr);
    Redraw();
    // The record still holds no header of its own, so a header that the main window replaces
    // cannot leave an old pointer behind here.
    EXPECT_EQ(desk->pThumbWin->pBmi, nullptr);
    EXPECT_EQ(ThumbPixel(Entry(1).nScreenX + 7, 9), Expected(1, 7, 9));
}

TEST_F(Thumbnails, AFailedOpenShowsItsBoxAndLeavesNothingOpen)
{
    StartWithSides(2);
    // The start left the window open, and the action toggles. It has to be closed first, so that
    // the runs below begin with an opening.
    PerformAction(desk, kActThumbnails);
    ASSERT_FALSE(desk->bThumbsShown);
    bool opened = false;
    int boxesShown = 0;
    ForEachAllocationFailure(
        [&] {
            // Cleared at each run, so the check sees the box of this attempt alone.
            boxes.Clear();
            PerformAction(desk, kActThumbnails);
            // Noted before the window is closed again, because the check runs when the flag in the
            // desk no longer tells whether the opening worked.
            opened = desk->bThumbsShown != 0;
            if (opened)
                PerformAction(desk, kActThumbnails);
        },
        [&](long) {
            // An attempt that opened the window has no failure to show, and its box list is not
            // looked at.
            if (opened)
                return;
            ++boxesShown;
            EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                                      "Lumenarc Panorama Fatal Error: Could not open edit window, "
                                      "status=1\n"}));
            EXPECT_EQ(desk->pThumbWin, nullptr);
            EXPECT_FALSE(PlatIsWindowVisible(desk->hThumbWnd));
        });
    // Without this the test would pass even if no attempt had failed and the checks above had been
    // skipped throughout.
    EXPECT_GE(boxesShown, 1);
}

TEST_F(Thumbnails, InputWaitsForTheKernelObjects)
{
    StartWithSides(2);
    desk->bKernelReady = 0;
    Press(1);
    EXPECT_EQ(Entry(1).bSelected, 0);
    PostThumb(PLAT_MSG_HSCROLL, PLAT_SCROLL_PAGE_FORWARD, 0);
    EXPECT_EQ(desk->nScrollPos, 0);
    // Put back so that the desk is taken down in the state the start left it in.
    desk->bKernelReady = 1;
}

} // namespace
