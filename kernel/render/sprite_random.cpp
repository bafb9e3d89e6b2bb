/*
 * Keeps one table of zero-or-one bytes that RandomBits fills on first need and SetRandomBits can
 * replace or empty.
 */
#include "kernel/render/sprite_random.h"

#include <cstdlib>
#include <ctime>

namespace {

uint8_t g_aBits[kRandomBits];
bool g_bFilled = false;

} // namespace

const uint8_t *RandomBits()
{
    if (!g_bFilled) {
        // This reseeds the rand sequence that the whole process shares.
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        for (uint8_t &bit : g_aBits)
            bit = static_cast<uint8_t>(std::rand() & 1);
        g_bFilled = true;
    }
    return g_aBits;
}

void SetRandomBits(const uint8_t *bits)
{
    g_bFilled = bits != nullptr;
    if (bits == nullptr)
        return;
    for (int32_t i = 0; i < kRandomBits; ++i)
        g_aBits[i] = bits[i] & 1;
}
