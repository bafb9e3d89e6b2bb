/*
 * A set of output files that appear together or not at all. Each file is
 * written under a staging name beside its target (a hidden name in the same
 * folder); only when every one is written are they renamed over their
 * targets, so that a failure part way leaves the folder as it was. A set of
 * one file is written under its own name unless the run asks otherwise: the
 * writers already never leave a partial file, but a run that can still be
 * given up after its last file is written (an interrupt) stages every file.
 */
#ifndef TOOLS_CLI_SUPPORT_STAGED_FILES_H
#define TOOLS_CLI_SUPPORT_STAGED_FILES_H

#include <cstddef>
#include <string>
#include <vector>

struct StagedFiles {
    std::vector<std::string> targets;
    std::vector<std::string> staged; // the names written, one per target
    std::vector<bool> written;       // staged[k] exists: set by whoever wrote it
};

enum class Staging {
    SingleInPlace, // a set of one file is written under its own name
    Every,         // every file is written under a staging name
};

// A set for these targets (none of them yet written).
StagedFiles StageFiles(const std::vector<std::string> &targets,
                       Staging staging = Staging::SingleInPlace);

// Renames every staged file over its target. Returns 0, or the errno value
// of the first rename that failed, whose target's index goes to *failed
// when given; the files not yet renamed are removed.
int CommitStagedFiles(StagedFiles *files, size_t *failed = nullptr);

// Removes every staged file written so far.
void AbandonStagedFiles(StagedFiles *files);

// 0 when files can be made in path's folder, else the errno value saying
// why not (ENOENT for a missing folder, ENOTDIR, EACCES, ...).
int CheckOutputFolder(const std::string &path);

#endif
