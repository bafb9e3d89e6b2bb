// The slot adder: an image just read becomes a slot, or adds the layers a
// slot lacks. Every buffer is copied before anything in the slot changes,
// so that a copy that cannot be allocated leaves the slot as it was.

#include <algorithm>
#include <cstring>

#include "editor/project/image_import.h"
#include "editor/project/project_model.h"
#include "platform/memory.h"

namespace {

constexpr int kReadBits = 24;
constexpr int kReadPaletteSize = 80;

bool HasRaster(const SvrImageInfo &image)
{
    return image.pBits != nullptr && image.nSize > 0;
}

bool HasDepth(const SvrImageInfo &image)
{
    return image.pDepth != nullptr && image.nWidth > 0 && image.nHeight > 0;
}

bool HasLink(const SvrImageInfo &image)
{
    return image.pLink != nullptr && image.nLinkWidth > 0 && image.nLinkHeight > 0;
}

// Entries x rows of one byte; both are positive int32 values.
size_t PlaneBytes(int32_t entries, int32_t rows)
{
    return static_cast<size_t>(entries) * static_cast<size_t>(rows);
}

template <typename T>
T *CopyBlock(const T *source, size_t count)
{
    auto *copy = static_cast<T *>(PlatMallocArray(count, sizeof(T)));
    if (copy != nullptr)
        std::memcpy(copy, source, count * sizeof(T));
    return copy;
}

// A cleared plane of entries x rows holding the rows and entries it shares
// with the source plane.
uint8_t *FittedPlane(const uint8_t *source, int32_t sourceEntries, int32_t sourceRows,
                     int32_t entries, int32_t rows)
{
    // The plane starts cleared, so whatever the source does not cover reads as zero. Fitting a
    // plane of 4 entries x 3 rows to 6 x 2 copies 4 bytes into rows 0 and 1 and leaves the last 2
    // bytes of each at zero.
    auto *plane = static_cast<uint8_t *>(PlatCalloc(PlaneBytes(entries, rows), 1));
    if (plane == nullptr)
        return nullptr;
    const size_t shared = static_cast<size_t>(std::min(entries, sourceEntries));
    for (int32_t row = 0; row < std::min(rows, sourceRows); ++row)
        std::memcpy(plane + PlaneBytes(entries, row), source + PlaneBytes(sourceEntries, row),
                    shared);
    return plane;
}

// What one fill allocates, and what of the slot it replaces. Nothing is
// attached to the slot until every allocation has succeeded.
struct Fill {
    SvrImageInfo next = {};          // what the slot's image becomes
    SvrImageInfo *record = nullptr;  // a new slot's image record
    SvrImageInfo *projected = nullptr;
    uint8_t *bits = nullptr;
    SvrPaletteEntry *palette = nullptr;
    uint8_t *depth = nullptr;
    uint8_t *link = nullptr;
    char *names[3] = {};             // colour, depth, link
    bool failed = false;

    // Only the slot's own buffers that the new record no longer holds.
    void *replaced[3] = {};

    // Notes a failed allocation and passes the block on. The flag stays set once raised, so a run
    // of allocations can be made without a test after each; FillSlot and CopyImageRecord look at
    // it once at the end.
    template <typename T>
    T *Check(T *block)
    {
        failed = failed || block == nullptr;
        return block;
    }

    // Frees the new blocks only. next and replaced may point at buffers the slot still owns, so
    // neither is touched here.
    void Abandon()
    {
        PlatFree(record);
        PlatFree(projected);
        PlatFree(bits);
        PlatFree(palette);
        PlatFree(depth);
        PlatFree(link);
        for (char *name : names)
            PlatFree(name);
    }
};

// Puts a copy of the raster into next; current is null when there is no earlier record. FillSlot
// comes here only when the slot has no pBits, so there is no old raster to put on the replaced
// list.
void AddRaster(const SvrImageInfo &image, const SvrImageInfo *current, Fill &fill)
{
    SvrImageInfo &next = fill.next;
    fill.bits = fill.Check(CopyBlock(image.pBits, static_cast<size_t>(image.nSize)));
    if (image.pPalette != nullptr && image.nColors > 0)
        fill.palette =
            fill.Check(CopyBlock(image.pPalette, static_cast<size_t>(image.nColors)));
    if (current != nullptr) {
        fill.replaced[0] = current->pPalette;
        fill.replaced[1] = current->pDisplay;
    }
    // A depth map already in the slot is fitted to the raster's size.
    if (current != nullptr && HasDepth(*current) &&
        (current->nWidth != image.nWidth || current->nHeight != image.nHeight)) {
        // next began as a copy of *current, so a depth map of the right size simply stays
        // attached; only a refitted one sends the old map to replaced.
        fill.depth = fill.Check(FittedPlane(current->pDepth, current->nWidth, current->nHeight,
                                            image.nWidth, image.nHeight));
        fill.replaced[2] = current->pDepth;
        next.pDepth = fill.depth;
    }
    next.pBits = fill.bits;
    next.pPalette = fill.palette;
    next.nColors = fill.palette != nullptr ? image.nColors : 0;
    next.nWidth = image.nWidth;
    next.nHeight = image.nHeight;
    next.nBytesPerPixel = image.nBytesPerPixel;
    next.nStride = image.nStride;
    next.nSize = image.nSize;
    next.pDisplay = nullptr;
    next.nDisplayStride = image.nDisplayStride;
    next.bDisplayStale = 1;
    CopyChromaKey(image, &next);
}

void AddDepth(const SvrImageInfo &image, Fill &fill)
{
    SvrImageInfo &next = fill.next;
    // next already holds the raster when the image brings both, so AddRaster must run first. A
    // depth map takes the raster's size if there is one, since both share nWidth and nHeight;
    // otherwise it sets that size itself.
    if (HasRaster(next)) {
        fill.depth = fill.Check(
            FittedPlane(image.pDepth, image.nWidth, image.nHeight, next.nWidth, next.nHeight));
    } else {
        fill.depth = fill.Check(CopyBlock(image.pDepth, PlaneBytes(image.nWidth, image.nHeight)));
        next.nWidth = image.nWidth;
        next.nHeight = image.nHeight;
    }
    next.pDepth = fill.depth;
    next.fDepthOffset = image.fDepthOffset;
    next.fDepthScale = image.fDepthScale;
}

void AddLink(const SvrImageInfo &image, Fill &fill)
{
    fill.link = fill.Check(CopyBlock(image.pLink, PlaneBytes(image.nLinkWidth, image.nLinkHeight)));
    fill.next.pLink = fill.link;
    fill.next.nLinkWidth = image.nLinkWidth;
    fill.next.nLinkHeight = image.nLinkHeight;
}

} // namespace

void CopyChromaKey(const SvrImageInfo &from, SvrImageInfo *to)
{
    to->nPaintLevel = from.nPaintLevel;
    to->nChromaKey = from.nChromaKey;
    to->nRedLow = from.nRedLow;
    to->nRedHigh = from.nRedHigh;
    to->nGreenLow = from.nGreenLow;
    to->nGreenHigh = from.nGreenHigh;
    to->nBlueLow = from.nBlueLow;
    to->nBlueHigh = from.nBlueHigh;
}

int32_t ReadProjectImage(const char *file, int kind, int layer, SvrImageInfo *record, int *frames,
                         float *rate)
{
    *frames = 1;
    *rate = 1.0f;
    if (kind == kKindSprite)
        return _SvrSpriteRead(file, 0, record, layer, kReadBits, kReadPaletteSize, frames, rate);
    return _SvrImageRead(file, 0, record, layer, kReadBits, kReadPaletteSize);
}

// Adds the layers the slot lacks and keeps those it has: a slot with a raster, given an image with
// raster and depth, takes the depth alone. All allocations come first, and the slot changes only
// after the test of fill.failed, past which no step can fail.
int32_t FillSlot(const EditorContext &ctx, ImageSlot *slot, const SvrImageInfo &image,
                 const char *file, int kind, float a, float b, int32_t v)
{
    const SvrImageInfo *current = slot->pImage;
    const bool isNew = current == nullptr;
    const bool added[3] = {HasRaster(image) && (isNew || current->pBits == nullptr),
                           HasDepth(image) && (isNew || current->pDepth == nullptr),
                           HasLink(image) && (isNew || current->pLink == nullptr)};
    Fill fill;
    if (!isNew)
        fill.next = *current;
    if (added[SVR_LAYER_COLOR])
        AddRaster(image, current, fill);
    if (added[SVR_LAYER_DEPTH])
        AddDepth(image, fill);
    if (added[SVR_LAYER_LINK])
        AddLink(image, fill);
    for (int layer = 0; layer < 3; ++layer)
        if (added[layer] && file != nullptr)
            fill.names[layer] = fill.Check(PlatStrdup(file));
    if (isNew)
        fill.record = fill.Check(static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo))));
    if (slot->pProjected == nullptr)
        fill.projected =
            fill.Check(static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo))));
    if (fill.failed) {
        fill.Abandon();
        return svr_status_code(kSiteSlotAdder, SVR_OUT_OF_MEMORY);
    }

    // Old buffers go only now: until the test above had passed, the slot still had to be usable as
    // it was.
    for (void *block : fill.replaced)
        PlatFree(block);
    for (int layer = 0; layer < 3; ++layer) {
        if (fill.names[layer] == nullptr)
            continue;
        char **name = SlotLayerName(slot, layer);
        PlatFree(*name);
        *name = fill.names[layer];
    }
    // An existing record is overwritten in place, so slot->pImage keeps its address when layers
    // are added.
    if (isNew)
        slot->pImage = fill.record;
    *slot->pImage = fill.next;
    if (slot->pProjected == nullptr)
        slot->pProjected = fill.projected;
    slot->nKind = kind;
    // A depth or link map added to an existing slot leaves its geometry alone; a first image or a
    // first raster sets it anew from the picture size.
    if (isNew || added[SVR_LAYER_COLOR]) {
        int32_t width = 0;
        int32_t height = 0;
        PictureSize(*slot->pImage, &width, &height);
        InitSlotGeometry(ctx, slot, kind, width, height, a, b, v);
    }
    if (isNew || added[0] || added[1] || added[2])
        slot->bLoaded = 1;
    return SVR_OK;
}

// Makes an independent record with its own raster, palette, depth and link buffers, or returns
// null with nothing left allocated. The display raster is not copied: AddRaster leaves it null and
// stale.
SvrImageInfo *CopyImageRecord(const SvrImageInfo &image)
{
    Fill fill;
    // Copied up front because AddRaster, which copies it too, is skipped for an image without a
    // raster.
    CopyChromaKey(image, &fill.next);
    if (HasRaster(image))
        AddRaster(image, nullptr, fill);
    if (HasDepth(image))
        AddDepth(image, fill);
    if (HasLink(image))
        AddLink(image, fill);
    fill.record = fill.Check(static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo))));
    if (fill.failed) {
        fill.Abandon();
        return nullptr;
    }
    *fill.record = fill.next;
    return fill.record;
}

int32_t AddImageToSlot(EditorContext *ctx, const SvrImageInfo &image, const char *file, int kind,
                       float a, float b, int32_t v, int *slotIndex)
{
    // An index outside the table is not an error: the call adds nothing, leaves the index and
    // returns SVR_OK.
    if (*slotIndex < 0 || *slotIndex >= kMaxSlots)
        return SVR_OK;
    int32_t status = FillSlot(*ctx, &ctx->aSlot[*slotIndex], image, file, kind, a, b, v);
    // The index moves on only after success, so the next image can use the slot a failed one did
    // not fill. Filling slot kMaxSlots - 1 leaves it at kMaxSlots, which the range test then turns
    // away.
    if (status == SVR_OK)
        ++*slotIndex;
    return status;
}
