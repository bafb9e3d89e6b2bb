/*
 * The editor's hot-spot table: 256 decoded link values indexed by hot-spot
 * number, the order in which they were defined, and the link texts of the
 * panorama composed from them.
 *
 * A link value is a line of text attached to a hot-spot number (1 to 255)
 * of the panorama's link map. As the editor writes and reads it:
 *   "@AUTOLOAD " control-file name
 * or, each part optional and separated by one blank:
 *   target (a ".pan" file or a ".htm"/".html" page), audio (".wav"),
 *   music (".mid"), then "@EXTERNAL " command, or "@SPRITE ID=" identifier
 *   with " Azim=", " Elev=", " Size=", " Rate=", " Dist=" values (with a "d"
 *   before the key for a change) and finally " Control=NULL".
 */
#ifndef EDITOR_PROJECT_HOT_SPOTS_H
#define EDITOR_PROJECT_HOT_SPOTS_H

#include <cstdint>

#include "editor/project/editor_context.h"

// Failure sites of link values.
inline constexpr int32_t kSiteLinkValue = 5001;
inline constexpr int32_t kSiteComposeLinks = 5002;

// Releases an entry's strings and its link-text buffer and clears it.
void ReleaseHotSpotEntry(HotSpotEntry *entry);

// Releases every entry and empties the order list.
void ReleaseHotSpots(EditorContext *ctx);

// An entry as a definition starts it: all fields cleared, the five change
// flags 1.
HotSpotEntry FreshHotSpotEntry();

// Defines hot spot number (1 to 255) as entry, which the table takes over
// with a fresh cleared link-text buffer; an earlier definition of the
// number is released. The number is appended to the order list unless it
// is there already, and becomes the current hot spot. Returns 0, or status
// 1 at kSiteLinkValue when the buffer cannot be allocated: then the table
// is unchanged and entry is still the caller's.
int32_t DefineHotSpot(EditorContext *ctx, int number, HotSpotEntry *entry);

#endif
