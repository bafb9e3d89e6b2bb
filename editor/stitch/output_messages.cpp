/*
 * Words the warning for a failed image write and sorts errors from creating the file into status
 * codes.
 */
#include "editor/stitch/output_messages.h"

#include <cerrno>
#include <cstring>

#include "editor/project/editor_messages.h"
#include "kernel/api/orb32.h"

void ShowWriteFailure(const char *path, int error)
{
    ShowWarning("Failed to write output image [%s]\n%s", path, std::strerror(error));
}

int32_t OpenFailureStatus(int error)
{
    return error == ENOMEM ? SVR_OUT_OF_MEMORY : SVR_FILE;
}
