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

/* A window of the platform; null stands for "no window". */
typedef struct PlatWindowRecord *PlatWindow;

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_API_H */
