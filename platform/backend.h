/*
 * Backends of the platform layer. A backend is a table of functions, one
 * group per service; the front functions of each service forward to the
 * active table and answer "unsupported" for an entry left null. The headless
 * backend is active until a program registers another. New services append
 * their entries to the table.
 */
#ifndef PLATFORM_BACKEND_H
#define PLATFORM_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlatBackend {
    const char *pszName;

    /* Message boxes. */
    int (*MessageBox)(PlatWindow owner, const char *caption, const char *text, unsigned style);

    /* Clock. */
    uint32_t (*Milliseconds)(void);

    /* File dialogs (file_dialog.h): 1 on OK with the path in path. */
    int (*FileDialog)(int save, const struct PlatFileDialog *dialog, char *path, size_t size);
} PlatBackend;

/* Makes backend the active one (null restores the headless backend). The
 * table must outlive its use. */
PLAT_API void PlatSetBackend(const PlatBackend *backend);

/* The active backend; never null. */
PLAT_API const PlatBackend *PlatActiveBackend(void);

/* The headless backend's table. */
PLAT_API const PlatBackend *PlatHeadlessBackend(void);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_BACKEND_H */
