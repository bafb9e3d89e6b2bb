// Image files for the editor's tests: small TIFF pictures written into a
// scratch folder that is the current folder while the test runs, so that
// names need no folder.
#ifndef TESTS_EDITOR_PROJECT_IMAGE_FILES_H
#define TESTS_EDITOR_PROJECT_IMAGE_FILES_H

#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/image_fixtures.h"

class ImageFolder {
public:
    ImageFolder()
    {
        char here[4096];
        m_previous = getcwd(here, sizeof here) != nullptr ? here : "/";
        EXPECT_EQ(chdir(m_folder.Path("").c_str()), 0);
    }
    ~ImageFolder() { EXPECT_EQ(chdir(m_previous.c_str()), 0); }
    ImageFolder(const ImageFolder &) = delete;
    ImageFolder &operator=(const ImageFolder &) = delete;

    std::string Path(const std::string &name) const { return m_folder.Path(name); }

    // An RGB picture width x height whose pixels vary; returns its name.
    std::string Picture(const std::string &name, int width, int height) const
    {
        TiffImage image;
        image.width = width;
        image.height = height;
        image.samplesPerPixel = 3;
        image.photometric = 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    image.rows.push_back(static_cast<uint8_t>(x * 7 + y * 13 + c * 50));
        EXPECT_TRUE(WriteTiff(Path(name), image)) << name;
        return name;
    }

    // Writes text as the file name; returns the name.
    std::string Text(const std::string &name, const std::string &text) const
    {
        std::FILE *file = std::fopen(Path(name).c_str(), "wb");
        EXPECT_NE(file, nullptr) << name;
        if (file != nullptr) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        return name;
    }

private:
    ScratchFolder m_folder;
    std::string m_previous;
};

#endif
