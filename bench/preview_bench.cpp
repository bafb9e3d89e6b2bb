// One preview frame of the desktop program on the Qt backend under the
// offscreen platform, at 1280 x 720 and 1920 x 1080 preview pixels (the
// window is the button bar taller). The program is started in-process on a
// stitched ring of twelve 2 MP photographs given on its command line, with a
// flock of four flying sprites and one animated sprite added to its
// panorama, its preview timer stopped so that only the measured frames run.
//
// A frame is what an arrow key costs while animation is on: the key
// message turns the view, renders it (SvrProjectImage), draws the sprites,
// copies the view to the window (SvrWinCopy), and the toolkit then paints
// the window. Each part is also measured alone, beside a memcpy of the
// view's bytes; the goals are 4 ms and 8 ms a frame.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "editor/ui/desk.h"
#include "editor/ui/sprite_step.h"
#include "platform/backend.h"
#include "platform/memory.h"
#include "platform/qt/qt_backend.h"
#include "tests/support/image_fixtures.h"
#include "shared/sample_scene/photo_ring.h"

namespace {

constexpr int kSides = 12;
constexpr int kPhotoWidth = 1632;
constexpr int kPhotoHeight = 1224;
constexpr double kFov = 30;
constexpr int kFlyerSprites = 4; // the flock flies sprites 0 to 3
constexpr int kFlyerSide = 64;
constexpr int kFlyerFrames = 3;  // a flyer shows frame 1 or 2
constexpr int kAnimatedSide = 128;
constexpr int kAnimatedFrames = 8;
constexpr int kLoopBehavior = 2;
constexpr float kSpriteSize = 0.15f; // an animated sprite of 128 pixels spans 10 degrees

// A strip of frames square frames of side pixels, each a disc on black,
// the black keyed out.
SvrImageInfo *SpriteStrip(int side, int frames)
{
    auto *strip = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    if (strip == nullptr)
        return nullptr;
    strip->nWidth = side;
    strip->nHeight = side * frames;
    strip->nBytesPerPixel = 4;
    strip->nStride = side * 4;
    strip->nSize = strip->nStride * strip->nHeight;
    strip->nChromaKey = 1;
    strip->pBits = static_cast<uint8_t *>(PlatCalloc(static_cast<size_t>(strip->nSize), 1));
    if (strip->pBits == nullptr) {
        PlatFree(strip);
        return nullptr;
    }
    auto *pixels = reinterpret_cast<uint32_t *>(strip->pBits);
    for (int row = 0; row < strip->nHeight; ++row) {
        int dy = row % side - side / 2;
        for (int column = 0; column < side; ++column) {
            int dx = column - side / 2;
            if (dx * dx + dy * dy < side * side / 5)
                pixels[static_cast<size_t>(row) * side + column] =
                    0x00204080u + static_cast<uint32_t>(row / side) * 0x00100000u;
        }
    }
    return strip;
}

// Slot index of the panorama: a sprite of behavior showing the strip,
// owned by the panorama from now on.
bool AddSprite(SvrPanoramaInfo *pano, int index, int behavior, SvrImageInfo *strip, int frames)
{
    auto *sprite = static_cast<SvrSpriteInfo *>(PlatCalloc(1, sizeof(SvrSpriteInfo)));
    if (sprite == nullptr || strip == nullptr) {
        SvrImageFree(strip);
        PlatFree(strip);
        PlatFree(sprite);
        return false;
    }
    sprite->nFrames = frames;
    sprite->nPoses = frames;
    sprite->nBehavior = behavior;
    sprite->fRate = 10.0f;
    sprite->fSize = kSpriteSize;
    sprite->pSpriteImage = strip;
    pano->apSprite[index] = sprite;
    pano->nSprites = index + 1;
    return true;
}

bool AddSprites(SvrHandle panorama)
{
    void *record = nullptr;
    if (_SvrHandleToPanorama(panorama, &record) != 0 || record == nullptr)
        return false;
    auto *pano = static_cast<SvrPanoramaInfo *>(record);
    for (int i = 0; i < kFlyerSprites; ++i) {
        if (!AddSprite(pano, i, 0, SpriteStrip(kFlyerSide, kFlyerFrames), kFlyerFrames))
            return false;
    }
    return AddSprite(pano, kFlyerSprites, kLoopBehavior,
                     SpriteStrip(kAnimatedSide, kAnimatedFrames), kAnimatedFrames);
}

// The toolkit's events that are there (the paint of a window drawn into),
// without waiting for more.
void ToolkitEvents()
{
    PlatActiveBackend()->WaitForEvents(0);
}

// The program, started once for all the benchmarks on the Qt backend.
class Program {
public:
    Program()
    {
        static int argc = 1;
        static char name[] = "stitchdesk";
        static char *argv0[] = {name, nullptr};
        if (PlatQtStart(&argc, argv0) != PLAT_OK)
            return;
        std::vector<std::string> words = {name};
        PhotoRing ring = EvenRing(kSides, kPhotoWidth, kPhotoHeight, kFov);
        for (size_t i = 0; i < ring.photos.size(); ++i) {
            words.push_back(m_folder.Path("side" + std::to_string(i) + ".tif"));
            if (!WriteRingTiff(words.back(), PhotographRing(ring, i)))
                return;
        }
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (DeskStartUp(static_cast<int>(words.size()), argv.data(), &m_desk) != 0 ||
            m_desk == nullptr)
            return;
        Post(kMsgStopTimer, 0);
        Post(PLAT_MSG_KEY_DOWN, PLAT_KEY_INSERT); // animation on, as the user has it
        Settle();
        m_ready = m_desk->pProject->nSlots == kSides && m_desk->bAnimate &&
                  AddSprites(m_desk->pProject->hPanorama);
    }
    ~Program()
    {
        if (m_desk == nullptr)
            return;
        m_desk->pProject->bModified = 0;
        if (PlatQtRequestClose(m_desk->hMainWnd) == PLAT_OK)
            DeskRunLoop(m_desk);
        DeskShutDown(m_desk);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The preview of width x height pixels below the button bar; false
    // when the program did not start or the window did not take the size.
    bool Preview(int width, int height)
    {
        if (!m_ready)
            return false;
        PlatRect place = {kMainX, kMainY, width, height + kButtonBarHeight};
        if (PlatPlaceWindow(m_desk->hMainWnd, &place) != PLAT_OK)
            return false;
        Settle();
        const SvrImageInfo *view = m_desk->pProject->pViewImage;
        return view->nWidth == width && view->nHeight == height;
    }

    void Post(uint32_t message, uintptr_t wParam)
    {
        PlatPostMessage(m_desk->hMainWnd, message, wParam, 0);
    }

    // The platform's messages, then the toolkit's events (the paint).
    void Settle()
    {
        PlatPumpMessages(nullptr);
        ToolkitEvents();
        PlatPumpMessages(nullptr);
    }

    DeskContext *Desk() const { return m_desk; }
    EditorContext *Project() const { return m_desk->pProject; }

private:
    ScratchFolder m_folder;
    DeskContext *m_desk = nullptr;
    bool m_ready = false;
};

Program &TheProgram()
{
    static Program program;
    return program;
}

// The program with its preview at the benchmark's size, looking at the
// home view (the animated sprite in the middle), or null after skipping the
// benchmark.
Program *ProgramAt(benchmark::State &state)
{
    Program &program = TheProgram();
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    if (!program.Preview(width, height)) {
        state.SkipWithError("the program did not start on the ring at this size");
        return nullptr;
    }
    SvrViewHome(program.Project()->hView);
    state.counters["goal_ms"] = width * height <= 1280 * 720 ? 4 : 8;
    return &program;
}

// A right-arrow key while animation is on: the turn, render, sprites and
// copy to the window, then the toolkit's paint of the window.
void BM_Frame(benchmark::State &state)
{
    Program *program = ProgramAt(state);
    if (program == nullptr)
        return;
    for (auto _ : state) {
        program->Post(PLAT_MSG_KEY_DOWN, PLAT_KEY_RIGHT);
        PlatPumpMessages(nullptr);
        ToolkitEvents();
    }
}

// The kernel's render of the turning view alone, as the preview asks it.
void BM_Render(benchmark::State &state)
{
    Program *program = ProgramAt(state);
    if (program == nullptr)
        return;
    EditorContext *ctx = program->Project();
    for (auto _ : state) {
        SvrViewRightLeft(ctx->hView, program->Desk()->fTurnStep);
        SvrProjectImage(ctx->hPanorama, ctx->hView, ctx->pViewImage, program->Desk()->nRenderFlags);
        benchmark::ClobberMemory();
    }
}

// The sprite step alone: the flock and the animated sprite drawn into the
// view; drawn_px counts the view pixels one step changes over a fresh
// render.
void BM_Sprites(benchmark::State &state)
{
    Program *program = ProgramAt(state);
    if (program == nullptr)
        return;
    EditorContext *ctx = program->Project();
    SvrImageInfo *view = ctx->pViewImage;
    SvrProjectImage(ctx->hPanorama, ctx->hView, view, program->Desk()->nRenderFlags);
    std::vector<uint8_t> before(view->pBits, view->pBits + view->nSize);
    RunSpriteStep(program->Desk(), view);
    int changed = 0;
    for (int32_t i = 0; i < view->nSize; i += 4)
        changed += std::memcmp(&before[static_cast<size_t>(i)], view->pBits + i, 4) != 0 ? 1 : 0;
    state.counters["drawn_px"] = changed;
    for (auto _ : state) {
        RunSpriteStep(program->Desk(), view);
        benchmark::ClobberMemory();
    }
}

// SvrWinCopy of the view into the window alone, the paint left pending.
void BM_Copy(benchmark::State &state)
{
    Program *program = ProgramAt(state);
    if (program == nullptr)
        return;
    EditorContext *ctx = program->Project();
    for (auto _ : state) {
        if (SvrWinCopy(ctx->pDspyInfo, ctx->pViewImage) != SVR_OK)
            state.SkipWithError("the copy failed");
    }
    program->Settle();
}

// The toolkit's paint of the window after a copy, the copy not timed.
void BM_Paint(benchmark::State &state)
{
    Program *program = ProgramAt(state);
    if (program == nullptr)
        return;
    EditorContext *ctx = program->Project();
    for (auto _ : state) {
        SvrWinCopy(ctx->pDspyInfo, ctx->pViewImage);
        auto start = std::chrono::steady_clock::now();
        ToolkitEvents();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}

// A memcpy of the view's bytes.
void BM_Memcpy(benchmark::State &state)
{
    size_t bytes = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 4;
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void Sizes(benchmark::internal::Benchmark *bench)
{
    bench->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_Frame)->Apply(Sizes)->UseRealTime();
BENCHMARK(BM_Render)->Apply(Sizes)->UseRealTime();
BENCHMARK(BM_Sprites)->Apply(Sizes)->UseRealTime();
BENCHMARK(BM_Copy)->Apply(Sizes)->UseRealTime();
BENCHMARK(BM_Paint)->Apply(Sizes)->UseManualTime();

std::vector<bench::Comparison> Comparisons()
{
    std::vector<bench::Comparison> list;
    for (const char *size : {"1280/720", "1920/1080"}) {
        std::string memcpy = std::string("BM_Memcpy/") + size;
        for (const char *part : {"BM_Frame", "BM_Render", "BM_Sprites", "BM_Copy", "BM_Paint"}) {
            std::string subject = std::string(part) + "/" + size;
            list.push_back({subject + " against a memcpy of the view", subject, memcpy, true});
        }
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return bench::RunWithRatios(argc, argv, Comparisons());
}
