/*
 * Paths as the editor treats them: the folder is the text before the last
 * "/", and names are case-sensitive, so a name whose extension the editor
 * lowers for its callers is still opened under the name as given.
 */
#ifndef EDITOR_PROJECT_EDITOR_PATHS_H
#define EDITOR_PROJECT_EDITOR_PATHS_H

#include <string>

// LowerExtension, in place, is the readers' own (control_lines.h).
#include "shared/control_text/control_lines.h"

// A copy with the text from the last "." on lowered; a name without "."
// is unchanged.
std::string WithLowerExtension(const std::string &path);

// The text from the last "." of the name part to the end, or "" when the
// name part has none.
std::string ExtensionOf(const std::string &path);

// The folder part of path with its "/", or "" when path has no "/".
std::string FolderOf(const std::string &path);

// The name part of path: the text after its last "/".
std::string NameOf(const std::string &path);

// The path as it names its file from the current folder: path itself when
// it starts with "/" (or the current folder cannot be told), else the
// current folder, "/" and path.
std::string AbsolutePath(const std::string &path);

// Makes the folder of path the current folder and returns the name part; a
// path without "/" keeps the current folder. Empty when the folder cannot
// be entered.
std::string EnterFolderOf(const std::string &path);

#endif
