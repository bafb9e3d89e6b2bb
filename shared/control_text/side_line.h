/*
 * Side image lines of a control file: "FILE side LEFT RIGHT" or
 * "FILE side LEFT RIGHT vdiff=OFFSET", the two extents in degrees and the
 * vertical offset in pixels. Each reader checks the extents itself.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_SIDE_LINE_H
#define SHARED_CONTROL_TEXT_SIDE_LINE_H

#include <string>

#include "shared/control_text/control_lines.h"

struct SideLineFields {
    std::string file;
    double left = 0;
    double right = 0;
    double offset = 0; // 0 without "vdiff="
};

// The fields of a line whose name holds "side". The file ends at the blank
// before the first "side" that follows a blank, so that a file name holding
// "side" stays whole. False when a number is missing.
bool CutSideLine(const ControlLineParts &parts, SideLineFields *fields);

#endif
