/*
 * The camera the photographs are imported with: from the camera options,
 * else from the first photograph's EXIF data (the 35 mm equivalent when
 * present, else the focal length on the film given or on the sensor the
 * focal-plane resolution gives), else the editor's default camera.
 */
#ifndef TOOLS_ORB_STITCH_CAMERA_CHOICE_H
#define TOOLS_ORB_STITCH_CAMERA_CHOICE_H

#include <string>

#include "editor/project/editor_context.h"
#include "tools/orb-stitch/options.h"

// Sets *camera (which holds the editor's defaults on entry) and its
// horizontal field of view; *note says where the values came from.
void ChooseCamera(const StitchOptions &options, const std::string &firstPhotograph,
                  EditorCamera *camera, std::string *note);

#endif
