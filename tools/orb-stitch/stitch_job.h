/*
 * One run of orb-stitch: the options (every path absolute, since reading a
 * project enters the folders of its files), the project, and the progress
 * line; and the steps the run is made of. Each step returns an exit status
 * (options.h), kExitOk to go on.
 */
#ifndef TOOLS_ORB_STITCH_STITCH_JOB_H
#define TOOLS_ORB_STITCH_STITCH_JOB_H

#include <atomic>
#include <string>
#include <vector>

#include "editor/project/editor_context.h"
#include "editor/stitch/progress.h"
#include "tools/orb-stitch/options.h"
#include "tools/orb-stitch/progress_line.h"

struct StitchJob {
    StitchOptions options;
    EditorContext *pCtx = nullptr;
    ProgressLine line;
};

// What one engine stage reports, shown as the percentage of the line's
// stage. For AutoStitch, nSeams > 0 spreads the seams' own percentages
// (each runs to 100) over the stage.
struct StageSink {
    StitchJob *pJob = nullptr;
    StitchStage stage = STAGE_BUILD;
    int nSeams = 0;
    std::atomic<int> nSeamsDone{0};
    ProgressSink sink{};
};

// Listens for stage on the job's line.
void ListenFor(StageSink *sink, StitchJob *job, StitchStage stage, int seams = 0);

// "orb-stitch: " and the text, as an error or a note on the job's line.
void Report(StitchJob *job, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The message boxes shown since the last call, as lines of the job's
// (caption: text); forgets them.
void RelayBoxes(StitchJob *job);

// The texts of the boxes shown since the last call, in order; forgets them.
std::vector<std::string> TakeBoxes();

// The text of the first of them, or "".
std::string TakeFirstBox();

// The project from the inputs: photographs imported with the camera chosen,
// a control file read, or an edit list's photographs imported and the list
// applied; then the caps.
int LoadProject(StitchJob *job);

// The stages after the loading: build, AutoStitch, balance, blend, save.
int StitchProject(StitchJob *job);

#endif
