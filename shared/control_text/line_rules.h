/*
 * Which rule treats a line of a control file. Both readers test a line's
 * keywords in one order and take the first that matches; what each rule
 * then does is the reader's own.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_LINE_RULES_H
#define SHARED_CONTROL_TEXT_LINE_RULES_H

#include "shared/control_text/control_lines.h"

enum class LineRule {
    kMaximumAngle,    // name holds "maximum_angle"
    kUpperFov,        // name holds "upper_fov"
    kLowerFov,        // name holds "lower_fov"
    kLinkValue,       // name holds "link_value"
    kBeginSprite,     // name holds "begin_sprite"
    kBeginBackground, // name holds "begin_background"
    kBeginColor,      // name holds "begin_color"
    kBeginDepth,      // name holds "begin_depth"
    kBeginLink,       // name holds "begin_link"
    kEnd,             // name holds "end"
    kTop,             // value holds "top"
    kBottom,          // value holds "bottom"
    kSide,            // name holds "side"
    kPanorama,        // value holds "panorama"
    kAnnular,         // value holds "circular", for a reader of annular images
    kOther,           // an image line when the reader takes the name for an image
};

// The first rule that applies to a line of these parts. Only a reader of
// annular images (readsAnnular) has the rule for them.
LineRule RuleOfLine(const ControlLineParts &parts, bool readsAnnular);

#endif
