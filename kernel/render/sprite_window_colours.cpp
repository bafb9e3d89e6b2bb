// The colours of a window's logical palette, for the sprite paths that work
// in window palette indices.

#include "kernel/render/sprite_compose.h"
#include "platform/palette.h"

namespace {

constexpr int32_t kSiteWindowColours = kSpriteSite + 8;

} // namespace

int ReadWindowColours(const SvrWinInfo *window, WindowColours *colours)
{
    if (window == nullptr || window->hPalette == nullptr)
        return svr_status_code(kSiteWindowColours, SVR_MISSING);
    auto palette = static_cast<PlatPalette>(window->hPalette);
    int count = 0;
    PlatColorQuad quads[256];
    if (PlatGetPaletteSize(palette, &count) != PLAT_OK || count < 1 || count > 256 ||
        PlatGetPaletteEntries(palette, 0, count, quads) != PLAT_OK)
        return svr_status_code(kSiteWindowColours, SVR_MISSING);
    for (int i = 0; i < count; ++i)
        colours->aEntry[i] = SvrPaletteEntry{quads[i].nRed, quads[i].nGreen, quads[i].nBlue};
    colours->nEntries = count;
    return SVR_OK;
}
