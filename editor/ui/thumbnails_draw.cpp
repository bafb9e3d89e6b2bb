// Drawing the thumbnails strip: a scaled copy of each visible picture (a
// sprite's frame shown) copied through the kernel, the selection's frame,
// the gaps in the window's colour; and the window's caption.

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/project/project_model.h"
#include "editor/ui/thumbnail_strip.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "shared/control_text/box_text.h"

namespace {

constexpr const char *kCaption = "Images";

// The part of the picture a thumbnail shows: columns left to left + width - 1
// (one frame of a sprite), all its rows.
struct PictureArea {
    int32_t nLeft;
    int32_t nWidth;
    int32_t nHeight;
};

// The part of a width x height thumbnail the window shows: its columns
// first to first + count - 1.
struct ThumbPart {
    int32_t nFirst;
    int32_t nCount;
    int32_t nWidth;
    int32_t nHeight;
};

bool RasterHolds(const SvrImageInfo &image)
{
    const int64_t bytes = image.nBytesPerPixel;
    return image.pBits != nullptr && (bytes == 1 || bytes == 4) && image.nWidth > 0 &&
           image.nHeight > 0 && image.nStride >= image.nWidth * bytes &&
           int64_t{image.nStride} * image.nHeight <= image.nSize;
}

// A bottom-up record of the part, each pixel the nearest of the picture's
// (source is transposed: picture column x is raster row x). Status 1 when
// the pixels cannot be allocated, 17 for a source without a usable raster.
int MakeScaledCopy(const SvrImageInfo &source, const PictureArea &area, const ThumbPart &part,
                   SvrImageInfo *copy)
{
    *copy = {};
    if (!RasterHolds(source) || area.nLeft + area.nWidth > source.nHeight ||
        area.nHeight > source.nWidth)
        return SVR_MISSING;
    const int32_t bytes = source.nBytesPerPixel;
    const int64_t stride = (int64_t{part.nCount} * bytes + 3) / 4 * 4;
    const int64_t size = stride * part.nHeight;
    if (size > INT32_MAX)
        return SVR_OUT_OF_MEMORY;
    auto *pixels = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(size)));
    if (pixels == nullptr)
        return SVR_OUT_OF_MEMORY;
    for (int32_t ty = 0; ty < part.nHeight; ++ty) {
        const int64_t py = int64_t{ty} * area.nHeight / part.nHeight;
        uint8_t *out = pixels + (part.nHeight - 1 - ty) * stride;
        for (int32_t tx = 0; tx < part.nCount; ++tx) {
            const int64_t px =
                area.nLeft + int64_t{part.nFirst + tx} * area.nWidth / part.nWidth;
            std::memcpy(out + int64_t{tx} * bytes, source.pBits + px * source.nStride + py * bytes,
                        static_cast<size_t>(bytes));
        }
    }
    copy->nWidth = part.nCount;
    copy->nHeight = part.nHeight;
    copy->nBytesPerPixel = bytes;
    copy->nStride = static_cast<int32_t>(stride);
    copy->nSize = static_cast<int32_t>(size);
    copy->pBits = pixels;
    copy->nDisplayStride = (part.nCount + 3) / 4 * 4;
    copy->bDisplayStale = 1;
    return SVR_OK;
}

PictureArea AreaOf(const ImageSlot &slot, const ThumbEntry &entry)
{
    int32_t width = 0;
    int32_t height = 0;
    PictureSize(*slot.pImage, &width, &height);
    if (slot.nKind != kKindSprite)
        return {0, width, height};
    const int32_t frames = std::max(slot.nFrames, 1);
    const int32_t frameWidth = width / frames;
    return {(entry.nFrame % frames) * frameWidth, frameWidth, height};
}

// The shared pieces of the main window's record, as they are now.
void ShareDisplay(SvrWinInfo *copy, const SvrWinInfo &display)
{
    copy->hInstance = display.hInstance;
    copy->hPalette = display.hPalette;
    copy->pBmi = display.pBmi;
    copy->pIndexMap = display.pIndexMap;
    copy->nColors = display.nColors;
    copy->nDisplayBits = display.nDisplayBits;
}

void Fill(PlatWindow window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color)
{
    const PlatRect rect = {x, y, width, height};
    PlatFillRect(window, &rect, color);
}

// A one-pixel frame along the rectangle's border.
void FrameRect(PlatWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t color)
{
    if (width < 1 || height < 1)
        return;
    Fill(window, x, y, width, 1, color);
    Fill(window, x, y + height - 1, width, 1, color);
    Fill(window, x, y, 1, height, color);
    Fill(window, x + width - 1, y, 1, height, color);
}

// One thumbnail, the part inside the client width; 0 or the copy's status.
int DrawThumbnail(DeskContext *desk, const ThumbEntry &entry, int32_t clientWidth)
{
    const ImageSlot &slot = desk->pProject->aSlot[entry.nSlot];
    const int32_t width = entry.nWidth - kThumbGap;
    const int32_t height = desk->nStripHeight;
    const int32_t first = std::max(0, -entry.nScreenX);
    const int32_t last = std::min(width, clientWidth - entry.nScreenX);
    int status = SVR_OK;
    if (slot.pImage != nullptr && last > first && height > 0) {
        SvrImageInfo copy;
        status = MakeScaledCopy(*slot.pImage, AreaOf(slot, entry),
                                {first, last - first, width, height}, &copy);
        if (status == SVR_OK) {
            desk->pThumbWin->xDest = static_cast<int16_t>(entry.nScreenX + first);
            desk->pThumbWin->yDest = 0;
            status = SvrWinCopy(desk->pThumbWin, &copy);
        }
        SvrImageFree(&copy);
    }
    if (entry.bSelected) {
        FrameRect(desk->hThumbWnd, entry.nScreenX, 0, width, height, kThumbOuterFrame);
        FrameRect(desk->hThumbWnd, entry.nScreenX + 1, 1, width - 2, height - 2,
                  kThumbInnerFrame);
    }
    Fill(desk->hThumbWnd, entry.nScreenX + width, 0, kThumbGap, height, kThumbBackground);
    return status;
}

} // namespace

void UnshareDisplay(SvrWinInfo *copy)
{
    copy->hPalette = nullptr;
    copy->pBmi = nullptr;
    copy->pIndexMap = nullptr;
}

int DrawThumbnails(DeskContext *desk)
{
    const SvrWinInfo *display = desk->pProject->pDspyInfo;
    if (desk->pThumbWin == nullptr || desk->pThumbs == nullptr || display == nullptr)
        return SVR_MISSING;
    ShareDisplay(desk->pThumbWin, *display);
    LayThumbEntries(desk, desk->nStripHeight);
    PlatRect client = {};
    PlatGetWindowPlace(desk->hThumbWnd, &client);
    int status = SVR_OK;
    for (int e = 0; e < desk->nThumbs; ++e) {
        const ThumbEntry &entry = desk->pThumbs[e];
        if (entry.nScreenX >= client.nWidth)
            break;
        if (entry.nScreenX + entry.nWidth <= 0)
            continue;
        int drawn = DrawThumbnail(desk, entry, client.nWidth);
        if (status == SVR_OK)
            status = drawn;
    }
    UnshareDisplay(desk->pThumbWin);
    const int32_t end = desk->nStripLength - desk->nScrollPos;
    Fill(desk->hThumbWnd, end, 0, client.nWidth - end, desk->nStripHeight, kThumbBackground);
    Fill(desk->hThumbWnd, 0, desk->nStripHeight, client.nWidth,
         client.nHeight - desk->nStripHeight, kThumbBackground);
    return status;
}

void UpdateThumbCaption(DeskContext *desk)
{
    std::string caption = kCaption;
    bool selected = false;
    for (int e = 0; e < desk->nThumbs; ++e) {
        const ThumbEntry &entry = desk->pThumbs[e];
        if (!entry.bSelected)
            continue;
        const char *name = desk->pProject->aSlot[entry.nSlot].pColorFile;
        caption += selected ? " " : " - [";
        caption += name != nullptr ? name : "";
        selected = true;
    }
    if (selected)
        caption += "]";
    if (caption.size() > static_cast<size_t>(kBoxTextMax))
        caption.resize(static_cast<size_t>(kBoxTextMax));
    PlatSetWindowTitle(desk->hThumbWnd, caption.c_str());
}
