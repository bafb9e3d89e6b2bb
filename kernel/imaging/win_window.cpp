// SvrWinOpen, SvrWinResize and SvrWinClose: a display window record's size,
// its module and the end of its palette, header and index map.

#include "kernel/api/orb32.h"
#include "platform/memory.h"
#include "platform/palette.h"
#include "platform/window.h"

// The ELF header of the module this code is linked into: the library's load
// address, the same for every caller and never null.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace {

constexpr int kMinSide = 2;
constexpr int kMaxResizeSide = 2048;
constexpr int kMaxColors = 256;

} // namespace

extern "C" SVR_API int SvrWinOpen(SvrWinInfo *window, int width, int height, int colors,
                                  const SvrPaletteEntry *entries)
{
    if (window == nullptr || window->hWnd == nullptr || (colors > 0 && entries == nullptr))
        return SVR_MISSING;
    if (width < kMinSide || height < kMinSide || colors < 0 || colors > kMaxColors)
        return SVR_RANGE;
    if (!PlatIsWindow(static_cast<PlatWindow>(window->hWnd)))
        return SVR_NULL_HANDLE;
    window->nWidth = width;
    window->nHeight = height;
    window->hInstance = const_cast<char *>(__ehdr_start);
    return SVR_OK;
}

extern "C" SVR_API int SvrWinResize(SvrWinInfo *window, int width, int height)
{
    if (width < kMinSide || width > kMaxResizeSide || height < kMinSide || height > kMaxResizeSide)
        return SVR_RANGE;
    if (window != nullptr) {
        window->nWidth = width;
        window->nHeight = height;
    }
    return SVR_OK;
}

extern "C" SVR_API int SvrWinClose(SvrWinInfo *window)
{
    if (window == nullptr)
        return SVR_MISSING;
    if (window->hPalette != nullptr)
        PlatDeletePalette(static_cast<PlatPalette>(window->hPalette));
    window->hPalette = nullptr;
    PlatFree(window->pBmi);
    window->pBmi = nullptr;
    PlatFree(window->pIndexMap);
    window->pIndexMap = nullptr;
    return SVR_OK;
}
