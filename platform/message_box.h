/*
 * Modal message boxes: a caption, a text, a set of buttons and an icon. The
 * call returns the button the user chose.
 */
#ifndef PLATFORM_MESSAGE_BOX_H
#define PLATFORM_MESSAGE_BOX_H

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Style bits: one button set, one icon, optionally the second button as the
 * default (the first is the default otherwise). */
enum PlatBoxStyle {
    PLAT_BOX_OK = 0x0,
    PLAT_BOX_YES_NO = 0x1,
    PLAT_BOX_BUTTONS = 0xF,

    PLAT_BOX_ICON_NONE = 0x00,
    PLAT_BOX_ICON_INFORMATION = 0x10,
    PLAT_BOX_ICON_WARNING = 0x20,
    PLAT_BOX_ICON_ERROR = 0x30,
    PLAT_BOX_ICON_QUESTION = 0x40,
    PLAT_BOX_ICONS = 0xF0,

    PLAT_BOX_DEFAULT_SECOND = 0x100
};

/* Answers of a box. */
enum PlatBoxAnswer {
    PLAT_ANSWER_NONE = 0, /* the box could not be shown */
    PLAT_ANSWER_OK = 1,
    PLAT_ANSWER_YES = 2,
    PLAT_ANSWER_NO = 3
};

/* Shows a modal box over owner (or none) and returns the answer. */
PLAT_API int PlatMessageBox(PlatWindow owner, const char *caption, const char *text,
                            unsigned style);

/* The answer a box of this style gives when nobody chooses: its default
 * button. */
PLAT_API int PlatDefaultAnswer(unsigned style);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_MESSAGE_BOX_H */
