/*
 * Whether SvrWinCopy hands four-byte pixels to a 16- or 24-bit display as
 * they are (the platform converts them) or converts them in the kernel
 * first. The decision belongs to the kernel, not to a window: one state for
 * all copies, unguarded, as copies run on the thread that owns the windows.
 *
 * The decision is taken again whenever the remembered window (the first one
 * copied to) shows an image of its own size that differs from the size last
 * decided for:
 *
 *   window size = image size | window = remembered | size = last decided | decision
 *   -------------------------+---------------------+--------------------+----------------
 *   yes                      | yes                 | yes                | kept
 *   yes                      | yes                 | no                 | undecided; the
 *                            |                     |                    | size remembered
 *   yes                      | no                  | -                  | kept
 *   no                       | -                   | -                  | kept
 *
 * Undecided is where a display driver's 32-bit draw would be timed against
 * converting and drawing. The platform's bitmap draw has no driver behind it
 * that serves 16- or 24-bit pixels faster, so undecided becomes "draw 32-bit
 * pixels" without timing.
 */
#ifndef KERNEL_IMAGING_WIN_COPY_DECISION_H
#define KERNEL_IMAGING_WIN_COPY_DECISION_H

#include <cstdint>

#include "kernel/api/orb32.h"

enum CopyDecisionValue : int16_t {
    kCopyUndecided = 0,
    kCopyDraw32 = 1,   // draw the four-byte pixels as they are
    kCopyConvert = 2   // convert in the kernel, draw the converted pixels
};

struct CopyDecision {
    void *hWnd;          // the window remembered, null until the first copy
    int32_t nWidth;      // the size last decided for
    int32_t nHeight;
    int16_t nDecision;   // CopyDecisionValue
};

// The kernel-wide state, which tests read and force.
CopyDecision &KernelCopyDecision();

// The decision for copying image to window (table above), updating the state.
int16_t DecideCopy(const SvrWinInfo &window, const SvrImageInfo &image);

#endif
