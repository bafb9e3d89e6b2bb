// The thumbnails strip's layout: the entries in their order, the window's
// size for a client area, scrolling, and docking under the main window.

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "editor/project/project_model.h"
#include "editor/ui/thumbnail_strip.h"
#include "editor/ui/thumbnails.h"
#include "platform/screen.h"
#include "platform/scroll_bar.h"

namespace {

constexpr int32_t kDockDistance = 12; // closer than this, the window docks

// The kinds of each group of the strip, in the strip's order.
constexpr int kGroups[][2] = {
    {kKindSprite, kKindSprite}, {kKindTop, kKindTop},       {kKindBottom, kKindBottom},
    {kKindPanorama, kKindAnnular}, {kKindSide, kKindSide},
};

PlatFrameMetrics Frame()
{
    PlatFrameMetrics frame = {};
    PlatGetFrameMetrics(&frame);
    return frame;
}

PlatRect OuterOf(PlatWindow window)
{
    PlatRect outer = {};
    PlatGetWindowFrame(window, &outer);
    return outer;
}

// The first row below the rectangle, not its last one: nY 100 with height 50 gives 150, where a
// docked window starts.
int32_t Bottom(const PlatRect &rect)
{
    return rect.nY + rect.nHeight;
}

// Sizes the window's client area, where it is.
void SizeClient(PlatWindow window, int32_t width, int32_t height)
{
    // The place is read first so that only the size changes; when it can't be read, the window is
    // left alone.
    PlatRect client = {};
    if (PlatGetWindowPlace(window, &client) != PLAT_OK)
        return;
    client.nWidth = std::max(width, 0);
    client.nHeight = std::max(height, 0);
    PlatPlaceWindow(window, &client);
}

// The client width that matches the main window's outer width.
int32_t DockedWidth(const DeskContext *desk)
{
    return std::max(OuterOf(desk->hMainWnd).nWidth - 2 * Frame().nFrameWidth, 0);
}

void ResizeThumbWin(DeskContext *desk, int32_t width, int32_t height)
{
    if (desk->pThumbWin != nullptr)
        SvrWinResize(desk->pThumbWin, width, height);
}

// Hiding the bar also zeroes nScrollMax, so ScrollThumbnails then clamps every position to 0.
void ShowScrollBar(DeskContext *desk, bool show)
{
    if (!show)
        desk->nScrollMax = 0;
    PlatShowScrollBar(desk->hThumbWnd, show ? 1 : 0);
}

} // namespace

// Scales the picture's width to the strip's height and adds kThumbGap; a sprite counts one frame
// only. A 400 x 100 sprite of 4 frames at height 50 gives 50 * 100 / 100 = 50 plus the gap. A slot
// without a usable picture still takes up the gap.
int32_t ThumbWidth(const ImageSlot &slot, int32_t height)
{
    if (slot.pImage == nullptr || height <= 0)
        return kThumbGap;
    int32_t width = 0;
    int32_t pictureHeight = 0;
    PictureSize(*slot.pImage, &width, &pictureHeight);
    if (slot.nKind == kKindSprite)
        width /= std::max(slot.nFrames, 1);
    if (pictureHeight <= 0 || width <= 0)
        return kThumbGap;
    const int64_t thumb = int64_t{height} * width / pictureHeight;
    return static_cast<int32_t>(
        std::min<int64_t>(thumb, std::numeric_limits<int32_t>::max() / kThumbEntries) + kThumbGap);
}

// Walks the slots once per group, which puts the groups in strip order and keeps slot order within
// each. Only slot, position and width are written, so an entry's selection and frame stay with its
// place in the table, whichever slot fills it.
void LayThumbEntries(DeskContext *desk, int32_t height)
{
    if (desk->pThumbs == nullptr)
        return;
    const EditorContext &ctx = *desk->pProject;
    const int count = std::clamp(ctx.nSlots, 0, kMaxSlots);
    int entries = 0;
    int32_t x = 0;
    for (const auto &group : kGroups) {
        for (int i = 0; i < count && entries < kThumbEntries; ++i) {
            const int kind = ctx.aSlot[i].nKind;
            if (kind != group[0] && kind != group[1])
                continue;
            ThumbEntry &entry = desk->pThumbs[entries++];
            entry.nSlot = i;
            entry.nX = x;
            entry.nScreenX = x - desk->nScrollPos;
            entry.nWidth = ThumbWidth(ctx.aSlot[i], height);
            x += entry.nWidth;
        }
    }
    // Entries no image fills any more forget their state.
    for (int e = entries; e < kThumbEntries; ++e)
        desk->pThumbs[e] = {};
    desk->nThumbs = entries;
    desk->nStripLength = x;
}

void LayoutThumbnails(DeskContext *desk, int32_t width, int32_t height)
{
    // bThumbLayout turns away a nested call, since sizing the window below may lead back here
    // before the layout is complete.
    if (desk->bThumbLayout || desk->pThumbs == nullptr)
        return;
    desk->bThumbLayout = 1;
    // Must precede LayThumbEntries, which subtracts the scroll position from each nScreenX.
    desk->nScrollPos = 0;
    desk->nStripWidth = width;
    desk->nStripHeight = height;
    ResizeThumbWin(desk, width, height);
    LayThumbEntries(desk, height);
    if (desk->nThumbs >= 1) {
        const int32_t bar = Frame().nScrollBarHeight;
        if (desk->nStripLength > width) {
            desk->nStripHeight = height - bar;
            // Lower thumbnails are also narrower, so a strip too long at full height may fit once
            // the bar's height is taken off; only if it still doesn't is the bar shown.
            LayThumbEntries(desk, height - bar);
            if (desk->nStripLength > width) {
                // The furthest scroll brings the strip's end to the right edge: a strip of 900 in
                // a width of 480 scrolls by up to 420.
                desk->nScrollMax = desk->nStripLength - width;
                PlatSetScrollRange(desk->hThumbWnd, 0, desk->nScrollMax);
                PlatSetScrollPos(desk->hThumbWnd, 0);
                ShowScrollBar(desk, true);
            } else {
                ShowScrollBar(desk, false);
                if (desk->bThumbsDocked)
                    width = DockedWidth(desk);
                // Taller thumbnails that fill the width the strip now leaves.
                const int64_t fitted =
                    int64_t{height - bar - 1} * width / std::max(desk->nStripLength, 1) + 1;
                // With height 100, bar 16, width 480 and a strip of 420 at height 84, fitted is 83
                // * 480 / 420 + 1 = 95, which makes the strip about 475 long.
                desk->nStripHeight = static_cast<int32_t>(std::min<int64_t>(fitted, 2048));
                LayThumbEntries(desk, desk->nStripHeight);
                SizeClient(desk->hThumbWnd, width, desk->nStripHeight);
            }
        } else {
            ShowScrollBar(desk, false);
            width = desk->bThumbsDocked ? DockedWidth(desk) : desk->nStripLength;
            SizeClient(desk->hThumbWnd, width, height);
        }
    }
    desk->nStripWidth = width;
    // Repeated because the width and strip height may have changed since the first call.
    ResizeThumbWin(desk, width, desk->nStripHeight);
    desk->bThumbLayout = 0;
}

// An entry's gap counts as part of it. One at 100 with width 54 is hit from 100 to 153, or from
// 101 when strict; -1 means no entry.
int ThumbEntryAt(const DeskContext *desk, int x, bool strict)
{
    for (int e = 0; e < desk->nThumbs; ++e) {
        const ThumbEntry &entry = desk->pThumbs[e];
        const int left = entry.nScreenX;
        const int right = entry.nScreenX + entry.nWidth;
        if (strict ? x > left && x < right : x >= left && x < right)
            return e;
    }
    return -1;
}

void ScrollThumbnails(DeskContext *desk, int32_t pos)
{
    desk->nScrollPos = std::clamp(pos, 0, std::max(desk->nScrollMax, 0));
    PlatSetScrollPos(desk->hThumbWnd, desk->nScrollPos);
    for (int e = 0; e < desk->nThumbs; ++e)
        desk->pThumbs[e].nScreenX = desk->pThumbs[e].nX - desk->nScrollPos;
    PlatInvalidateWindow(desk->hThumbWnd);
}

void PlaceThumbsUnderMain(DeskContext *desk)
{
    const PlatRect main = OuterOf(desk->hMainWnd);
    const PlatRect own = OuterOf(desk->hThumbWnd);
    const PlatRect place = {main.nX, Bottom(main), main.nWidth, own.nHeight};
    // Set only during the placement, so that code run by it can tell this move from others.
    desk->bPlacingThumbs = 1;
    PlatPlaceWindowFrame(desk->hThumbWnd, &place);
    desk->bPlacingThumbs = 0;
}

int32_t FullScreenClientHeight()
{
    PlatScreen screen = {};
    PlatGetScreen(&screen);
    return screen.nWorkHeight - Frame().nCaptionHeight;
}

void KeepThumbnailsDocked(DeskContext *desk, int resized)
{
    if (!desk->bThumbsShown || desk->pThumbs == nullptr)
        return;
    const PlatRect main = OuterOf(desk->hMainWnd);
    const PlatRect own = OuterOf(desk->hThumbWnd);
    const int32_t limit = FullScreenClientHeight();
    // Compares the main window's new bottom with the thumbnails' old top, so a docked window may
    // fail this after a long move; bThumbsDocked still makes it follow.
    const bool near = std::abs(own.nY - Bottom(main)) < kDockDistance;
    if (resized) {
        if (Bottom(main) + own.nHeight < limit && near)
            PlaceThumbsUnderMain(desk);
        return;
    }
    if (!desk->bThumbsDocked && near)
        desk->bThumbsDocked = 1;
    // Bottom(own) - own.nY is the window's height. With main's bottom at 700, height 130 and limit
    // 820, 830 exceeds the limit and the window undocks, even if it was docked just above.
    if (desk->bThumbsDocked && Bottom(own) + Bottom(main) - own.nY > limit)
        desk->bThumbsDocked = 0;
    if (desk->bThumbsDocked)
        PlaceThumbsUnderMain(desk);
    PlatInvalidateWindow(desk->hThumbWnd);
}
