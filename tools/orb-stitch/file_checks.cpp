/*
 * Checks input and output paths ahead of the work, giving the reason for a refusal in words. Each
 * check runs from the general to the particular, stat first, then the kind of file, then the
 * permission, and *why is set only on failure.
 */
#include "tools/orb-stitch/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CheckReadable(const std::string &path, std::string *why)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0) {
        *why = errno == ENOENT ? "missing (no such file)" : std::string("unreadable: ") + std::strerror(errno);
        return false;
    }
    // Tested before the open, which would otherwise wait on a named pipe that has no writer.
    if (!S_ISREG(info.st_mode)) {
        *why = "not a file";
        return false;
    }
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
    const size_t slash = path.rfind('/');
    // The slash is kept so that "/a.jpg" gives "/" and not an empty name; "out/a.jpg" gives
    // "out/".
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool CheckWritableFolder(const std::string &path, std::string *why)
{
    const std::string folder = FolderPart(path);
    struct stat info = {};
    if (stat(folder.c_str(), &info) != 0) {
        *why = "the output folder " + folder + " cannot be written: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *why = "the output folder " + folder + " is not a folder";
        return false;
    }
    // Making a file in a folder takes both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *why = "the output folder " + folder + " cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
}
