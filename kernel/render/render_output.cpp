/*
 * Allocates the pixel, display and depth buffers an output image lacks, and turns palettes into
 * four-byte pixels. Each claim flags in the shared OutputClaim only what it added, so UndoClaim
 * leaves buffers that were already there alone. Pixels must be claimed before the display, which
 * may share them.
 */
#include "kernel/render/render_output.h"

#include "kernel/imaging/image_record.h"

#include "platform/memory.h"

int ClaimPixels(SvrImageInfo *image, OutputClaim *claim)
{
    if (image->pBits != nullptr)
        return SVR_OK;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    if (image->pBits == nullptr)
        return SVR_OUT_OF_MEMORY;
    claim->bPixels = true;
    return SVR_OK;
}

int ClaimDisplay(SvrImageInfo *image, bool separate, OutputClaim *claim)
{
    // Sharing sets no claim flag, since the display then owns no memory; null pBits ends as out of
    // memory.
    if (!separate && (image->pDisplay == nullptr || image->pDisplay == image->pBits)) {
        image->pDisplay = image->pBits;
        return image->pDisplay != nullptr ? SVR_OK : SVR_OUT_OF_MEMORY;
    }
    uint8_t *previous = image->pDisplay;
    bool made = false;
    const int status = OwnDisplayCopy(image, &made);
    if (made) {
        claim->bDisplay = true;
        claim->pOldDisplay = previous;
    }
    return status;
}

int ClaimDepth(SvrImageInfo *image, OutputClaim *claim)
{
    if (image->pDepth != nullptr)
        return SVR_OK;
    image->pDepth = static_cast<uint8_t *>(PlatMallocArray(
        static_cast<size_t>(image->nWidth), static_cast<size_t>(image->nHeight)));
    if (image->pDepth == nullptr)
        return SVR_OUT_OF_MEMORY;
    claim->bDepth = true;
    return SVR_OK;
}

void UndoClaim(SvrImageInfo *image, const OutputClaim &claim)
{
    if (claim.bDepth) {
        PlatFree(image->pDepth);
        image->pDepth = nullptr;
    }
    // Undone before the pixels, because the restored pointer may be pBits itself and the check
    // below must see it.
    if (claim.bDisplay) {
        PlatFree(image->pDisplay);
        image->pDisplay = claim.pOldDisplay;
    }
    if (claim.bPixels) {
        // A display sharing these pixels would otherwise point at freed memory.
        if (image->pDisplay == image->pBits)
            image->pDisplay = nullptr;
        PlatFree(image->pBits);
        image->pBits = nullptr;
    }
}

void BuildPixelTable(const SvrPaletteEntry *palette, int32_t count, PixelTable *table)
{
    for (int32_t i = 0; i < 256; ++i) {
        if (palette == nullptr || i >= count) {
            table->aPixel[i] = 0;
            continue;
        }
        const SvrPaletteEntry &entry = palette[i];
        // Red 1, green 2, blue 3 give 0x00010203; a component of 0x12C counts as 0x2C.
        table->aPixel[i] = static_cast<uint32_t>(entry.nBlue & 0xFF) |
                           static_cast<uint32_t>(entry.nGreen & 0xFF) << 8 |
                           static_cast<uint32_t>(entry.nRed & 0xFF) << 16;
    }
}
