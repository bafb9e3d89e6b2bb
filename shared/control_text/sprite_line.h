/*
 * Sprite lines of a control file: "FILE GEOMETRY BEHAVIOUR [settings]",
 * where GEOMETRY is one to three frame counts joined by "*". The settings
 * are searched in the whole line; the leftmost of them marks where they
 * begin, and the text before it is cut from the right.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_SPRITE_LINE_H
#define SHARED_CONTROL_TEXT_SPRITE_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/control_text/control_settings.h"

struct SpriteLineSettings {
    int32_t paintLevel = 1;
    int32_t chromaKey = 1;
    int32_t bounds[kColorBounds] = {};
    float rate = 0;       // the reader's default when absent
    float size = 1;       // also 1 when 0 or less
    float azimuth = 0;
    float elevation = 0;
    float distance = 0;
    int32_t videoRewind = 0;
    size_t begin = std::string::npos; // where the settings start in the line
};

// How a reader turns a number of the file into one of its float fields.
using FloatOfNumber = float (*)(double number);

SpriteLineSettings ReadSpriteSettings(const std::string &line, float defaultRate,
                                      FloatOfNumber toFloat);

// Three counts a, b, c give time steps a, poses b, vertical steps c; two
// give poses a and vertical steps b; one gives poses a. Frames is their
// product.
struct FrameGeometry {
    int32_t timeSteps = 0;
    int32_t poses = 0;
    int32_t verticalSteps = 0;
    int32_t frames = 0;
};

// Splits "FILE GEOMETRY BEHAVIOUR" (the text before the settings) from the
// right. False when a part is missing or not a number: such a line
// describes no sprite.
bool CutSpriteText(const std::string &text, std::string *file, FrameGeometry *geometry,
                   int32_t *behavior);

#endif
