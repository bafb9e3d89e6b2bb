/*
 * File dialogs: choosing an existing file to open, or a name to save under.
 * The call returns once the user has chosen or cancelled.
 */
#ifndef PLATFORM_FILE_DIALOG_H
#define PLATFORM_FILE_DIALOG_H

#include <stddef.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of a file dialog. */
enum PlatFileDialogFlag {
    PLAT_FILE_MUST_EXIST = 0x1,       /* only an existing file can be chosen */
    PLAT_FILE_OVERWRITE_PROMPT = 0x2  /* saving over a file asks first */
};

typedef struct PlatFileDialog {
    PlatWindow hOwner;            /* owner window, or null */
    const char *pszTitle;         /* title, or null for the backend's own */
    const char *pszFilterName;    /* name of the one filter, or null for none */
    const char *pszFilterPattern; /* its patterns, separated by ";" ("*.tif;*.jpg") */
    const char *pszDefaultExt;    /* added to a name typed without one, or null */
    unsigned nFlags;              /* PlatFileDialogFlag bits */
} PlatFileDialog;

/* Shows an open (save 0) or save (save 1) dialog. path holds size bytes:
 * the initial name on entry ("*.edt" offers a pattern), the chosen path,
 * cut to fit, on OK. Returns 1 on OK; 0 when the user cancelled or the
 * backend offers no file dialogs, path unchanged. */
PLAT_API int PlatFileDialogShow(int save, const PlatFileDialog *dialog, char *path, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_FILE_DIALOG_H */
