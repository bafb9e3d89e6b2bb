/*
 * Passes printf-style messages on to the shared message box, and opens files so that a failure is
 * shown to the user before the caller gets null.
 */
#include "kernel/control/kernel_messages.h"

#include <cstdarg>

#include "kernel/api/orb32.h"
#include "platform/message_box.h"
#include "shared/control_text/box_text.h"

void ShowKernelError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowFormattedBox(kKernelErrorCaption, PLAT_BOX_ICON_NONE, format, args);
    va_end(args);
}

void ShowKernelWarning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowFormattedBox(kKernelWarningCaption, PLAT_BOX_ICON_NONE, format, args);
    va_end(args);
}

std::FILE *KernelOpenFile(const char *path, const char *mode)
{
    std::FILE *file = std::fopen(path, mode);
    if (file == nullptr)
        file = OrbOpenFile(path, mode);
    return file;
}

// Never opens a file: the mode is ignored, and the null returned here is what KernelOpenFile
// passes on.
extern "C" SVR_API FILE *OrbOpenFile(const char *path, const char *)
{
    ShowKernelWarning("Failed to open file[%s]", path != nullptr ? path : "");
    return nullptr;
}
