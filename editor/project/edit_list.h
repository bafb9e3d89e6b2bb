/*
 * The edit list (".edt"): a text file of every setting made on a project,
 * without pixels. Loading one applies the settings to the images already in
 * the project, matched by kind and file name. The editor writes version 4
 * and reads versions 1 to 4, the form "Version 2b" and the unversioned
 * oldest form.
 *
 * Version 4, one record a line, ended by a line feed:
 *   "Edit List Version 4"
 *   "AllButtons" and the 14 "Next"/"All" switches
 *   the scene: fMaxAzimuth fUpperFov fLowerFov nResolution bBlend
 *              nDisplayBits nJpegPaletteSize
 *   the chroma key: bChromaKey nPaintLevel and the six bounds
 *   per image: a sprite line and its image's chroma-key line, or for other
 *   kinds three lines (angles and exposure with the name; clips, shifts,
 *   crops and centre; the AutoStitch values).
 * Names are written as they stand, so a name holding a blank cannot be
 * stored; lines are read back 254 characters at most.
 */
#ifndef EDITOR_PROJECT_EDIT_LIST_H
#define EDITOR_PROJECT_EDIT_LIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "editor/project/editor_context.h"
#include "editor/project/project_host.h"

// Failure sites of edit lists.
inline constexpr int32_t kSiteEditListOpen = 4200;   // the file cannot be opened for reading
inline constexpr int32_t kSiteEditListWrite = 4201;  // the file cannot be written
inline constexpr int32_t kSiteEditListName = 4202;   // a name or value the format cannot hold
inline constexpr int32_t kSiteEditListMemory = 4203; // a slot's copy cannot be allocated

// Writes the project as a version 4 edit list to path. The lines go to a
// temporary file in the same folder, which replaces path only once it is
// written whole and flushed; an earlier file of that name stays as it was
// after any failure.
//
// Returns 0; status 16 at kSiteEditListName when an image's name cannot be
// stored (empty, holding a blank, or making its line longer than a reader
// takes), shown in a warning naming the file, with nothing written; or
// status 12 at kSiteEditListWrite when writing fails, shown in a warning
// with the path and the system's reason.
int32_t WriteEditList(const EditorContext &ctx, const char *path);

// Reads the edit list at path into the project's slots and scene values and
// sets bNeedsBuild. A record goes to the first slot of its kind whose colour
// file occurs in the record's name, else to the first of its kind no record
// has reached; a name met twice moves the first record's values to the next
// free slot of the kind, which becomes a copy (with its own names and
// images). A name that does not match is shown in a box and reading goes on.
// A number that does not parse, or lies beyond 2^24 either side of 0 (no
// picture's geometry does), stops the scan of its line: the fields from it
// on keep their values.
//
// Returns 0; status 12 at kSiteEditListOpen when the file cannot be opened
// (nothing changed, nothing shown); status 1 at kSiteEditListMemory when a
// copy cannot be allocated (nothing changed).
int32_t ReadEditList(EditorContext *ctx, const char *path);

// One image an edit list names: its record's kind and name.
struct EditListImage {
    int nKind;
    std::string name;
};

// The images the records of the edit list at path name, in file order, as
// ReadEditList reads the records (at most 32; lines that are no record of
// an image kind, or give no name, are passed over). A program that opens a
// project from an edit list alone imports these before reading the list.
// Returns 0, or status 12 at kSiteEditListOpen when the file cannot be
// opened (*images empty).
int32_t ReadEditListImages(const char *path, std::vector<EditListImage> *images);

// Save edit list (action 1136): with images in the project, rebuilds the
// panorama first when it is out of date, asks for the file ("Save Lumenarc
// - Panorama Edit Data", "*.edt"), enters its folder and writes it.
// Returns 0 or WriteEditList's status; 0 also when there was nothing to do
// or the dialog was cancelled.
int32_t SaveEditList(EditorContext *ctx, const ProjectHost *host);

// Load edit list (action 1120): with images in the project, asks for the
// file ("Open Lumenarc - Panorama Edit Data File"), enters its folder, reads
// it and rebuilds. Returns 0 or ReadEditList's status.
int32_t LoadEditList(EditorContext *ctx, const ProjectHost *host);

#endif
