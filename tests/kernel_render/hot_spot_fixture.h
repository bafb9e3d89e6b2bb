// Link maps, link texts and picks for the hot-spot tests. Everything set
// here comes from the kernel's allocator, so that the panorama releases it.
#ifndef TESTS_KERNEL_RENDER_HOT_SPOT_FIXTURE_H
#define TESTS_KERNEL_RENDER_HOT_SPOT_FIXTURE_H

#include <cstdint>
#include <functional>

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "tests/kernel_render/view_fixture.h"

// Byte of link row (column) r and entry e.
using LinkValue = std::function<uint8_t(int32_t row, int32_t entry)>;

// Replaces image's link map by one of rows x entries bytes (nLinkHeight x
// nLinkWidth), laid out row by row.
inline void AttachLinkMap(SvrImageInfo *image, int32_t entries, int32_t rows,
                          const LinkValue &value)
{
    PlatFree(image->pLink);
    image->pLink = static_cast<uint8_t *>(
        PlatMallocArray(static_cast<size_t>(entries), static_cast<size_t>(rows)));
    image->nLinkWidth = entries;
    image->nLinkHeight = rows;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t e = 0; e < entries; ++e)
            image->pLink[int64_t{r} * entries + e] = value(r, e);
}

// A cap record that holds only a link map of 3 x 2 bytes, first as its
// first byte and other everywhere else, as a control file leaves a link cap.
inline SvrImageInfo *NewLinkCap(uint8_t first, uint8_t other)
{
    auto *cap = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    AttachLinkMap(cap, 3, 2,
                  [=](int32_t r, int32_t e) { return r == 0 && e == 0 ? first : other; });
    return cap;
}

// Stores text as hot spot number's link value, as the link-value parser does.
inline void SetLinkText(SvrPanoramaInfo *pano, int number, const char *text)
{
    PlatFree(pano->apszLink[number]);
    pano->apszLink[number] = PlatStrdup(text);
    pano->nLastLink = static_cast<uint8_t>(number);
}

// What SvrGetPickMask answers for a cylindrical view along (azimuth,
// elevation); the number is primed with a value no pick gives, so that a
// pick which leaves it alone shows.
struct PickResult {
    int status;
    int number;
};

inline PickResult PickAlong(SvrHandle panorama, float azimuth, float elevation)
{
    ScopedView view;
    view->fAzimuth = azimuth;
    view->fElevation = elevation;
    unsigned char number = 0xFF;
    int status = SvrGetPickMask(panorama, view.Handle(), &number);
    return {status, number};
}

#endif
