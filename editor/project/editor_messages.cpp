#include "editor/project/editor_messages.h"

#include <cstdarg>

#include "platform/message_box.h"

namespace {

void ShowBox(const char *caption, unsigned icon, const char *format, va_list args)
{
    char text[kEditorMessageMax + 1];
    std::vsnprintf(text, sizeof text, format, args);
    PlatMessageBox(nullptr, caption, text, PLAT_BOX_OK | icon);
}

} // namespace

void ShowFatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowBox(kFatalCaption, PLAT_BOX_ICON_INFORMATION, format, args);
    va_end(args);
}

void ShowWarning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowBox(kWarningCaption, PLAT_BOX_ICON_INFORMATION, format, args);
    va_end(args);
}

void ShowNotice(const char *caption, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowBox(caption, PLAT_BOX_ICON_NONE, format, args);
    va_end(args);
}

extern "C" std::FILE *OrbOpenFile(const char *path, const char *)
{
    ShowWarning("Failed to open file[%s]", path != nullptr ? path : "");
    return nullptr;
}
