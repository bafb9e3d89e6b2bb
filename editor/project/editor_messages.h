/*
 * The editor's message boxes and its guarded file open.
 *
 * The boxes format printf-style into at most 255 characters (longer texts
 * are cut) and show a modal box without owner and with an OK button; none
 * of them ends the program.
 */
#ifndef EDITOR_PROJECT_EDITOR_MESSAGES_H
#define EDITOR_PROJECT_EDITOR_MESSAGES_H

#include <cstdio>

inline constexpr const char *kFatalCaption = "Lumenarc Panorama Fatal Error";
inline constexpr const char *kWarningCaption = "Lumenarc Panorama Warning";

// Information icon, captioned kFatalCaption.
void ShowFatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Information icon, captioned kWarningCaption.
void ShowWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));

// No icon, with the given caption.
void ShowNotice(const char *caption, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The editor's own OrbOpenFile, exported by the program as the kernel
// exports one: warns "Failed to open file[path]" and returns null. The
// editor's readers do not call it.
extern "C" __attribute__((visibility("default"))) std::FILE *OrbOpenFile(const char *path,
                                                                        const char *mode);

#endif
