/*
 * The message boxes of the kernel and of the editor: a text formatted
 * printf-style into at most kBoxTextMax characters (longer texts are cut),
 * shown in a modal box without owner and with an OK button.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_BOX_TEXT_H
#define SHARED_CONTROL_TEXT_BOX_TEXT_H

#include <cstdarg>

inline constexpr int kBoxTextMax = 255;

// icon is one of the platform's PLAT_BOX_ICON_ styles.
void ShowFormattedBox(const char *caption, unsigned icon, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));

#endif
