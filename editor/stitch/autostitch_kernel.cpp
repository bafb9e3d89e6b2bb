/*
 * Tests the processor's features at run time and picks the widest vector kernel that passes,
 * falling back to plain code.
 */
#include "editor/stitch/autostitch_kernel.h"

bool KernelRuns(SearchKernel kernel)
{
    switch (kernel) {
    case SearchKernel::kPlain:
        return true;
#if defined(__x86_64__) && defined(__GNUC__)
    case SearchKernel::kAvx2:
        return __builtin_cpu_supports("avx2");
    case SearchKernel::kAvx512:
        // Every feature named in the target lists of the sampling and scoring loops must be
        // present, since one missing would fault there.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512vbmi");
#endif
    // On other builds the vector cases are compiled out and end here.
    default:
        return false;
    }
}

SearchKernel FastestKernel()
{
    // Worked out on the first call only; initialisation of a local static is thread-safe.
    static const SearchKernel fastest = KernelRuns(SearchKernel::kAvx512) ? SearchKernel::kAvx512
                                        : KernelRuns(SearchKernel::kAvx2) ? SearchKernel::kAvx2
                                                                          : SearchKernel::kPlain;
    return fastest;
}
