/*
 * The ways the seam search's hot loops run: plain code, and the machine's
 * vector units where it has them. Every way gives the same results, bit
 * for bit; a loop without a vector form of its own for a way runs its
 * plain form.
 */
#ifndef EDITOR_STITCH_AUTOSTITCH_KERNEL_H
#define EDITOR_STITCH_AUTOSTITCH_KERNEL_H

enum class SearchKernel {
    kPlain,
    kAvx2,     // 256-bit integer vectors
    kAvx512,   // 512-bit vectors with byte products, byte shuffles and gathers
};

// Whether this machine runs kernel.
bool KernelRuns(SearchKernel kernel);

// The fastest kernel the machine runs.
SearchKernel FastestKernel();

#endif
