/*
 * Rendered views as image files: PNG through libpng, JPEG and TIFF through
 * the editor's own writers, chosen by the name's extension. A rendered view
 * is stored bottom row first; the writers take the transposed layout of the
 * editor's panoramas, into which each view is copied first.
 */
#ifndef TOOLS_ORB_VIEW_VIEW_FILES_H
#define TOOLS_ORB_VIEW_VIEW_FILES_H

#include <cstdint>
#include <string>

#include "kernel/api/orb32.h"

enum class ViewFileKind { None, Png, Jpeg, Tiff };

// The kind a path's extension asks for: ".png", ".jpg" or ".jpeg", ".tif"
// or ".tiff", in any case; None for anything else.
ViewFileKind ViewFileKindOf(const std::string &path);

// Writes the rendered 4-byte view to path as kind. Returns 0 or the
// writer's status; every failure has been shown with the path and the
// reason, and nothing is left under path but an earlier file, unchanged.
int32_t WriteViewFile(const SvrImageInfo &view, const std::string &path, ViewFileKind kind);

#endif
