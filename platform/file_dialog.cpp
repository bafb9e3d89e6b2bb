/*
 * Answers 0 for a missing dialog or path buffer, as for a cancel, and reduces the backend's result
 * to 0 or 1.
 */
#include "file_dialog.h"

#include "backend.h"

extern "C" {

int PlatFileDialogShow(int save, const PlatFileDialog *dialog, char *path, size_t size)
{
    if (dialog == nullptr || path == nullptr || size == 0)
        return 0;
    const PlatBackend *backend = PlatActiveBackend();
    if (backend->FileDialog == nullptr)
        return 0;
    return backend->FileDialog(save != 0, dialog, path, size) != 0 ? 1 : 0;
}

} // extern "C"
