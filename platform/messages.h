/*
 * Messages to window procedures: the record a procedure receives, the
 * numeric ids of the messages the platform sends, and the codes carried in
 * their parameters. Ids from PLAT_MSG_USER on belong to the program.
 */
#ifndef PLATFORM_MESSAGES_H
#define PLATFORM_MESSAGES_H

#include <stdint.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One message to one window. */
typedef struct PlatMessage {
    PlatWindow hWnd;    /* the window the message is for */
    uint32_t nMessage;  /* PLAT_MSG_... */
    uintptr_t wParam;   /* first parameter, as each message says */
    intptr_t lParam;    /* second parameter, as each message says */
    uint32_t nTime;     /* PlatMilliseconds() when it was posted or sent */
} PlatMessage;

/* Message ids and what their parameters hold. A point or a size travels in
 * lParam as PlatMakePoint(x, y). */
enum PlatMessageId {
    /* lParam: the pUserData of the window's description. A result of -1
     * refuses the window: it is destroyed and its creation fails. */
    PLAT_MSG_CREATE = 1,
    /* The window is going: its handle still works until the procedure
     * returns, then answers PLAT_E_HANDLE. */
    PLAT_MSG_DESTROY = 2,
    /* lParam: the client area's new top-left corner on the screen. */
    PLAT_MSG_MOVE = 3,
    /* lParam: the client area's new width and height. */
    PLAT_MSG_SIZE = 4,
    /* wParam: 1 when the window became the active one, 0 when it stopped. */
    PLAT_MSG_ACTIVATE = 5,
    /* The window's picture is invalid and is to be drawn again. */
    PLAT_MSG_PAINT = 6,
    /* The user asks to close the window; PlatDefWindowProc destroys it. */
    PLAT_MSG_CLOSE = 7,

    /* wParam: key code (PlatKey); lParam: PLAT_MOD_... flags. */
    PLAT_MSG_KEY_DOWN = 16,
    PLAT_MSG_KEY_UP = 17,
    /* wParam: the character typed, a Unicode code point; it follows the key
     * down that produced it. */
    PLAT_MSG_CHAR = 18,

    /* wParam: the buttons held (PLAT_BUTTON_...) and PLAT_MOD_... flags;
     * lParam: the pointer in client coordinates. */
    PLAT_MSG_MOUSE_MOVE = 32,
    /* wParam: the one button pressed or released, and PLAT_MOD_... flags;
     * lParam: the pointer in client coordinates. */
    PLAT_MSG_BUTTON_DOWN = 33,
    PLAT_MSG_BUTTON_UP = 34,
    PLAT_MSG_DOUBLE_CLICK = 35,

    /* wParam: command or control id; lParam: the control's notification
     * code, 0 for a click or a menu command. */
    PLAT_MSG_COMMAND = 48,
    /* wParam: the timer's id. */
    PLAT_MSG_TIMER = 49,
    /* wParam: a scroll request (PlatScrollRequest); lParam: the thumb's
     * position for PLAT_SCROLL_THUMB. */
    PLAT_MSG_HSCROLL = 50,
    PLAT_MSG_VSCROLL = 51,

    /* lParam: the drop, read through the file-drop service. */
    PLAT_MSG_DROP_FILES = 64,
    /* wParam: the window whose palette realisation changed the screen's
     * palette, 0 when it was realised for the screen itself. */
    PLAT_MSG_PALETTE_CHANGED = 65,

    /* The program's own messages: PLAT_MSG_USER + n. */
    PLAT_MSG_USER = 1024
};

/* Mouse buttons, in the wParam of the mouse messages, and modifier keys
 * held, in the key messages' lParam and the mouse messages' wParam. */
enum PlatInputFlag {
    PLAT_BUTTON_LEFT = 0x1,
    PLAT_BUTTON_MIDDLE = 0x2,
    PLAT_BUTTON_RIGHT = 0x4,

    PLAT_MOD_SHIFT = 0x100,
    PLAT_MOD_CTRL = 0x200
};

/* Scroll requests of PLAT_MSG_HSCROLL and PLAT_MSG_VSCROLL. */
enum PlatScrollRequest {
    PLAT_SCROLL_LINE_BACK = 0,
    PLAT_SCROLL_LINE_FORWARD = 1,
    PLAT_SCROLL_PAGE_BACK = 2,
    PLAT_SCROLL_PAGE_FORWARD = 3,
    PLAT_SCROLL_THUMB = 4
};

/* Key codes. Letters are their upper-case character ('A' to 'Z') and the
 * digits of the main keyboard their character ('0' to '9'), whatever the
 * shift state; the numeric keypad's keys have codes of their own (with Num
 * Lock off they arrive as the arrows and editing keys they stand for). */
enum PlatKey {
    PLAT_KEY_BACKSPACE = 8,
    PLAT_KEY_TAB = 9,
    PLAT_KEY_RETURN = 13,
    PLAT_KEY_ESCAPE = 27,
    PLAT_KEY_SPACE = 32,

    PLAT_KEY_SHIFT = 0x100,
    PLAT_KEY_CONTROL = 0x101,
    PLAT_KEY_ALT = 0x102,
    PLAT_KEY_LEFT = 0x110,
    PLAT_KEY_RIGHT = 0x111,
    PLAT_KEY_UP = 0x112,
    PLAT_KEY_DOWN = 0x113,
    PLAT_KEY_HOME = 0x114,
    PLAT_KEY_END = 0x115,
    PLAT_KEY_PAGE_UP = 0x116,
    PLAT_KEY_PAGE_DOWN = 0x117,
    PLAT_KEY_INSERT = 0x118,
    PLAT_KEY_DELETE = 0x119,

    PLAT_KEY_PAD_0 = 0x120, /* keypad digits: PLAT_KEY_PAD_0 + n */
    PLAT_KEY_PAD_ADD = 0x12A,
    PLAT_KEY_PAD_SUBTRACT = 0x12B,
    PLAT_KEY_PAD_MULTIPLY = 0x12C,
    PLAT_KEY_PAD_DIVIDE = 0x12D,
    PLAT_KEY_PAD_DECIMAL = 0x12E,
    PLAT_KEY_PAD_ENTER = 0x12F,

    PLAT_KEY_F1 = 0x130 /* function keys: PLAT_KEY_F1 + n - 1, up to F12 */
};

/* A point or size packed into an lParam: x in the low 16 bits, y in the
 * next 16, each a signed 16-bit value. */
static inline intptr_t PlatMakePoint(int x, int y)
{
    return (intptr_t)(int32_t)(((uint32_t)(uint16_t)y << 16) | (uint32_t)(uint16_t)x);
}

static inline int PlatPointX(intptr_t point)
{
    return (int16_t)(uint16_t)((uintptr_t)point & 0xFFFFu);
}

static inline int PlatPointY(intptr_t point)
{
    return (int16_t)(uint16_t)(((uintptr_t)point >> 16) & 0xFFFFu);
}

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_MESSAGES_H */
