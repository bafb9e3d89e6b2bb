/*
 * Computes index pictures from position alone, so equal arguments give equal seeds.
 */
#include "fuzz/seed_maker/seed_makers.h"

std::vector<int> IndexPattern(int width, int height, int colours)
{
    std::vector<int> indices;
    indices.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With 256 colours, x = y = 1 gives 7 + 3 + 128 = 138.
            int value = y % 3 == 0 ? x / 4 : x * 7 + y * 3 + (x == y ? colours / 2 : 0);
            indices.push_back(value % colours);
        }
    return indices;
}
