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
#include "shared/control_text/link_line.h"

// Failure site of composing the link texts; the line's is kSiteLinkValue
// (link_line.h).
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

// Parses a control-file line whose name contains "link_value": after the
// first "link_value" come blanks, the hot-spot number n, blanks and the
// text, which runs to the end of the line less its trailing blanks. Stores
// a copy of the text as the panorama's apszLink[n] (nLastLink = n), as the
// kernel's reader does, then decodes it into entry n of the table and
// defines it (DefineHotSpot).
//
// Returns 0 or a status at kSiteLinkValue: 11 when n is missing, outside 1
// to 255 or already has a text in the panorama; 1 out of memory; 7 for a
// null panorama; 17 for a null line; or the low byte of a failing handle
// lookup. On failure the panorama and the table are unchanged.
int32_t ParseEditorLinkValue(EditorContext *ctx, SvrHandle panorama, const char *line);

// Rewrites the panorama's link texts 1 to 255 from the table: each defined
// entry's text is composed into its link-text buffer (cut at 255
// characters) and, when not empty, a copy becomes apszLink[n] with
// nLastLink = n; entry 0 is not touched. Returns 0, or a status at
// kSiteComposeLinks: 1 out of memory (then the panorama holds no link texts
// 1 to 255), 7 for a null panorama, or the low byte of a failing lookup.
int32_t ComposeLinkValues(EditorContext *ctx, SvrHandle panorama);

// The page address composed for a page target without one.
inline constexpr const char *kPlaceholderPage = "http://localhost/noname.htm";

#endif
