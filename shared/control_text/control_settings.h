/*
 * Settings lines of a control file: the keys searched anywhere in a line
 * and the numbers after them. Each reader says where the values go.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_CONTROL_SETTINGS_H
#define SHARED_CONTROL_TEXT_CONTROL_SETTINGS_H

#include <cstdint>
#include <string>

// The six colour bounds, in field order: red, green, blue, each low and high.
inline constexpr int kColorBounds = 6;
extern const char *const kColorBoundKeys[kColorBounds];

// Where the settings of a line read outside every block go.
struct GlobalSettingFields {
    int32_t *displayBits;
    int32_t *paintLevel;
    int32_t *chromaKey;
    int32_t *bounds[kColorBounds];
};

// "JpegDisplayBits=" (else "nBitsPerPixel=") sets the display depth when it
// is 8 or 24; "PaintLevel=", "ChromaKey=" and the bound keys set their
// fields. A line may carry several.
void ApplyGlobalSettings(const std::string &line, const GlobalSettingFields &fields);

// "Jpeg8bNumColors=" (else "JpegPaletteSize=") sets the palette size,
// clamped to 8 to 128; read at any depth.
void ApplyPaletteSize(const std::string &line, int32_t *paletteSize);

#endif
