/*
 * The platform layer: this system's stand-in for a windowing system.
 *
 * Both deliverables reach windows, message boxes, the clock and the other
 * desktop services only through the C functions declared in the headers of
 * this folder. Each service forwards to the active backend (backend.h): the
 * headless backend by default, the Qt backend in the desktop program. A
 * service that the active backend leaves out answers "unsupported".
 */
#ifndef PLATFORM_API_H
#define PLATFORM_API_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PLATFORM_BUILDING)
#define PLAT_API __attribute__((visibility("default")))
#else
#define PLAT_API
#endif

/* Statuses of the platform's services: 0 for success, else one of these. */
enum PlatStatus {
    PLAT_OK = 0,
    PLAT_E_MEMORY = 1,      /* an allocation failed; nothing was changed */
    PLAT_E_UNSUPPORTED = 2, /* the active backend leaves this service out */
    PLAT_E_HANDLE = 3,      /* null, unknown or destroyed handle */
    PLAT_E_ARGUMENT = 4,    /* an argument is null or out of range */
    PLAT_E_NOT_FOUND = 5,   /* no such timer or resource */
    PLAT_E_FAILED = 6       /* the backend or a window procedure refused */
};

/* Handles are pointer-sized opaque values; null stands for "none". A handle
 * of a destroyed object is never reused, so that using it answers
 * PLAT_E_HANDLE instead of reaching another object. */

/* A window of the platform. */
typedef struct PlatWindowRecord *PlatWindow;

/* A logical palette (palette.h). */
typedef struct PlatPaletteRecord *PlatPalette;

/* A mouse cursor (cursor.h). */
typedef const struct PlatCursorRecord *PlatCursor;

/* One colour of a palette or of a bitmap's colour table: blue, green, red
 * and an unused byte, in that order in memory. */
typedef struct PlatColorQuad {
    unsigned char nBlue;
    unsigned char nGreen;
    unsigned char nRed;
    unsigned char nUnused;
} PlatColorQuad;

/* A colour as read back from a window: 0x00RRGGBB. */
#define PLAT_RGB(r, g, b) \
    ((((unsigned)(r) & 0xFFu) << 16) | (((unsigned)(g) & 0xFFu) << 8) | ((unsigned)(b) & 0xFFu))

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_API_H */
