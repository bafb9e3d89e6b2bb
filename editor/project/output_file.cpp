#include "editor/project/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/memory.h"

namespace {

// Attempts at a free temporary name before giving up.
constexpr int kNameAttempts = 100;
// Room for the temporary name's additions to the target's.
constexpr size_t kTempNameRoom = 48;

std::atomic<unsigned> g_nameCounter{0};

// "<folder>/.<name>.<pid>.<n>.part": hidden, in the target's folder, so
// that the rename stays within one file system. The block holds a copy of
// the target's name after the temporary one.
char *TempName(const char *path, unsigned n)
{
    const char *slash = std::strrchr(path, '/');
    const int folder = slash != nullptr ? static_cast<int>(slash - path + 1) : 0;
    const char *name = path + folder;
    const size_t length = std::strlen(path);
    const size_t tempSize = length + kTempNameRoom;
    auto *temp = static_cast<char *>(PlatMalloc(tempSize + length + 1));
    if (temp != nullptr) {
        std::snprintf(temp, tempSize, "%.*s.%s.%ld.%u.part", folder, path, name,
                      static_cast<long>(getpid()), n);
        std::memcpy(temp + tempSize, path, length + 1);
    }
    return temp;
}

const char *TargetOf(char *temp, const char *path)
{
    return temp + std::strlen(path) + kTempNameRoom;
}

// A new file of a fresh temporary name, opened with O_EXCL so that nothing
// of anybody else's is ever taken over. Returns the descriptor or -1 with
// errno set; *temp receives the name.
int CreateTempFile(const char *path, char **temp)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char *name = TempName(path, g_nameCounter.fetch_add(1));
        if (name == nullptr) {
            errno = ENOMEM;
            return -1;
        }
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temp = name;
            return fd;
        }
        const int error = errno;
        PlatFree(name);
        errno = error;
        if (error != EEXIST)
            return -1;
    }
    return -1;
}

void Forget(OutputFile *out)
{
    PlatFree(out->pszTempPath);
    *out = OutputFile{};
}

} // namespace

int OpenOutputFile(const char *path, OutputFile *out)
{
    *out = OutputFile{};
    char *temp = nullptr;
    const int fd = CreateTempFile(path, &temp);
    if (fd < 0)
        return errno;
    // A file that replaces another keeps the permissions the other had.
    struct stat target = {};
    const bool replaces = stat(path, &target) == 0;
    std::FILE *file = replaces && fchmod(fd, target.st_mode & 07777) != 0 ? nullptr
                                                                          : fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(temp);
        PlatFree(temp);
        return error;
    }
    *out = OutputFile{file, temp, TargetOf(temp, path), 0};
    return 0;
}

int WriteOutput(OutputFile *out, const void *bytes, size_t size)
{
    if (out->nError != 0)
        return 0;
    if (std::fwrite(bytes, 1, size, out->pFile) != size) {
        FailOutput(out);
        return 0;
    }
    return 1;
}

void FailOutput(OutputFile *out)
{
    if (out->nError == 0)
        out->nError = errno != 0 ? errno : EIO;
}

int CommitOutputFile(OutputFile *out)
{
    if (out->nError == 0 && std::fflush(out->pFile) != 0)
        FailOutput(out);
    if (out->nError == 0 && fsync(fileno(out->pFile)) != 0)
        FailOutput(out);
    // Closing can report a late write failure of its own.
    errno = 0;
    if (std::fclose(out->pFile) != 0)
        FailOutput(out);
    out->pFile = nullptr;
    if (out->nError == 0 && std::rename(out->pszTempPath, out->pszPath) != 0)
        FailOutput(out);
    const int error = out->nError;
    if (error != 0)
        unlink(out->pszTempPath);
    Forget(out);
    return error;
}

void AbandonOutputFile(OutputFile *out)
{
    if (out->pFile != nullptr)
        std::fclose(out->pFile);
    if (out->pszTempPath != nullptr)
        unlink(out->pszTempPath);
    Forget(out);
}
