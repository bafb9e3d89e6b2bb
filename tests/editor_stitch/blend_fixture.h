// What the blend and balance tests share: a kernel panorama with a colour
// layer filled by hand, a project of side and panorama images painted by a
// function, and hooks that count their calls.
#ifndef TESTS_EDITOR_STITCH_BLEND_FIXTURE_H
#define TESTS_EDITOR_STITCH_BLEND_FIXTURE_H

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/editor_context.h"
#include "editor/project/project_model.h"
#include "editor/stitch/blend_hooks.h"
#include "kernel/api/orb32.h"
#include "platform/memory.h"

// Byte k of the picture pixel at column x, row y.
using Painter = std::function<uint8_t(int x, int y, int k)>;

inline Painter Flat(uint8_t b, uint8_t g, uint8_t r)
{
    return [=](int, int, int k) -> uint8_t { return k == 0 ? b : k == 1 ? g : k == 2 ? r : 0; };
}

// A transposed four-byte record of a width x height picture.
inline SvrImageInfo *NewRaster(int width, int height, const Painter &paint)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = height;
    image->nHeight = width;
    image->nBytesPerPixel = 4;
    image->nStride = height * 4;
    image->nSize = image->nStride * width;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            for (int k = 0; k < 4; ++k)
                image->pBits[x * image->nStride + y * 4 + k] = paint(x, y, k);
    return image;
}

inline uint8_t *PixelOf(const SvrImageInfo *image, int raster, int entry)
{
    return image->pBits + static_cast<int64_t>(raster) * image->nStride + entry * 4;
}

struct PanoramaDeleter {
    void operator()(void *handle) const { SvrDestroyPanorama(handle); }
};
using PanoramaPtr = std::unique_ptr<void, PanoramaDeleter>;

// A panorama whose colour layer has columns x rows pixels of the byte fill,
// as a build leaves it.
inline PanoramaPtr NewPanorama(int columns, int rows, uint8_t fill = 77)
{
    SvrHandle handle = nullptr;
    EXPECT_EQ(SvrCreatePanorama(&handle, 0), 0);
    void *record = nullptr;
    _SvrHandleToPanorama(handle, &record);
    auto *pano = static_cast<SvrPanoramaInfo *>(record);
    auto *color = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    color->nWidth = rows;
    color->nHeight = columns;
    color->nBytesPerPixel = 4;
    color->nStride = rows * 4;
    color->nSize = color->nStride * columns;
    color->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(color->nSize)));
    std::memset(color->pBits, fill, static_cast<size_t>(color->nSize));
    pano->pColor = color;
    return PanoramaPtr(handle);
}

inline SvrPanoramaInfo *Record(const PanoramaPtr &handle)
{
    void *record = nullptr;
    _SvrHandleToPanorama(handle.get(), &record);
    return static_cast<SvrPanoramaInfo *>(record);
}

inline std::vector<uint8_t> ColourBytes(const PanoramaPtr &handle)
{
    const SvrImageInfo *color = Record(handle)->pColor;
    return std::vector<uint8_t>(color->pBits, color->pBits + color->nSize);
}

struct ContextDeleter {
    void operator()(EditorContext *ctx) const { DestroyEditorContext(ctx); }
};
using ContextPtr = std::unique_ptr<EditorContext, ContextDeleter>;

// One side of the small test ring: a 64 x 48 picture seen from 40 pixels,
// clipped 8 columns at each edge and cropped 2, so that neighbours overlap.
struct SideSetup {
    Painter paint = Flat(60, 120, 180);
    int width = 64;
    int height = 48;
    float dist = 40.0f;
    int clip = 8;
    int crop = 2;
    int cropTop = 0;
    int cropBottom = 0;
    float gain = 1.0f;
    float gamma = 1.0f;
    float skew = 0.0f;
    int elevShift = 0;
};

inline void PlaceSide(EditorContext *ctx, int index, const SideSetup &setup)
{
    ImageSlot &slot = ctx->aSlot[index];
    ReleaseSlot(&slot);
    std::memset(&slot, 0, sizeof(slot));
    slot.nKind = kKindSide;
    slot.pImage = NewRaster(setup.width, setup.height, setup.paint);
    slot.nCenterX = setup.width / 2;
    slot.nCenterY = setup.height / 2;
    slot.fDist = setup.dist;
    slot.nClipLeft = slot.nClipRight = setup.clip;
    slot.nCropLeft = slot.nCropRight = setup.crop;
    slot.nCropTop = setup.cropTop;
    slot.nCropBottom = setup.cropBottom;
    slot.fGain = setup.gain;
    slot.fGamma = setup.gamma;
    slot.fSkew = setup.skew;
    slot.nElevShift = setup.elevShift;
    if (index >= ctx->nSlots)
        ctx->nSlots = index + 1;
}

// The scene: 360 panorama columns over a full turn (fMaxAzimuth 0) and 40
// rows with the horizon on row 20.
struct TestScene {
    ContextPtr ctx{CreateEditorContext()};
    PanoramaPtr pano;

    explicit TestScene(int columns = 360, int rows = 40, float maxAzimuth = 0.0f)
        : pano(NewPanorama(columns, rows))
    {
        ctx->fMaxAzimuth = maxAzimuth;
        double extent = maxAzimuth > 0.0f ? maxAzimuth * 0.017453292519943295 : 6.2831855f;
        double radius = columns / extent;
        ctx->fUpperFov = static_cast<float>(std::atan(20.0 / radius) * 57.29577951308232);
    }
};

// Hooks that count the lock, unlock and preparation calls; the preparation
// levels by copying the source (enough for the blend's geometry) or fails.
struct HookLog {
    int locks = 0;
    int unlocks = 0;
    int prepares = 0;
    int lastHoldsMutex = -1;
    bool prepareFails = false;
    EditorContext *endsWorker = nullptr;  // its worker ends while the lock waits
};

inline HookLog *g_hookLog = nullptr;

inline int32_t CopyForAlignment(EditorContext *, ImageSlot *slot, int32_t holdsMutex)
{
    ++g_hookLog->prepares;
    g_hookLog->lastHoldsMutex = holdsMutex;
    if (g_hookLog->prepareFails)
        return 17;
    const SvrImageInfo *src = slot->pImage;
    auto *bits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(src->nSize)));
    if (bits == nullptr)
        return 1;
    if (slot->pProjected == nullptr) {
        slot->pProjected = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
        if (slot->pProjected == nullptr) {
            PlatFree(bits);
            return 1;
        }
    } else {
        PlatFree(slot->pProjected->pBits);
    }
    std::memcpy(bits, src->pBits, static_cast<size_t>(src->nSize));
    *slot->pProjected = *src;
    slot->pProjected->pBits = bits;
    return 0;
}

struct CountingHooks {
    HookLog log;
    BlendHooks hooks{};

    CountingHooks()
    {
        g_hookLog = &log;
        hooks.pfnLockMutex = [](void *) {
            ++g_hookLog->locks;
            if (g_hookLog->endsWorker != nullptr) {
                g_hookLog->endsWorker->bStitching = 0;
                g_hookLog->endsWorker->hMutex = nullptr;
            }
        };
        hooks.pfnUnlockMutex = [](void *) { ++g_hookLog->unlocks; };
        hooks.pfnPrepareForAlignment = CopyForAlignment;
    }
    ~CountingHooks() { g_hookLog = nullptr; }
    CountingHooks(const CountingHooks &) = delete;
    CountingHooks &operator=(const CountingHooks &) = delete;
};

#endif
