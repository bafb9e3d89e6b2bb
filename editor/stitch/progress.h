/*
 * Progress of the stitching engine's long operations (build, AutoStitch,
 * balance, blend, save). The engine reports each stage's percentage to a
 * sink that the desktop program draws in its dialogs and the command-line
 * programs print; a null sink, or a null callback, hears nothing.
 */
#ifndef EDITOR_STITCH_PROGRESS_H
#define EDITOR_STITCH_PROGRESS_H

enum StitchStage {
    STAGE_BUILD = 0,
    STAGE_ALIGN = 1,
    STAGE_BALANCE = 2,
    STAGE_BLEND = 3,
    STAGE_SAVE = 4,
};

struct ProgressSink {
    // percent runs 0 to 100 within one stage; called on the thread doing the
    // work (a worker thread for AutoStitch).
    void (*pfnReport)(StitchStage stage, int percent, void *user);
    void *pUser;
};

// Reports to the sink, if any.
inline void ReportProgress(const ProgressSink *sink, StitchStage stage, int percent)
{
    if (sink != nullptr && sink->pfnReport != nullptr)
        sink->pfnReport(stage, percent, sink->pUser);
}

#endif
