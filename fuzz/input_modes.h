// How the fuzz targets read the first byte of their input, the mode byte.
// The seed maker picks its mode bytes through the same functions, so that
// every seed asks for what its name says.
#ifndef FUZZ_INPUT_MODES_H
#define FUZZ_INPUT_MODES_H

#include <cstdint>

// Image targets: layer kind and display depth.
inline int LayerOf(uint8_t mode)
{
    return mode % 3;
}

inline int DisplayBitsOf(uint8_t mode)
{
    return (mode & 4) != 0 ? 24 : 8;
}

// The JPEG target: the name's suffix, which picks the plain or a wrapped form.
inline const char *JpegSuffixOf(uint8_t mode)
{
    return (mode & 8) != 0 ? ".svh" : (mode & 16) != 0 ? ".svj" : ".jpg";
}

// The control-file target: the panorama's type and the reads after the
// scene's; the render flags and the view's angles come from the same byte.
inline constexpr uint8_t kModeOctahedral = 1;
inline constexpr uint8_t kModeReadTwice = 2;
inline constexpr uint8_t kModeImageAfter = 4;

inline int RenderFlagsOf(uint8_t mode)
{
    return (mode >> 3) & 7;
}

// The bits of a mode byte that RenderFlagsOf reads as flags.
inline uint8_t RenderFlagsMode(int flags)
{
    return static_cast<uint8_t>((flags & 7) << 3);
}

#endif
