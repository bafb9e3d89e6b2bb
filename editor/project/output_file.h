/*
 * Output files that never leave a partial file under their name: the bytes
 * go to a temporary file beside the target, which is flushed to the disk
 * and renamed over the target only once everything is written. An earlier
 * file of that name stays as it was until the rename, and a failure takes
 * the temporary file away again.
 *
 * Every write is checked; the first failure is kept (as an errno value) and
 * later writes are skipped, so that a writer may check once at the end.
 */
#ifndef EDITOR_PROJECT_OUTPUT_FILE_H
#define EDITOR_PROJECT_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>

struct OutputFile {
    std::FILE *pFile;    // the temporary file, open for binary writing
    char *pszTempPath;   // its name, in the target's folder
    const char *pszPath; // a copy of the target's name, in the same block
    int nError;          // errno of the first failure, 0 while all is well
};

// Creates a new temporary file in path's folder, with the permissions of
// the file it is to replace, or else those a new file of path would get. Returns 0, or the errno value of the failure
// (ENOMEM when its name cannot be allocated); then *out holds nothing.
int OpenOutputFile(const char *path, OutputFile *out);

// Writes size bytes unless a write has failed already. Returns 1 while all
// is well.
int WriteOutput(OutputFile *out, const void *bytes, size_t size);

// Records a failure that happened outside the file's writes (a library's
// own stream error): errno if it is set, else EIO.
void FailOutput(OutputFile *out);

// Flushes, syncs and closes the temporary file and renames it over the
// target. Returns 0, or the errno value of the first failure, in which case
// the temporary file is removed and the target untouched. *out holds
// nothing afterwards either way.
int CommitOutputFile(OutputFile *out);

// Closes and removes the temporary file; *out holds nothing afterwards.
// Accepts an output that holds nothing.
void AbandonOutputFile(OutputFile *out);

#endif
