/*
 * Keeps the decision in one static record that starts zeroed, hence undecided; DecideCopy itself
 * picks only kCopyDraw32, so kCopyConvert has to be written through KernelCopyDecision.
 */
#include "kernel/imaging/win_copy_decision.h"

CopyDecision &KernelCopyDecision()
{
    static CopyDecision state{};
    return state;
}

int16_t DecideCopy(const SvrWinInfo &window, const SvrImageInfo &image)
{
    CopyDecision &state = KernelCopyDecision();
    if (state.hWnd == nullptr)
        state.hWnd = window.hWnd;
    if (window.nWidth == image.nWidth && window.nHeight == image.nHeight &&
        window.hWnd == state.hWnd) {
        // A kCopyConvert set earlier ends here: after 640 x 480, an 800 x 480 image yields
        // kCopyDraw32.
        if (image.nWidth != state.nWidth || image.nHeight != state.nHeight)
            state.nDecision = kCopyUndecided;
        state.nWidth = image.nWidth;
        state.nHeight = image.nHeight;
    }
    if (state.nDecision == kCopyUndecided)
        state.nDecision = kCopyDraw32;
    return state.nDecision;
}
