// How the fuzz targets that build records from their input read it: front
// to back, every read past its end giving 0.
#ifndef FUZZ_BYTE_READER_H
#define FUZZ_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

struct ByteReader {
    const uint8_t *data;
    size_t size;

    uint8_t Byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }

    // Low byte first.
    uint16_t Word()
    {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }

    // Any float at all, NaN and infinities included.
    float Float()
    {
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        float value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    // A value from low to high (both ends reachable), one of the values
    // that bound or break the arithmetic, or any float at all.
    float Between(float low, float high)
    {
        static constexpr float kSpecial[] = {0.0f,
                                             -0.0f,
                                             1e-30f,
                                             -1e-30f,
                                             std::numeric_limits<float>::denorm_min(),
                                             std::numeric_limits<float>::max(),
                                             -std::numeric_limits<float>::max(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity(),
                                             std::numeric_limits<float>::quiet_NaN()};
        constexpr int kSpecials = sizeof kSpecial / sizeof kSpecial[0];
        const uint8_t choice = Byte();
        if (choice < kSpecials)
            return kSpecial[choice];
        if (choice == 255)
            return Float();
        return low + (high - low) * (static_cast<float>(Word()) / 65535.0f);
    }
};

#endif
