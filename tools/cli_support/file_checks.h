/*
 * The checks a program makes before any work: every file named can be read,
 * and the folders the outputs go to can be written, so that a run fails at
 * once, naming the file and the reason, instead of after the work.
 */
#ifndef TOOLS_CLI_SUPPORT_FILE_CHECKS_H
#define TOOLS_CLI_SUPPORT_FILE_CHECKS_H

#include <string>

// True when path names a regular file that can be opened for reading; else
// the reason ("missing", "unreadable: ...", "not a file").
bool CheckReadable(const std::string &path, std::string *why);

// True when the folder of path exists and files can be made in it; else the
// reason.
bool CheckWritableFolder(const std::string &path, std::string *why);

// The folder part of path with its "/" ("./" for a bare name).
std::string FolderPart(const std::string &path);

#endif
