// The face builders at the largest four-byte face size (724 rows), beside a
// baseline that only clears the same eight faces: the ratio is what the
// sampling costs over writing the faces at all.
#include <cstring>

#include <benchmark/benchmark.h>

#include "kernel/control/octa_face_builders.h"
#include "platform/memory.h"

namespace {

// Builds a colour and depth image with no padding between rows. The record is zeroed first, so
// fields not set here stay zero. The caller owns both the record and its buffers.
SvrImageInfo *NewImage(int32_t width, int32_t height)
{
    auto *image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    image->nWidth = width;
    image->nHeight = height;
    image->nBytesPerPixel = 4;
    image->nStride = width * 4;
    image->nSize = image->nStride * height;
    image->pBits = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(image->nSize)));
    image->pDepth = static_cast<uint8_t *>(PlatMalloc(static_cast<size_t>(width) * height));
    // The pattern repeats every 256 bytes. Filling it here also means the source pages are already
    // touched before any timing.
    for (int32_t i = 0; i < image->nSize; ++i)
        image->pBits[i] = static_cast<uint8_t>(i * 7);
    std::memset(image->pDepth, 90, static_cast<size_t>(width) * height);
    return image;
}

// SvrImageFree leaves the record itself allocated, so that is freed separately, and last because
// the buffers are reached through it.
void FreeImage(SvrImageInfo *image)
{
    SvrImageFree(image);
    PlatFree(image);
}

SvrPanoramaInfo *NewCylinderPanorama()
{
    SvrHandle handle = nullptr;
    SvrCreatePanorama(&handle, 1);
    auto *pano = static_cast<SvrPanoramaInfo *>(handle);
    // Images are held transposed, so this is 500 picture rows by 2000 columns round the turn.
    pano->pColor = NewImage(500, 2000);
    pano->pTop = NewImage(300, 300);
    pano->pBottom = NewImage(300, 300);
    pano->fTopAngle = 30;
    return pano;
}

void CylinderBuild(benchmark::State &state)
{
    SvrPanoramaInfo *pano = NewCylinderPanorama();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildOctaFacesFromCylinder(pano));
    // The octa record is read only after a build has run, and before the panorama that holds it is
    // destroyed. The counter shows which face size was really measured.
    state.counters["rows"] = pano->pOcta->nFaceRows;
    SvrDestroyPanorama(pano);
}

void SidesBuild(benchmark::State &state)
{
    SvrHandle handle = nullptr;
    SvrCreatePanorama(&handle, 1);
    auto *pano = static_cast<SvrPanoramaInfo *>(handle);
    // The array starts uninitialised and the loop at the end frees each entry, so all of them must
    // be filled first. The images stay owned by this function, apart from the panorama.
    SvrImageInfo *set[kFaceSetImages];
    for (int i = 0; i < 4; ++i)
        set[i] = NewImage(520, 520);
    set[4] = NewImage(300, 300);
    set[5] = NewImage(300, 300);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildOctaFacesFromSides(pano, set));
    state.counters["rows"] = pano->pOcta->nFaceRows;
    for (SvrImageInfo *image : set)
        FreeImage(image);
    SvrDestroyPanorama(pano);
}

// Writing every byte of the faces a build writes, and nothing else.
void ClearFacesBaseline(benchmark::State &state)
{
    SvrPanoramaInfo *pano = NewCylinderPanorama();
    // One untimed build makes the face buffers and sets their size; the loop then clears those
    // same buffers.
    BuildOctaFacesFromCylinder(pano);
    const SvrOctaInfo *octa = pano->pOcta;
    const auto entries = static_cast<size_t>(octa->nFaceEntries);
    for (auto _ : state) {
        for (int face = 0; face < 8; ++face) {
            // Colour takes four bytes an entry and depth one, so a pass writes 8 * 5 = 40 bytes
            // per face entry.
            std::memset(octa->apColorFace[face], 0, entries * 4);
            std::memset(octa->apDepthFace[face], 0, entries);
            benchmark::DoNotOptimize(octa->apColorFace[face]);
            benchmark::DoNotOptimize(octa->apDepthFace[face]);
        }
        // Together with the calls above, this makes the compiler treat the cleared bytes as used,
        // so the memsets are not dropped.
        benchmark::ClobberMemory();
    }
    SvrDestroyPanorama(pano);
}

} // namespace

// Registered first so that the floor is printed above the builds it is compared with. No ratio
// lines follow here; divide a build's time by this one.
BENCHMARK(ClearFacesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(CylinderBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(SidesBuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
