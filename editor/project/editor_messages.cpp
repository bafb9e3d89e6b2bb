#include "editor/project/editor_messages.h"

#include <cstdarg>

#include "platform/message_box.h"
#include "shared/control_text/box_text.h"

void ShowFatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowFormattedBox(kFatalCaption, PLAT_BOX_ICON_INFORMATION, format, args);
    va_end(args);
}

void ShowWarning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowFormattedBox(kWarningCaption, PLAT_BOX_ICON_INFORMATION, format, args);
    va_end(args);
}

void ShowNotice(const char *caption, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ShowFormattedBox(caption, PLAT_BOX_ICON_NONE, format, args);
    va_end(args);
}

extern "C" std::FILE *OrbOpenFile(const char *path, const char *)
{
    // A null path is replaced first, because %s requires a valid string.
    ShowWarning("Failed to open file[%s]", path != nullptr ? path : "");
    return nullptr;
}
