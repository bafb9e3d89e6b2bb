/*
 * A set of output files that appear together or not at all. Each file is
 * written under a staging name beside its target (a hidden name in the same
 * folder); only when every one is written are they renamed over their
 * targets, so that a failure part way leaves the folder as it was. A set of
 * one file is written under its own name: the writers already never leave a
 * partial file.
 */
#ifndef TOOLS_CLI_SUPPORT_STAGED_FILES_H
#define TOOLS_CLI_SUPPORT_STAGED_FILES_H

#include <string>
#include <vector>

struct StagedFiles {
    std::vector<std::string> targets;
    std::vector<std::string> staged; // the names written, one per target
    std::vector<bool> written;       // staged[k] exists: set by whoever wrote it
};

// A set for these targets (none of them yet written).
StagedFiles StageFiles(const std::vector<std::string> &targets);

// Renames every staged file over its target. Returns 0, or the errno value
// of the first rename that failed; the files not yet renamed are removed.
int CommitStagedFiles(StagedFiles *files);

// Removes every staged file written so far.
void AbandonStagedFiles(StagedFiles *files);

// 0 when files can be made in path's folder, else the errno value saying
// why not (ENOENT for a missing folder, ENOTDIR, EACCES, ...).
int CheckOutputFolder(const std::string &path);

#endif
