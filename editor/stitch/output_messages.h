/*
 * Failure sites and the boxes of the two image writers. Every failure of a
 * write is shown with the path and the system's reason, in the editor's
 * warning box unless a message says otherwise; none ends the editor.
 */
#ifndef EDITOR_STITCH_OUTPUT_MESSAGES_H
#define EDITOR_STITCH_OUTPUT_MESSAGES_H

#include <cstdint>

inline constexpr int32_t kSiteWriteJpeg = 5501;
inline constexpr int32_t kSiteWriteTiff = 5502;

// The status of a failure to create the output file: out of memory for
// ENOMEM, else a file failure.
int32_t OpenFailureStatus(int error);

// "Failed to write output image [path]" and the reason for errno error.
void ShowWriteFailure(const char *path, int error);

#endif
