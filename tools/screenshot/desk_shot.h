/*
 * A picture of the desktop program's main window, taken from the real
 * program: stitchdesk's start-up run in-process on the Qt backend with the
 * photographs as its arguments (it imports them as sides and builds the
 * panorama), the preview zoomed in with the program's key and turned by a
 * left-button drag across it (released, the view is refined), and the whole
 * client area, button bar and preview, as the toolkit paints it, written as
 * a PNG file.
 */
#ifndef TOOLS_SCREENSHOT_DESK_SHOT_H
#define TOOLS_SCREENSHOT_DESK_SHOT_H

#include <string>
#include <vector>

struct DeskShotRequest {
    std::vector<std::string> photos;
    std::string output = "stitchdesk.png";
    int nZoom = 0;  // presses of the zoom-in key
    int nDragX = 0; // pixels the drag goes right
    int nDragY = 0; // pixels the drag goes down
};

// Takes the picture. The Qt backend must be started (PlatQtStart); the
// headless backend is active again afterwards. Returns 0, or kExitFailed
// after saying on standard error what failed; then no file is left under
// the output name but an earlier one, unchanged.
int TakeDeskShot(const DeskShotRequest &request);

#endif
