/*
 * Hands message boxes to the active backend, with null texts made empty, and derives the default
 * answer from the style bits.
 */
#include "message_box.h"

#include "backend.h"

extern "C" {

int PlatDefaultAnswer(unsigned style)
{
    // Masking out the button set keeps icon bits from upsetting the comparison.
    if ((style & PLAT_BOX_BUTTONS) == PLAT_BOX_YES_NO)
        return (style & PLAT_BOX_DEFAULT_SECOND) != 0 ? PLAT_ANSWER_NO : PLAT_ANSWER_YES;
    return PLAT_ANSWER_OK;
}

int PlatMessageBox(PlatWindow owner, const char *caption, const char *text, unsigned style)
{
    const PlatBackend *backend = PlatActiveBackend();
    if (backend->MessageBox == nullptr)
        return PLAT_ANSWER_NONE;
    return backend->MessageBox(owner, caption != nullptr ? caption : "",
                               text != nullptr ? text : "", style);
}

} // extern "C"
