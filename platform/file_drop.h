/*
 * Files dropped on a window. A window that accepts files receives
 * PLAT_MSG_DROP_FILES for each drop, its lParam a drop handle through which
 * the window's procedure reads the dropped names, in the order they were
 * dropped, and which it then finishes. A finished drop's handle answers
 * PLAT_E_HANDLE; handles are never reused.
 */
#ifndef PLATFORM_FILE_DROP_H
#define PLATFORM_FILE_DROP_H

#include <stddef.h>
#include <stdint.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One drop of files. */
typedef struct PlatDropRecord *PlatDrop;

/* Lets files be dropped on window (accept 1) or no longer (0). */
PLAT_API int PlatAcceptFiles(PlatWindow window, int accept);

/* 1 while window accepts files, else 0. */
PLAT_API int PlatAcceptsFiles(PlatWindow window);

/* The number of names in the drop. */
PLAT_API int PlatDropCount(PlatDrop drop, int *count);

/* Copies name index (0 first) of the drop into buffer, cut to size - 1
 * characters. PLAT_E_ARGUMENT for an index outside the drop. */
PLAT_API int PlatDropName(PlatDrop drop, int index, char *buffer, size_t size);

/* Releases the drop. */
PLAT_API int PlatFinishDrop(PlatDrop drop);

/* For backends: files were dropped on window. Posts PLAT_MSG_DROP_FILES
 * with a new drop of the count names when the window accepts files;
 * PLAT_E_FAILED (nothing posted) when it does not. */
PLAT_API int PlatCoreDropFiles(PlatWindow window, const char *const *names, int count);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_FILE_DROP_H */
