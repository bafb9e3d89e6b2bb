// The settings store: keys as folders under the configuration root, reached
// one component at a time from an open folder (never following a link a
// component names), values as files replaced whole through a temporary file.

#include "settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "memory.h"
#include "window_core.h"

using namespace plat_core;

namespace {

constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxValueName = 200;
constexpr size_t kMaxHeader = 64;
constexpr char kValueSuffix[] = ".value";
constexpr char kClassFile[] = ".class";
constexpr char kMagic[] = "setting-value 1 ";

struct TypeName {
    int nType;
    const char *pszName;
};

constexpr TypeName kTypeNames[] = {
    {PLAT_SETTING_TEXT, "text"},
    {PLAT_SETTING_MULTI_TEXT, "multi-text"},
    {PLAT_SETTING_BINARY, "binary"},
};

struct KeyRecord {
    KeyRecord *pNext;
    PlatSettingsKey hKey;
    int nFolder; // the key's folder, open
};

// Guarded by Lock().
KeyRecord *g_keys = nullptr;

std::atomic<unsigned> g_tempCounter{0};

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int n = -1;
    Descriptor() = default;
    explicit Descriptor(int fd) : n(fd) {}
    ~Descriptor()
    {
        if (n >= 0)
            close(n);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

// One component of a key's path.
struct Component {
    char szName[kMaxComponent + 1];
};

bool EndsWith(const char *text, size_t length, const char *tail)
{
    size_t n = std::strlen(tail);
    return length >= n && std::memcmp(text + length - n, tail, n) == 0;
}

// A plain name of a folder or file: not empty, not hidden, no "/".
bool IsPlainName(const char *name, size_t length)
{
    return length > 0 && length <= kMaxComponent && name[0] != '.' &&
           std::memchr(name, '/', length) == nullptr;
}

bool IsValueName(const char *name)
{
    if (name == nullptr)
        return false;
    size_t length = strnlen(name, kMaxValueName + 1);
    return length <= kMaxValueName && IsPlainName(name, length);
}

// Splits path at "\" into parts; false when a component breaks the rules.
bool SplitKey(const char *path, Component *parts, int *count)
{
    if (path == nullptr)
        return false;
    int n = 0;
    const char *start = path;
    for (;;) {
        const char *end = std::strchr(start, '\\');
        size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
        if (n == PLAT_SETTINGS_MAX_DEPTH || !IsPlainName(start, length) ||
            EndsWith(start, length, kValueSuffix))
            return false;
        Component &part = parts[n++];
        std::memcpy(part.szName, start, length);
        part.szName[length] = '\0';
        if (end == nullptr)
            break;
        start = end + 1;
    }
    *count = n;
    return true;
}

// The root folder: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
bool RootFolder(char *root, size_t size)
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    int written = -1;
    if (config != nullptr && config[0] == '/') {
        written = std::snprintf(root, size, "%s", config);
    } else {
        const char *home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return false;
        written = std::snprintf(root, size, "%s/.config", home);
    }
    return written > 0 && static_cast<size_t>(written) < size;
}

// Makes the folder at path and those above it that are missing.
void MakeFolders(char *path)
{
    for (char *slash = std::strchr(path + 1, '/'); slash != nullptr;
         slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        mkdir(path, 0700);
        *slash = '/';
    }
    mkdir(path, 0700);
}

// Opens the root folder into *fd, first making it when create is set.
int OpenRoot(bool create, int *fd)
{
    char root[PATH_MAX];
    if (!RootFolder(root, sizeof root))
        return PLAT_E_FAILED;
    if (create)
        MakeFolders(root);
    *fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*fd >= 0)
        return PLAT_OK;
    return errno == ENOENT ? PLAT_E_NOT_FOUND : PLAT_E_FAILED;
}

int OpenFolderAt(int parent, const char *name)
{
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the existing folder of the key into *fd.
int OpenKeyFolder(const Component *parts, int count, int *fd)
{
    int folder = -1;
    int status = OpenRoot(false, &folder);
    if (status != PLAT_OK)
        return status;
    for (int i = 0; i < count; ++i) {
        int next = OpenFolderAt(folder, parts[i].szName);
        int error = errno;
        close(folder);
        if (next < 0)
            return error == ENOENT ? PLAT_E_NOT_FOUND : PLAT_E_FAILED;
        folder = next;
    }
    *fd = folder;
    return PLAT_OK;
}

const char *TypeWord(int type)
{
    for (const TypeName &entry : kTypeNames) {
        if (entry.nType == type)
            return entry.pszName;
    }
    return nullptr;
}

// True when the bytes have the form of their type.
bool IsWellFormed(int type, const unsigned char *bytes, size_t size)
{
    switch (type) {
    case PLAT_SETTING_TEXT:
        return size >= 1 && bytes[size - 1] == 0;
    case PLAT_SETTING_MULTI_TEXT:
        return (size == 1 && bytes[0] == 0) ||
               (size >= 2 && bytes[size - 1] == 0 && bytes[size - 2] == 0);
    case PLAT_SETTING_BINARY:
        return true;
    default:
        return false;
    }
}

bool WriteAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Opens a fresh temporary file beside file in folder; its name into temp.
int OpenTemporary(int folder, const char *file, char *temp, size_t size)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        int written = std::snprintf(temp, size, ".%s.%ld.%u.tmp", file, static_cast<long>(getpid()),
                                    g_tempCounter.fetch_add(1));
        if (written < 0 || static_cast<size_t>(written) >= size)
            return -1;
        int fd = openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes the header and the bytes to file in folder, through a temporary
// file flushed and renamed over it.
int WriteSettingFile(int folder, const char *file, int type, const void *data, size_t size)
{
    char header[kMaxHeader];
    int length = std::snprintf(header, sizeof header, "%s%s %zu\n", kMagic, TypeWord(type), size);
    if (length < 0 || static_cast<size_t>(length) >= sizeof header)
        return PLAT_E_FAILED;
    char temp[NAME_MAX + 1];
    int fd = OpenTemporary(folder, file, temp, sizeof temp);
    if (fd < 0)
        return PLAT_E_FAILED;
    bool ok = WriteAll(fd, header, static_cast<size_t>(length)) && WriteAll(fd, data, size) &&
              fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && renameat(folder, temp, folder, file) == 0;
    if (!ok) {
        unlinkat(folder, temp, 0);
        return PLAT_E_FAILED;
    }
    return PLAT_OK;
}

// "NAME.value" into file.
bool ValueFileName(const char *name, char *file, size_t size)
{
    int written = std::snprintf(file, size, "%s%s", name, kValueSuffix);
    return written > 0 && static_cast<size_t>(written) < size;
}

// The header of a file's bytes: type and size of the value, and where its
// bytes start. False when the file is not of the store's form.
bool ParseHeader(const unsigned char *bytes, size_t total, int *type, size_t *size, size_t *start)
{
    const void *found = std::memchr(bytes, '\n', total < kMaxHeader ? total : kMaxHeader);
    if (found == nullptr)
        return false;
    const char *line = reinterpret_cast<const char *>(bytes);
    const char *end = static_cast<const char *>(found);
    size_t magic = sizeof kMagic - 1;
    if (static_cast<size_t>(end - line) <= magic || std::memcmp(line, kMagic, magic) != 0)
        return false;
    const char *word = line + magic;
    const char *blank =
        static_cast<const char *>(std::memchr(word, ' ', static_cast<size_t>(end - word)));
    if (blank == nullptr)
        return false;
    *type = 0;
    for (const TypeName &entry : kTypeNames) {
        size_t n = std::strlen(entry.pszName);
        if (static_cast<size_t>(blank - word) == n && std::memcmp(word, entry.pszName, n) == 0)
            *type = entry.nType;
    }
    if (*type == 0 || blank + 1 == end)
        return false;
    auto [stop, error] = std::from_chars(blank + 1, end, *size);
    if (error != std::errc() || stop != end)
        return false;
    *start = static_cast<size_t>(end - line) + 1;
    return *size <= PLAT_SETTING_MAX_SIZE && total - *start == *size &&
           IsWellFormed(*type, bytes + *start, *size);
}

// Reads the whole regular file at fd into a new block; null when it is
// not one, too long to be the store's, or cannot be read.
unsigned char *ReadWholeFile(int fd, size_t *total, int *status)
{
    struct stat info = {};
    *status = PLAT_E_NOT_FOUND;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<unsigned long long>(info.st_size) > kMaxHeader + PLAT_SETTING_MAX_SIZE)
        return nullptr;
    size_t size = static_cast<size_t>(info.st_size);
    auto *bytes = static_cast<unsigned char *>(PlatMalloc(size));
    if (bytes == nullptr) {
        *status = PLAT_E_MEMORY;
        return nullptr;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    if (done != size) {
        PlatFree(bytes);
        return nullptr;
    }
    *total = size;
    *status = PLAT_OK;
    return bytes;
}

// The open folder of a live key, or -1.
int FolderOf(PlatSettingsKey key)
{
    std::lock_guard<std::mutex> guard(Lock());
    for (KeyRecord *record = g_keys; record != nullptr; record = record->pNext) {
        if (record->hKey == key)
            return record->nFolder;
    }
    return -1;
}

// Registers record for the open folder fd; its handle into *key.
void RegisterKey(KeyRecord *record, int fd, PlatSettingsKey *key)
{
    record->nFolder = fd;
    record->hKey = reinterpret_cast<PlatSettingsKey>(NewHandleValue());
    {
        std::lock_guard<std::mutex> guard(Lock());
        record->pNext = g_keys;
        g_keys = record;
    }
    *key = record->hKey;
}

// Removes the folders of parts that a failed creation made, deepest first;
// folders[i] is the open parent of part i.
void RemoveMadeFolders(const Component *parts, const int *folders, const bool *made, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        if (made[i])
            unlinkat(folders[i], parts[i].szName, AT_REMOVEDIR);
    }
}

// Opens, making it where missing, the folder of each part in turn below
// folders[0]; folders[i + 1] is that of part i, made[i] tells it was made.
int WalkMaking(const Component *parts, int count, int *folders, bool *made)
{
    for (int i = 0; i < count; ++i) {
        made[i] = mkdirat(folders[i], parts[i].szName, 0700) == 0;
        if (!made[i] && errno != EEXIST)
            return PLAT_E_FAILED;
        folders[i + 1] = OpenFolderAt(folders[i], parts[i].szName);
        if (folders[i + 1] < 0)
            return PLAT_E_FAILED;
    }
    return PLAT_OK;
}

} // namespace

extern "C" {

int PlatOpenSettingsKey(const char *path, PlatSettingsKey *key)
{
    if (key == nullptr)
        return PLAT_E_ARGUMENT;
    *key = nullptr;
    Component parts[PLAT_SETTINGS_MAX_DEPTH];
    int count = 0;
    if (!SplitKey(path, parts, &count))
        return PLAT_E_ARGUMENT;
    void *block = PlatMalloc(sizeof(KeyRecord));
    if (block == nullptr)
        return PLAT_E_MEMORY;
    int fd = -1;
    int status = OpenKeyFolder(parts, count, &fd);
    if (status != PLAT_OK) {
        PlatFree(block);
        return status;
    }
    RegisterKey(new (block) KeyRecord{}, fd, key);
    return PLAT_OK;
}

int PlatCreateSettingsKey(const char *path, const char *className, PlatSettingsKey *key)
{
    if (key == nullptr)
        return PLAT_E_ARGUMENT;
    *key = nullptr;
    Component parts[PLAT_SETTINGS_MAX_DEPTH];
    int count = 0;
    if (className == nullptr || std::strlen(className) >= PLAT_SETTING_MAX_SIZE ||
        !SplitKey(path, parts, &count))
        return PLAT_E_ARGUMENT;
    void *block = PlatMalloc(sizeof(KeyRecord));
    if (block == nullptr)
        return PLAT_E_MEMORY;
    int folders[PLAT_SETTINGS_MAX_DEPTH + 1];
    std::fill(folders, folders + count + 1, -1);
    bool made[PLAT_SETTINGS_MAX_DEPTH] = {};
    int status = OpenRoot(true, &folders[0]) == PLAT_OK ? PLAT_OK : PLAT_E_FAILED;
    if (status == PLAT_OK)
        status = WalkMaking(parts, count, folders, made);
    if (status == PLAT_OK && made[count - 1])
        status = WriteSettingFile(folders[count], kClassFile, PLAT_SETTING_TEXT, className,
                                  std::strlen(className) + 1);
    if (status != PLAT_OK)
        RemoveMadeFolders(parts, folders, made, count);
    // The key's own folder stays open when it is the key's record's.
    int kept = status == PLAT_OK ? count : count + 1;
    for (int i = 0; i < kept; ++i) {
        if (folders[i] >= 0)
            close(folders[i]);
    }
    if (status != PLAT_OK) {
        PlatFree(block);
        return status;
    }
    RegisterKey(new (block) KeyRecord{}, folders[count], key);
    return PLAT_OK;
}

int PlatSetSettingValue(PlatSettingsKey key, const char *name, int type, const void *data,
                        size_t size)
{
    int folder = FolderOf(key);
    if (folder < 0)
        return PLAT_E_HANDLE;
    char file[kMaxValueName + sizeof kValueSuffix];
    if (!IsValueName(name) || !ValueFileName(name, file, sizeof file) ||
        TypeWord(type) == nullptr || size > PLAT_SETTING_MAX_SIZE ||
        (data == nullptr && size > 0) ||
        !IsWellFormed(type, static_cast<const unsigned char *>(data), size))
        return PLAT_E_ARGUMENT;
    return WriteSettingFile(folder, file, type, data, size);
}

int PlatFlushSettingsKey(PlatSettingsKey key)
{
    int folder = FolderOf(key);
    if (folder < 0)
        return PLAT_E_HANDLE;
    return fsync(folder) == 0 ? PLAT_OK : PLAT_E_FAILED;
}

int PlatCloseSettingsKey(PlatSettingsKey key)
{
    KeyRecord *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (KeyRecord **link = &g_keys; *link != nullptr; link = &(*link)->pNext) {
            if ((*link)->hKey == key) {
                found = *link;
                *link = found->pNext;
                break;
            }
        }
    }
    if (found == nullptr)
        return PLAT_E_HANDLE;
    close(found->nFolder);
    found->~KeyRecord();
    PlatFree(found);
    return PLAT_OK;
}

int PlatReadSettingValue(const char *path, const char *name, int *type, void *buffer, size_t size,
                         size_t *length)
{
    Component parts[PLAT_SETTINGS_MAX_DEPTH];
    int count = 0;
    char file[kMaxValueName + sizeof kValueSuffix];
    if (type == nullptr || length == nullptr || (buffer == nullptr && size > 0) ||
        !SplitKey(path, parts, &count) || !IsValueName(name) ||
        !ValueFileName(name, file, sizeof file))
        return PLAT_E_ARGUMENT;
    int fd = -1;
    if (OpenKeyFolder(parts, count, &fd) != PLAT_OK)
        return PLAT_E_NOT_FOUND;
    Descriptor folder(fd);
    Descriptor value(openat(folder.n, file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (value.n < 0)
        return PLAT_E_NOT_FOUND;
    size_t total = 0;
    int status = PLAT_OK;
    unsigned char *bytes = ReadWholeFile(value.n, &total, &status);
    if (bytes == nullptr)
        return status;
    int found = 0;
    size_t bytesSize = 0;
    size_t start = 0;
    if (!ParseHeader(bytes, total, &found, &bytesSize, &start)) {
        status = PLAT_E_NOT_FOUND;
    } else {
        *type = found;
        *length = bytesSize;
        if (buffer != nullptr && size < bytesSize)
            status = PLAT_E_ARGUMENT;
        else if (buffer != nullptr && bytesSize > 0)
            std::memcpy(buffer, bytes + start, bytesSize);
    }
    PlatFree(bytes);
    return status;
}

} // extern "C"
