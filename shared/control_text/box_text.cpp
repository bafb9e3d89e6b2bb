/*
 * Formats the text into a fixed stack buffer, cut and null-terminated by vsnprintf, then shows it.
 */
#include "shared/control_text/box_text.h"

#include <cstdio>

#include "platform/message_box.h"

void ShowFormattedBox(const char *caption, unsigned icon, const char *format, va_list args)
{
    char text[kBoxTextMax + 1];
    std::vsnprintf(text, sizeof text, format, args);
    PlatMessageBox(nullptr, caption, text, PLAT_BOX_OK | icon);
}
