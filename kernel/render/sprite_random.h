/*
 * The kernel-wide table of random bits behind the jitter of palette sprites
 * on an 8-bit view (sprite_compose.h). The table is filled once, on first
 * need, from the runtime library's generator seeded with the current time;
 * each compositing call reads it from its start again, so that a sprite
 * keeps its grain from frame to frame. Unguarded, like the kernel's other
 * caches: exports do not run concurrently.
 */
#ifndef KERNEL_RENDER_SPRITE_RANDOM_H
#define KERNEL_RENDER_SPRITE_RANDOM_H

#include <cstdint>

constexpr int32_t kRandomBits = 1024;

// The table, filled first when still empty: each value is the lowest bit of
// one rand() after srand(time).
const uint8_t *RandomBits();

// Test control: fills the table with the lowest bit of each of bits[0 ..
// 1023]; null empties it, so that the next RandomBits fills it from rand().
void SetRandomBits(const uint8_t *bits);

// A walk through the table: values at 1, 2, ..., 1023, then from 1 again
// (entry 0 is never read).
struct RandomCursor {
    const uint8_t *pBits;
    int32_t nAt = 0;

    uint8_t Next()
    {
        nAt = nAt >= kRandomBits - 1 ? 1 : nAt + 1;
        return pBits[nAt];
    }
};

#endif
