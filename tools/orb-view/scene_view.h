/*
 * orb-view's use of the kernel: a scene read by SvrReadControlFile (a
 * control file, or one panoramic image), views of it aimed by the kernel's
 * own navigation, rendered by SvrProjectImage and picked by SvrViewFromXY,
 * SvrGetPickMask and SvrGetPickInfo, as the editor's preview does.
 */
#ifndef TOOLS_ORB_VIEW_SCENE_VIEW_H
#define TOOLS_ORB_VIEW_SCENE_VIEW_H

#include <string>

#include "kernel/api/orb32.h"

// Where one view looks and how big it is.
struct ViewAim {
    float fAzimuth = 0;   // degrees, any value (taken modulo 360)
    float fElevation = 0; // degrees, positive below the horizon, -89 to 89
    float fFov = 60;      // horizontal, degrees, above 0 and below 180
    int nWidth = 640;
    int nHeight = 480;
};

// Reads path into a new panorama, cylindrical (type 0) or octahedral (1),
// from path's folder so that the images a control file names are found
// beside it. Returns 0 and *panorama, or the kernel's status with
// *panorama null and nothing left behind.
int LoadScene(const std::string &path, int type, SvrHandle *panorama);

// The horizontal extent of the scene in degrees: 360 unless it is a partial
// cylinder.
float SceneExtent(SvrHandle panorama);

// Makes *view a view of panorama aimed as aim says. Returns 0 or the
// kernel's status (*view null then).
int AimView(SvrHandle panorama, const ViewAim &aim, SvrHandle *view);

// Renders what view sees into *image (a new record of aim's size, from the
// kernel; release with ReleaseImage), anti-aliased when asked. The render
// may correct the view to what the scene holds. Returns 0 or the kernel's
// status (*image null then).
int RenderView(SvrHandle panorama, SvrHandle view, const ViewAim &aim, bool antiAlias,
               SvrImageInfo **image);

// The hot spot under point (x, y) of the rendered view (0: none) and its
// link text ("" when it has none). Returns 0 or the kernel's status.
int PickAt(SvrHandle panorama, SvrHandle view, const ViewAim &aim, int x, int y, int *number,
           std::string *text);

// SvrImageFree and free, then null.
void ReleaseImage(SvrImageInfo **image);

// What a status of the control-file reader means for the scene at path,
// for a message.
const char *SceneStatusText(int status, const std::string &path);

#endif
