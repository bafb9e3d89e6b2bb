/*
 * Hot-spot link values: a control-file line whose name contains "link_value"
 * attaches a text to a hot-spot number (1 to 255) of the panorama's link map.
 * The kernel stores the text as it is and never interprets it; it hands it
 * out when that hot spot is picked.
 */
#ifndef KERNEL_CONTROL_LINK_VALUES_H
#define KERNEL_CONTROL_LINK_VALUES_H

#include <cstdint>

#include "kernel/api/orb32.h"
#include "shared/control_text/link_line.h"

// Parses line ("... link_value N text"): after the first "link_value" come
// blanks, the decimal number N, blanks and the text, which runs to the end of
// the line less its trailing blanks (it may be empty). Stores a copy of the
// text (PlatMalloc, owned by the panorama) as apszLink[N] and sets nLastLink
// to N.
//
// Returns 0 or a composite status at site 5001: 11 (1280267) when N is
// missing, outside 1 to 255 or already has a text; 1 when the copy cannot be
// allocated; 7 for a null panorama; 17 for a null line; or the low byte of a
// failing handle lookup. On failure the panorama is unchanged.
int32_t ParseLinkValue(SvrHandle panorama, const char *line);

#endif
