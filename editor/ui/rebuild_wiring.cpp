// The project host's rebuild: the build of the stitching engine, followed by
// the seam blend with the engine's own hooks.

#include "editor/stitch/engine_steps.h"
#include "editor/ui/desk.h"

void ConnectRebuild(DeskContext *desk)
{
    desk->rebuild = EngineRebuildSteps(nullptr);
    desk->host = {desk->hMainWnd, RebuildPanorama, &desk->rebuild};
}
