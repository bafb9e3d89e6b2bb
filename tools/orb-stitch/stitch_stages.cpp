// The stages of a run after the loading: the build, AutoStitch "All Sides"
// and the caps on the worker thread, the exposure balance, the blend and
// the save. Every output is written under a temporary name first and only
// renamed into place when all of them are written and no interruption came.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "editor/project/blend_setting.h"
#include "editor/project/edit_list.h"
#include "editor/stitch/autostitch_hooks.h"
#include "editor/stitch/autostitch_worker.h"
#include "editor/stitch/build_panorama.h"
#include "editor/stitch/engine_steps.h"
#include "editor/stitch/jpeg_writer.h"
#include "editor/stitch/tiff_writer.h"
#include "tools/cli_support/staged_files.h"
#include "tools/orb-stitch/interrupt.h"
#include "tools/orb-stitch/stitch_job.h"

namespace {

// Takes a loaded project through a fixed table of stages, where the first status other than
// kExitOk ends the run. The stages hand their results on through the shared EditorContext: the
// slots' angles, the wrap fields, bNeedsBuild and the raster behind hPanorama, which the save
// finally reads. A stage that shows progress binds a StageSink to its engine call, and OnReport
// turns the reports into the line's percentage. The order matters: the wrap is chosen before the
// first build, and the changes of alignment and balance reach the raster through a later build.
constexpr auto kWorkerPoll = std::chrono::milliseconds(10);

// The engine calls this with the StageSink that ListenFor bound. Reports of another stage are
// dropped, such as those of a build inside a cap's search, but the stop check comes before that
// test and so runs on them too.
void OnReport(StitchStage stage, int percent, void *user)
{
    auto *sink = static_cast<StageSink *>(user);
    // Reports come often during the search: the stop request follows
    // Ctrl-C at once.
    if (sink->stage == STAGE_ALIGN && Interrupted())
        StopAutoStitch(sink->pJob->pCtx);
    if (stage != sink->stage)
        return;
    if (sink->nSeams > 0) {
        // Each seam ends at 100 and is set back to 0.
        int done = sink->nSeamsDone.load();
        if (percent >= 100) {
            // fetch_add gives the count before this seam, hence the 1. The seam's own percentage
            // goes back to 0 because done now includes it; otherwise it would count twice.
            done = sink->nSeamsDone.fetch_add(1) + 1;
            percent = 0;
        }
        // With 4 seams, 2 of them done and the third at 50, this gives (200 + 50) / 4 = 62. The
        // limit holds if more seams end than were announced.
        percent = std::min(100, (done * 100 + percent) / sink->nSeams);
    }
    ShowPercent(&sink->pJob->line, percent);
}

int Sides(const EditorContext &ctx)
{
    int sides = 0;
    for (int i = 0; i < ctx.nSlots; ++i)
        sides += ctx.aSlot[i].nKind == kKindSide ? 1 : 0;
    return sides;
}

// Gives -1 when there is no side. AlignStage asks only after it has counted two or more.
int FirstSide(const EditorContext &ctx)
{
    for (int i = 0; i < ctx.nSlots; ++i)
        if (ctx.aSlot[i].nKind == kKindSide)
            return i;
    return -1;
}

// Adds both angles of each side, caps left out: four sides of 30 and 30 degrees give 240. Before
// the alignment this counts overlaps twice, so ChooseWrap scales it down; after the alignment
// AlignStage uses it as it is.
float SidesTotal(const EditorContext &ctx)
{
    float total = 0;
    for (int i = 0; i < ctx.nSlots; ++i)
        if (ctx.aSlot[i].nKind == kKindSide)
            total += ctx.aSlot[i].fLeftAngle + ctx.aSlot[i].fRightAngle;
    return total;
}

// An open scene spans what its sides cover: not a full turn.
void SpanOpenScene(EditorContext *ctx, float degrees)
{
    ctx->bWrapEnds = 0;
    // The upper limit stays below 359, from which ChooseWrap no longer takes the value as an open
    // span. A sum of 400 becomes 358.
    ctx->fMaxAzimuth = std::clamp(degrees, 10.0f, 358.0f);
}

// Has to run before the first build, which works with these fields. The derived choice leaves them
// as the loading set them.
int ChooseWrap(StitchJob *job)
{
    EditorContext *ctx = job->pCtx;
    switch (job->options.wrap) {
    case kWrapDerived:
        return kExitOk;
    case kWrapClosed:
        if (Sides(*ctx) < 3) {
            Report(job, "--wrap: a scene closes round three side photographs or more");
            return kExitUsage;
        }
        // Zero means no open span; the open case below reads 0 or less the same way.
        ctx->fMaxAzimuth = 0;
        ctx->bWrapEnds = 1;
        return kExitOk;
    case kWrapOpen:
        // Until the alignment finds the seams, the sides are taken to
        // overlap by a quarter, as a closed ring of a few photographs does.
        if (ctx->fMaxAzimuth <= 0 || ctx->fMaxAzimuth >= 359)
            SpanOpenScene(ctx, 0.75f * SidesTotal(*ctx));
        // A span between 0 and 359 that came with the project is kept and only the ends are
        // opened. Without one, four sides of 60 degrees start at 0.75 * 240 = 180.
        ctx->bWrapEnds = 0;
        return kExitOk;
    }
    return kExitOk;
}

// A null sink builds without progress. The mark is cleared even when the build fails, which does
// no harm to later stages because each caller ends the run on a failure.
int Build(StitchJob *job, const ProgressSink *sink)
{
    EditorContext *ctx = job->pCtx;
    const int32_t status = BuildPanorama(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, sink);
    ctx->bNeedsBuild = 0;
    RelayBoxes(job);
    if (status == SVR_OK)
        return kExitOk;
    Report(job, "the panorama cannot be built (status %d)", status);
    return kExitFailed;
}

int BuildStage(StitchJob *job)
{
    StageSink sink;
    ListenFor(&sink, job, STAGE_BUILD);
    BeginStage(&job->line, "build");
    if (int status = Build(job, &sink.sink); status != kExitOk)
        return status;
    EndStage(&job->line);
    return kExitOk;
}

// Runs one alignment (ctx->nSeam) on the worker and waits for it, turning
// Ctrl-C into its stop request.
int RunWorker(StitchJob *job, const AutoStitchHooks &hooks)
{
    EditorContext *ctx = job->pCtx;
    AutoStitchRun *run = nullptr;
    // The worker takes its task from the context, so the caller has to set nSeam, and bAlignAll
    // for the sides, before this call.
    if (int32_t status = StartAutoStitch(ctx, hooks, &run); status != 0) {
        Report(job, "AutoStitch cannot start (status %d)", status);
        return kExitFailed;
    }
    while (AutoStitchRunning(ctx)) {
        // An interrupt does not leave the loop: the worker still uses the context and the caller's
        // sink, so the wait goes on until it has stopped. The request is repeated on each round.
        if (Interrupted())
            StopAutoStitch(ctx);
        std::this_thread::sleep_for(kWorkerPoll);
    }
    FinishAutoStitch(run);
    RelayBoxes(job);
    // Once the worker has started, only an interrupt makes this fail; what the search had to say
    // comes out through the relayed boxes.
    return Interrupted() ? kExitInterrupted : kExitOk;
}

// Aligns the sides in one run, then each cap in a run of its own against the aligned sides.
// Without a search mode, or with fewer than two sides, the project stays as it was loaded.
int AlignStage(StitchJob *job)
{
    EditorContext *ctx = job->pCtx;
    const int sides = Sides(*ctx);
    if (job->options.nSearchMode == 0 || sides < 2)
        return kExitOk;
    std::vector<int> caps;
    for (int i = 0; i < ctx->nSlots; ++i)
        if (ctx->aSlot[i].nKind == kKindTop || ctx->aSlot[i].nKind == kKindBottom)
            caps.push_back(i);
    StageSink sink;
    // A closed ring has as many seams as sides, an open row one fewer, and each cap adds one. Six
    // sides and two caps make 8 seams closed and 7 open.
    ListenFor(&sink, job, STAGE_ALIGN,
              (ctx->bWrapEnds != 0 ? sides : sides - 1) + static_cast<int>(caps.size()));
    // hardware_concurrency may return 0 when the number is unknown; at least one core is passed
    // on.
    const auto cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    AutoStitchHooks hooks = EngineAutoStitchHooks(&sink.sink, cores);
    // Nothing is shown between seams: the panorama is built once the
    // alignment is done (a cap's search builds what it compares with).
    hooks.pfnApplyChanges = nullptr;
    BeginStage(&job->line, "align");
    ctx->bAlignAll = 1;
    ctx->nSeam = FirstSide(*ctx);
    if (int status = RunWorker(job, hooks); status != kExitOk)
        return status;
    for (int cap : caps) {
        ctx->nSeam = cap;
        if (int status = RunWorker(job, hooks); status != kExitOk)
            return status;
    }
    // The angles now come from the alignment, so their plain sum replaces the span ChooseWrap
    // assumed.
    if (job->options.wrap == kWrapOpen)
        SpanOpenScene(ctx, SidesTotal(*ctx));
    ctx->bNeedsBuild = 1;
    EndStage(&job->line);
    return kExitOk;
}

int BalanceStage(StitchJob *job)
{
    EditorContext *ctx = job->pCtx;
    if (!job->options.bBalance || Sides(*ctx) < 2)
        return kExitOk;
    BeginStage(&job->line, "balance");
    // Balancing has to work on the aligned panorama, so changes not yet built are built first,
    // without progress of their own.
    if (ctx->bNeedsBuild != 0)
        if (int status = Build(job, nullptr); status != kExitOk)
            return status;
    StageSink sink;
    ListenFor(&sink, job, STAGE_BALANCE);
    const int32_t status = BalanceProject(ctx, ctx->nSlots, &sink.sink);
    RelayBoxes(job);
    if (status != SVR_OK) {
        Report(job, "the exposures cannot be balanced (status %d)", status);
        return kExitFailed;
    }
    // The balanced exposures reach the raster in BlendStage's build.
    ctx->bNeedsBuild = 1;
    EndStage(&job->line);
    return kExitOk;
}

// Gives null for a missing panorama, record or pixel buffer. The image belongs to the panorama, so
// callers do not free it and ask for it again after a build.
const SvrImageInfo *PanoramaColor(const EditorContext &ctx)
{
    void *record = nullptr;
    if (ctx.hPanorama == nullptr || _SvrHandleToPanorama(ctx.hPanorama, &record) != SVR_OK)
        return nullptr;
    const SvrImageInfo *color = static_cast<SvrPanoramaInfo *>(record)->pColor;
    return color != nullptr && color->pBits != nullptr ? color : nullptr;
}

// The panorama as it is saved: built for the last time, blended when asked.
int BlendStage(StitchJob *job)
{
    EditorContext *ctx = job->pCtx;
    // The option decides in both directions, so a blend setting that came with the project does
    // not outlast it.
    if (job->options.bBlend && ctx->bBlend == 0)
        SetBlending(ctx, 1);
    else if (!job->options.bBlend)
        ctx->bBlend = 0;
    BeginStage(&job->line, ctx->bBlend != 0 ? "blend" : "build");
    if (int status = Build(job, nullptr); status != kExitOk)
        return status;
    const SvrImageInfo *color = PanoramaColor(*ctx);
    if (color == nullptr) {
        Report(job, "the project gives no panorama to save");
        return kExitFailed;
    }
    // A raster row is a panorama column.
    const int32_t columns = color->nHeight, rows = color->nWidth;
    // Tested before the blend, so no time goes into blending a panorama that JPEG cannot hold.
    // Either side can exceed the limit.
    if (!job->options.bOutputTiff && (columns > kJpegMaxSide || rows > kJpegMaxSide)) {
        Report(job, "%s: the panorama is %d x %d pixels, too large for JPEG (%d a side at most); "
                    "save it as .tif",
               job->options.output.c_str(), columns, rows, kJpegMaxSide);
        return kExitFailed;
    }
    if (ctx->bBlend != 0) {
        StageSink sink;
        ListenFor(&sink, job, STAGE_BLEND);
        const int32_t status = BlendProject(ctx, &sink.sink);
        RelayBoxes(job);
        if (status != SVR_OK) {
            Report(job, "the seams cannot be blended (status %d)", status);
            return kExitFailed;
        }
    }
    EndStage(&job->line);
    return kExitOk;
}

// The outputs, each staged beside its target: the panorama, then the edit
// list when one is asked for.
constexpr size_t kImageFile = 0;
// These indexes serve targets, staged and written alike. This one is valid only when an edit list
// was asked for, which WriteProjectList tests by the number of targets.
constexpr size_t kEditListFile = 1;

StagedFiles StageOutputs(const StitchOptions &options)
{
    std::vector<std::string> targets = {options.output};
    if (!options.editListOut.empty())
        targets.push_back(options.editListOut);
    return StageFiles(targets, Staging::Every);
}

// Writes to the staged name but reports the name the user gave. BlendStage has already made sure
// that there is an image.
int WriteImage(StitchJob *job, StagedFiles *files)
{
    const StitchOptions &options = job->options;
    const std::string &staged = files->staged[kImageFile];
    StageSink sink;
    ListenFor(&sink, job, STAGE_SAVE);
    const SvrImageInfo *color = PanoramaColor(*job->pCtx);
    const int32_t status = options.bOutputTiff
                               ? WriteTiffImage(color, staged.c_str(), &sink.sink)
                               : WriteJpegImage(color, staged.c_str(), kJpegSaveQuality,
                                                &sink.sink);
    // Taken on success too, so no box of this write is left to be mistaken for the edit list's.
    const std::string why = TakeFirstBox();
    if (status != SVR_OK) {
        Report(job, "%s: the panorama cannot be written%s%s", options.output.c_str(),
               why.empty() ? "" : ": ", why.c_str());
        return kExitFailed;
    }
    files->written[kImageFile] = true;
    return kExitOk;
}

int WriteProjectList(StitchJob *job, StagedFiles *files)
{
    if (files->targets.size() <= kEditListFile)
        return kExitOk;
    const std::string &path = files->targets[kEditListFile];
    const int32_t status = WriteEditList(*job->pCtx, files->staged[kEditListFile].c_str());
    const std::string why = TakeFirstBox();
    if (status != SVR_OK) {
        Report(job, "%s: the edit list cannot be written%s%s", path.c_str(),
               why.empty() ? "" : ": ", why.c_str());
        return kExitFailed;
    }
    files->written[kEditListFile] = true;
    return kExitOk;
}

// Writes every output and puts them in place unless an interrupt came.
int WriteOutputs(StitchJob *job, StagedFiles *files)
{
    if (int status = WriteImage(job, files); status != kExitOk)
        return status;
    if (int status = WriteProjectList(job, files); status != kExitOk)
        return status;
    // The last point at which an interrupt holds the outputs back; once the commit has begun,
    // nothing here looks for one.
    if (Interrupted())
        return kExitInterrupted;
    size_t failed = 0;
    // The error is an errno value, and failed is set to the index of the target it concerns.
    if (int error = CommitStagedFiles(files, &failed); error != 0) {
        Report(job, "%s: cannot be put in place: %s", files->targets[failed].c_str(),
               std::strerror(error));
        return kExitFailed;
    }
    return kExitOk;
}

int SaveStage(StitchJob *job)
{
    BeginStage(&job->line, "save");
    StagedFiles files = StageOutputs(job->options);
    // The status is kept until the staged files are given up, so a failed or interrupted write
    // also reaches the cleanup.
    const int status = WriteOutputs(job, &files);
    AbandonStagedFiles(&files); // what is not in place yet
    if (status != kExitOk)
        return status;
    EndStage(&job->line);
    const SvrImageInfo *color = PanoramaColor(*job->pCtx);
    if (!job->options.bQuiet) {
        // The height comes first because raster rows are panorama columns: a raster 1000 wide and
        // 6000 high is reported as 6000 x 1000.
        Report(job, "wrote %s (%d x %d pixels)", job->options.output.c_str(), color->nHeight,
               color->nWidth);
        if (!job->options.editListOut.empty())
            Report(job, "wrote %s", job->options.editListOut.c_str());
    }
    return kExitOk;
}

} // namespace

// The engine keeps the address of this StageSink, so it must neither move nor end before the
// engine call does. In AlignStage that holds because RunWorker waits for the worker.
void ListenFor(StageSink *sink, StitchJob *job, StitchStage stage, int seams)
{
    sink->pJob = job;
    sink->stage = stage;
    sink->nSeams = seams;
    sink->nSeamsDone.store(0);
    sink->sink = ProgressSink{OnReport, sink};
}

int StitchProject(StitchJob *job)
{
    EditorContext *ctx = job->pCtx;
    // Stored as the distance from 100: an option of 150 becomes 50, and 100 becomes 0. Without the
    // option the project's own value stays.
    if (job->options.nResolution > 0)
        ctx->nResolution = job->options.nResolution - 100;
    if (int status = ChooseWrap(job); status != kExitOk)
        return status;
    int (*const stages[])(StitchJob *) = {BuildStage, AlignStage, BalanceStage, BlendStage,
                                          SaveStage};
    for (auto stage : stages) {
        // Looked at before each stage, so an interrupt that a stage did not notice itself still
        // keeps the next from starting.
        if (Interrupted())
            return kExitInterrupted;
        if (int status = stage(job); status != kExitOk)
            return status;
    }
    return kExitOk;
}
