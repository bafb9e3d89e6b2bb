/*
 * Opening a project from a control file. The editor reads the text form
 * (".pan") and the XML form (".xml", document type "orb1.dtd") with its own
 * reader, which builds no panorama: every image becomes a slot (through the
 * slot adder), the display settings go to the project's scene values and the
 * link values to the hot-spot table. The panorama is built later.
 */
#ifndef EDITOR_PROJECT_CONTROL_LOADING_H
#define EDITOR_PROJECT_CONTROL_LOADING_H

#include <cstdint>

#include "editor/project/editor_context.h"

// A control file's path buffer holds this many bytes (255 characters).
inline constexpr int kControlPathSize = 256;

// LoadControlFile's result when the user cancelled the choice of another
// file: the editor ends with exit code -1.
inline constexpr int32_t kControlLoadCancelled = -1;

// Failure sites of the editor's control-file reader.
inline constexpr int32_t kSiteColorInLayer = 1010;  // "begin_color" inside a layer block
inline constexpr int32_t kSiteDepthInLayer = 1011;
inline constexpr int32_t kSiteLinkInLayer = 1012;
inline constexpr int32_t kSitePanoramaAfterSides = 1014;
inline constexpr int32_t kSiteDocumentEnded = 1015; // empty, unfinished or malformed
inline constexpr int32_t kSiteOpenControl = 1020;   // the file cannot be opened
inline constexpr int32_t kSiteReaderMemory = 1030;  // the reader's own record
inline constexpr int32_t kSitePlainWidth = 1121;    // a plain side of 0 or 180 degrees or more

// Reads the control file at path (a buffer of kControlPathSize bytes) into
// the project. The path's extension is lowered in place; ".pan" selects the
// text form, ".xml" the XML form, any other path returns 0 and changes
// nothing. The file is opened under the name as given.
//
// A read starts from an empty slot list and hot-spot table and sets the
// thirteen scene values fMaxAzimuth to nBlueHigh to 0. Returns 0, or the
// status code of the first failure (site * 256 + status): the file is
// closed, and the project holds no slots, no hot spots and none of the link
// texts this read stored in the panorama, with its scene values 0.
int32_t ReadProjectControlFile(EditorContext *ctx, SvrHandle panorama, char *path);

// Asks for a control file (no owner, no filter, initial name "*.PAN", the
// file must exist). On OK the choice replaces path (at most 254
// characters) and the result is 1 when it equals the previous path, else 0.
// kControlLoadCancelled when the user cancelled; path is then unchanged.
int ChooseControlFile(char *path);

// The open command's loop: asks for a file first when path is empty, then
// reads until a read succeeds (0), showing "Could not read control file,
// status=%d" in the fatal box and asking for another file after each
// failure. kControlLoadCancelled when the user cancelled a choice.
int32_t LoadControlFile(EditorContext *ctx, SvrHandle panorama, char *path);

#endif
