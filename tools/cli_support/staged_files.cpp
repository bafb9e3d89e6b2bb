/*
 * Carries a set of output files from staging to their final names. StageFiles picks the name each
 * file is written under, the caller writes it and sets written[k], and then CommitStagedFiles
 * renames the set or AbandonStagedFiles removes it. A set flag means that the staged file is still
 * to be renamed or removed. CheckOutputFolder stands apart and keeps no state.
 */
#include "tools/cli_support/staged_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "editor/project/editor_paths.h"

StagedFiles StageFiles(const std::vector<std::string> &targets, Staging staging)
{
    StagedFiles files;
    files.targets = targets;
    for (const std::string &target : targets) {
        if (targets.size() == 1 && staging == Staging::SingleInPlace) {
            files.staged.push_back(target);
            continue;
        }
        // The process id keeps two runs with the same target from sharing a staging name: in
        // process 812, "a.jpg" is staged as ".a.jpg.812.staged".
        files.staged.push_back(FolderOf(target) + "." + NameOf(target) + "." +
                               std::to_string(getpid()) + ".staged");
    }
    files.written.assign(targets.size(), false);
    return files;
}

int CommitStagedFiles(StagedFiles *files, size_t *failed)
{
    int error = 0;
    for (size_t k = 0; k < files->targets.size() && error == 0; ++k) {
        if (!files->written[k])
            continue;
        const bool inPlace = files->staged[k] == files->targets[k];
        if (inPlace || std::rename(files->staged[k].c_str(), files->targets[k].c_str()) == 0) {
            // Without this the closing AbandonStagedFiles would delete a file written in place,
            // whose staged name is the target itself.
            files->written[k] = false; // it is the target's now
            continue;
        }
        // Saved at once, because the removals below may overwrite errno; a nonzero value also ends
        // the loop.
        error = errno;
        if (failed != nullptr)
            *failed = k;
    }
    AbandonStagedFiles(files);
    return error;
}

void AbandonStagedFiles(StagedFiles *files)
{
    for (size_t k = 0; k < files->staged.size(); ++k)
        if (files->written[k]) {
            std::remove(files->staged[k].c_str());
            files->written[k] = false;
        }
}

int CheckOutputFolder(const std::string &path)
{
    const std::string folder = FolderOf(path).empty() ? "." : FolderOf(path);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}
