/*
 * One run of orb-view, once its command line is understood: read the
 * scene, render the view (or a turn of views), pick, write the files.
 */
#ifndef TOOLS_ORB_VIEW_VIEW_RUN_H
#define TOOLS_ORB_VIEW_VIEW_RUN_H

#include <string>

#include "tools/orb-view/scene_view.h"
#include "tools/orb-view/view_files.h"

struct ViewRequest {
    std::string scene;          // control file or panoramic image
    std::string output;         // the view's file; empty: none (a pick alone)
    ViewFileKind kind = ViewFileKind::None;
    ViewAim aim;
    bool bAntiAlias = false;
    bool bOctahedral = false;   // read the scene into an octahedral panorama
    int nTurn = 1;              // views evenly round the scene, from aim's azimuth
    bool bPick = false;
    int nPickX = 0;             // a point of the (single) view
    int nPickY = 0;
};

// Does what request asks. Prints the pick ("N" and, when the hot spot has
// one, a blank and its link text) and then every file written, a line each,
// on standard output; errors on standard error, naming the file and the
// reason. Returns 0, or kExitFailed with no file written.
int RunView(const ViewRequest &request);

#endif
