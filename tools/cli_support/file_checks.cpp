/*
 * Tests input files and output folders by asking the system, and puts each failure into words for
 * the caller to show. The reason is written only on failure, so *why keeps its earlier text when a
 * check passes.
 */
#include "tools/cli_support/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "editor/project/editor_paths.h"
#include "tools/cli_support/staged_files.h"

bool CheckReadable(const std::string &path, std::string *why)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0) {
        *why = errno == ENOENT ? "missing (no such file)" : std::string("unreadable: ") + std::strerror(errno);
        return false;
    }
    // Tested before open, which could wait for a writer if the path were a named pipe.
    if (!S_ISREG(info.st_mode)) {
        *why = "not a file";
        return false;
    }
    // stat succeeds without read permission on the file itself, so only opening it shows that it
    // can be read.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        *why = std::string("unreadable: ") + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

std::string FolderPart(const std::string &path)
{
    const std::string folder = FolderOf(path);
    return folder.empty() ? "./" : folder;
}

bool CheckWritableFolder(const std::string &path, std::string *why)
{
    const int error = CheckOutputFolder(path);
    if (error == 0)
        return true;
    *why = "the output folder " + FolderPart(path) +
           (error == ENOTDIR ? std::string(" is not a folder")
                             : std::string(" cannot be written: ") + std::strerror(error));
    return false;
}
