#include "kernel/control/kernel_messages.h"

#include <cstdarg>

#include "kernel/api/orb32.h"
#include "platform/message_box.h"

namespace {

void ShowKernelBox(const char *caption, const char *format, va_list args)
{
    char text[kKernelMessageMax + 1];
    std::vsnprintf(text, sizeof text, format, args);
    PlatMessageBox(nullptr, caption, text, PLAT_BOX_OK | PLAT_BOX_ICON_NONE);
}

} // namespace

void ShowKernelError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowKernelBox(kKernelErrorCaption, format, args);
    va_end(args);
}

void ShowKernelWarning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowKernelBox(kKernelWarningCaption, format, args);
    va_end(args);
}

std::FILE *KernelOpenFile(const char *path, const char *mode)
{
    std::FILE *file = std::fopen(path, mode);
    if (file == nullptr)
        file = OrbOpenFile(path, mode);
    return file;
}

extern "C" SVR_API FILE *OrbOpenFile(const char *path, const char *)
{
    ShowKernelWarning("Failed to open file[%s]", path != nullptr ? path : "");
    return nullptr;
}
