/*
 * The one allocator of both deliverables. Blocks come from malloc and calloc
 * and may be released with free or PlatFree, whichever side allocated them.
 *
 * For tests, the wrapper can make the Nth allocation from now fail, and it
 * counts the blocks it handed out that PlatFree has not yet taken back, so
 * that a test can prove a failure path left nothing behind.
 */
#ifndef PLATFORM_MEMORY_H
#define PLATFORM_MEMORY_H

#include <stddef.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* malloc; null for a size of 0 or on failure. */
PLAT_API void *PlatMalloc(size_t size);

/* calloc with an overflow-checked count * size; null on failure. */
PLAT_API void *PlatCalloc(size_t count, size_t size);

/* malloc of count * size bytes, null when the product overflows. */
PLAT_API void *PlatMallocArray(size_t count, size_t size);

/* A malloc'ed copy of text, or null. */
PLAT_API char *PlatStrdup(const char *text);

/* The bytes a block from these functions holds, at least what was asked
 * for; 0 for null. */
PLAT_API size_t PlatBlockBytes(const void *block);

/* free; accepts null. */
PLAT_API void PlatFree(void *block);

/* count * size into *product; 0 when it overflows. */
PLAT_API int PlatSizeMul(size_t count, size_t size, size_t *product);

/* Test control: allocation number n from now (1 = the next) fails; 0 turns
 * failures off. */
PLAT_API void PlatMemFailAt(long n);

/* Test control: allocations attempted since the last PlatMemFailAt. */
PLAT_API long PlatMemAttempts(void);

/* Blocks handed out and not yet released through PlatFree. */
PLAT_API long PlatMemLiveBlocks(void);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_MEMORY_H */
