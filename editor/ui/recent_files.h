/*
 * The recent-files list: the control files dropped on the main window most
 * recently, newest first, saved to the settings store (the value
 * "RecentFiles" of the key "Software\Tarnel\Halotrope-Author") each time it
 * changes. The list starts empty in every run and is never read back.
 */
#ifndef EDITOR_UI_RECENT_FILES_H
#define EDITOR_UI_RECENT_FILES_H

#include <cstddef>

inline constexpr int kRecentFiles = 10;
inline constexpr size_t kRecentFileSize = 255;   // an entry's field: 254 characters and a zero
inline constexpr const char *kSettingsKey = "Software\\Tarnel\\Halotrope-Author";
inline constexpr const char *kSettingsClass = "Global Settings";
inline constexpr const char *kRecentFilesValue = "RecentFiles";

// The saved value's largest size: every entry full, each with its zero
// byte, and the closing zero byte.
inline constexpr size_t kRecentValueSize = kRecentFiles * kRecentFileSize + 1;

struct RecentFiles {
    char aszEntry[kRecentFiles][kRecentFileSize];   // newest first
    int nEntries;
};

// Puts path at the top of the list and saves it, unless the list holds it
// already (exact comparison), when nothing changes. A path past 254
// characters is cut to them first. Returns the save's status (0 also when
// nothing changed).
int AddRecentFile(RecentFiles *list, const char *path);

// Writes the list to the settings store, opening the key or else creating
// it with its class; when neither succeeds nothing is saved. Returns 0 or
// the settings store's status.
int SaveRecentFiles(const RecentFiles *list);

// The saved value's bytes into value (kRecentValueSize bytes): each entry
// followed by a zero byte, then one more. Returns their count.
size_t RecentFilesValue(const RecentFiles *list, char *value);

#endif
