/*
 * A palette for full-colour pixels, for pictures that libjpeg cannot
 * quantise itself (its two-pass quantiser takes three-component output only,
 * so CMYK pictures come here as colours). It works as that quantiser does: a
 * histogram of colour cells (5 bits of red, 6 of green, 5 of blue) is cut into
 * boxes, each box gives one palette colour (the mean of its pixels), and the
 * pixels are mapped onto the palette with Floyd-Steinberg dithering.
 */
#ifndef KERNEL_IMAGING_MEDIAN_CUT_H
#define KERNEL_IMAGING_MEDIAN_CUT_H

#include <cstddef>
#include <cstdint>

struct PickedPalette {
    int32_t count;
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
};

// Chooses at most colours entries (1 to 256) for rows x entries 4-byte
// pixels (blue, green, red, unused) and writes each pixel's palette index to
// indices (rows x entries bytes), dithering along each row. Nearest means the
// least sum of squared differences, the first of equal distances winning.
// Status 1 through the readers' work-buffer site when its tables cannot be
// allocated; palette and indices are then undefined.
int QuantisePixels(const uint8_t *pixels, size_t entries, size_t rows, int32_t colours,
                   PickedPalette *palette, uint8_t *indices);

#endif
