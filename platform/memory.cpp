/*
 * Wraps malloc, calloc and free with counters through which tests make a chosen allocation fail
 * and look for leaks. Every allocation ends in PlatMalloc or PlatCalloc, which count an attempt
 * first and a live block only on success. PlatFree takes the block off the live count again. The
 * counters are atomic, so threads may allocate at the same time.
 */
#include "memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> g_failAt{0};    // attempt number that fails, 0 for none
std::atomic<long> g_attempts{0};  // attempts since the last PlatMemFailAt
std::atomic<long> g_live{0};

// Counts one attempt; true when this one is to fail.
bool AttemptFails()
{
    long attempt = ++g_attempts;
    long failAt = g_failAt.load();
    return failAt != 0 && attempt == failAt;
}

void *Counted(void *block)
{
    if (block != nullptr)
        ++g_live;
    return block;
}

} // namespace

extern "C" {

int PlatSizeMul(size_t count, size_t size, size_t *product)
{
    return __builtin_mul_overflow(count, size, product) ? 0 : 1;
}

void *PlatMalloc(size_t size)
{
    // A size of 0 is turned away before it counts as an attempt, so it does not shift which
    // allocation fails.
    if (size == 0 || AttemptFails())
        return nullptr;
    return Counted(std::malloc(size));
}

void *PlatCalloc(size_t count, size_t size)
{
    size_t bytes = 0;
    if (!PlatSizeMul(count, size, &bytes) || bytes == 0 || AttemptFails())
        return nullptr;
    return Counted(std::calloc(count, size));
}

void *PlatMallocArray(size_t count, size_t size)
{
    size_t bytes = 0;
    if (!PlatSizeMul(count, size, &bytes))
        return nullptr;
    return PlatMalloc(bytes);
}

char *PlatStrdup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    size_t bytes = std::strlen(text) + 1;
    char *copy = static_cast<char *>(PlatMalloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

size_t PlatBlockBytes(const void *block)
{
    return block != nullptr ? malloc_usable_size(const_cast<void *>(block)) : 0;
}

void PlatFree(void *block)
{
    if (block == nullptr)
        return;
    --g_live;
    std::free(block);
}

void PlatMemFailAt(long n)
{
    g_attempts = 0;
    // Only the one attempt fails: after PlatMemFailAt(2) the first succeeds, the second gives null
    // and the third succeeds. A negative n turns failures off.
    g_failAt = n < 0 ? 0 : n;
}

long PlatMemAttempts(void)
{
    return g_attempts.load();
}

long PlatMemLiveBlocks(void)
{
    return g_live.load();
}

} // extern "C"
