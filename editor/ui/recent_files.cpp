// The recent-files list and its save to the settings store.

#include "editor/ui/recent_files.h"

#include <cstring>

#include "platform/settings.h"

// Keeps the dropped control files in memory and writes the whole list to the settings store after
// each addition. A new path is cut to the entry size, compared, put on top and passed on to
// SaveRecentFiles, which packs the list through RecentFilesValue. A path already listed keeps its
// place and causes no save.
int AddRecentFile(RecentFiles *list, const char *path)
{
    // The list compares what it would keep, so that a cut path is found
    // again the next time.
    char entry[kRecentFileSize];
    size_t length = strnlen(path, kRecentFileSize - 1);
    std::memcpy(entry, path, length);
    entry[length] = '\0';
    for (int i = 0; i < list->nEntries; ++i) {
        if (std::strcmp(list->aszEntry[i], entry) == 0)
            return 0;
    }
    if (list->nEntries < kRecentFiles)
        ++list->nEntries;
    // With 10 entries the count stays 10, 9 move down and the oldest is overwritten; for the first
    // entry ever, 0 bytes move.
    std::memmove(list->aszEntry[1], list->aszEntry[0],
                 static_cast<size_t>(list->nEntries - 1) * kRecentFileSize);
    std::memcpy(list->aszEntry[0], entry, sizeof entry);
    return SaveRecentFiles(list);
}

size_t RecentFilesValue(const RecentFiles *list, char *value)
{
    size_t size = 0;
    for (int i = 0; i < list->nEntries; ++i) {
        size_t length = strnlen(list->aszEntry[i], kRecentFileSize - 1);
        std::memcpy(value + size, list->aszEntry[i], length);
        size += length;
        value[size++] = '\0';
    }
    // "ab" and "c" give 3 + 2 + 1 = 6 bytes; an empty list gives this one byte.
    value[size++] = '\0';
    return size;
}

int SaveRecentFiles(const RecentFiles *list)
{
    PlatSettingsKey key = nullptr;
    int status = PlatOpenSettingsKey(kSettingsKey, &key);
    if (status != PLAT_OK)
        status = PlatCreateSettingsKey(kSettingsKey, kSettingsClass, &key);
    if (status != PLAT_OK)
        return status;
    char value[kRecentValueSize];
    size_t size = RecentFilesValue(list, value);
    status = PlatSetSettingValue(key, kRecentFilesValue, PLAT_SETTING_MULTI_TEXT, value, size);
    int flushed = PlatFlushSettingsKey(key);
    PlatCloseSettingsKey(key);
    // A failed write takes precedence over the flush's status.
    return status != PLAT_OK ? status : flushed;
}
