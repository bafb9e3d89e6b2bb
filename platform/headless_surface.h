// The headless backend's windows: memory surfaces of 0x00RRGGBB pixels.
#ifndef PLATFORM_HEADLESS_SURFACE_H
#define PLATFORM_HEADLESS_SURFACE_H

#include "backend.h"

namespace headless {

int CreateSurface(PlatWindow window, const PlatWindowDesc *desc, void **native);
void DestroySurface(void *native);
int PlaceSurface(void *native, const PlatRect *place);
int DrawIntoSurface(void *native, const PlatDrawJob *job);
int FillSurface(void *native, const PlatRect *rect, uint32_t color);
int ReadSurface(void *native, const PlatRect *area, uint32_t *pixels);

} // namespace headless

#endif
