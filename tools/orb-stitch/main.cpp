// orb-stitch: photographs to a panorama without a window, on the editor's
// project and stitching engine and the platform layer's headless backend.

#include <string>

#include "editor/project/editor_paths.h"
#include "editor/project/project_model.h"
#include "platform/headless.h"
#include "tools/cli_support/file_checks.h"
#include "tools/orb-stitch/interrupt.h"
#include "tools/orb-stitch/options.h"
#include "tools/orb-stitch/stitch_job.h"

namespace {

// Every path absolute: reading a project enters the folders of its files.
void MakePathsAbsolute(StitchOptions *options)
{
    for (std::string &photograph : options->photographs)
        photograph = AbsolutePath(photograph);
    for (std::string *path : {&options->controlFile, &options->editListIn, &options->top,
                              &options->bottom, &options->output, &options->editListOut})
        if (!path->empty())
            *path = AbsolutePath(*path);
}

int CheckOutputFolders(StitchJob *job)
{
    for (const std::string *path : {&job->options.output, &job->options.editListOut}) {
        std::string why;
        if (!path->empty() && !CheckWritableFolder(*path, &why)) {
            Report(job, "%s: %s", path->c_str(), why.c_str());
            return kExitFailed;
        }
    }
    return kExitOk;
}

int Run(StitchJob *job)
{
    if (int status = CheckOutputFolders(job); status != kExitOk)
        return status;
    job->pCtx = CreateEditorContext();
    if (job->pCtx == nullptr || SvrCreatePanorama(&job->pCtx->hPanorama, 0) != SVR_OK) {
        Report(job, "out of memory");
        return kExitFailed;
    }
    // No undo: a run changes the project once, from start to end.
    job->pCtx->nUndoDepth = -1;
    int status = LoadProject(job);
    if (status == kExitOk)
        status = StitchProject(job);
    DropStage(&job->line);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    StitchJob job;
    if (int parsed = ParseOptions(argc, argv, &job.options); parsed >= 0)
        return parsed;
    InitProgressLine(&job.line, stderr, job.options.bQuiet);
    MakePathsAbsolute(&job.options);
    if (!CatchInterrupt()) {
        Report(&job, "Ctrl-C cannot be caught");
        return kExitFailed;
    }
    // The editor's boxes become lines of the program's own, never a wait.
    PlatHeadlessTakeOverBoxes(1);
    int status = Run(&job);
    if (status == kExitInterrupted || (status == kExitOk && Interrupted())) {
        Report(&job, "interrupted: nothing written");
        status = kExitInterrupted;
    }
    DestroyEditorContext(job.pCtx);
    PlatHeadlessTakeOverBoxes(0);
    return status;
}
