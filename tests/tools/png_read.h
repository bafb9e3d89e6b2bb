// A PNG file that a program of tools/ wrote, read back through libpng.
#ifndef TESTS_TOOLS_PNG_READ_H
#define TESTS_TOOLS_PNG_READ_H

#include <string>

#include <png.h>

#include "shared/sample_scene/synthetic_scene.h"

// The file's pixels as RGB from the top; empty when it cannot be read.
inline RgbPicture ReadPng(const std::string &path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbPicture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        picture.rgb.clear();
    return picture;
}

#endif
