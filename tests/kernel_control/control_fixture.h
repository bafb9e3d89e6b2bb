// A folder of scene files and images for control-file reader tests.
#ifndef TESTS_KERNEL_CONTROL_CONTROL_FIXTURE_H
#define TESTS_KERNEL_CONTROL_CONTROL_FIXTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "shared/sample_scene/synthetic_scene.h"
#include "tests/support/box_capture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/memory_check.h"

// Tests run inside the folder, so that scene files name their images
// without a folder (a folder's name could hold a keyword).
class SceneFolder {
public:
    SceneFolder()
    {
        char here[4096];
        m_previous = getcwd(here, sizeof here) != nullptr ? here : "/";
        EXPECT_EQ(chdir(m_folder.Path("").c_str()), 0);
    }
    ~SceneFolder() { EXPECT_EQ(chdir(m_previous.c_str()), 0); }
    SceneFolder(const SceneFolder &) = delete;
    SceneFolder &operator=(const SceneFolder &) = delete;

    std::string Path(const std::string &name) const { return m_folder.Path(name); }

    // Writes text as the file name; returns its path.
    std::string WriteText(const std::string &name, const std::string &text) const
    {
        std::string path = Path(name);
        std::FILE *file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        return path;
    }

    // An RGB TIFF of the picture.
    void WritePhoto(const std::string &name, const RgbPicture &picture) const
    {
        TiffImage image;
        image.width = picture.width;
        image.height = picture.height;
        image.samplesPerPixel = 3;
        image.photometric = 2;
        image.rows.assign(picture.rgb.begin(), picture.rgb.end());
        EXPECT_TRUE(WriteTiff(Path(name), image)) << name;
    }

    // A palette TIFF whose pixel (x, y) is index (x + 3 y) % colors of a
    // palette of distinct colours.
    void WritePaletteImage(const std::string &name, int width, int height, int colors) const
    {
        TiffImage image;
        image.width = width;
        image.height = height;
        image.photometric = 3;
        image.red.assign(256, 0);
        image.green.assign(256, 0);
        image.blue.assign(256, 0);
        for (int i = 0; i < colors; ++i) {
            image.red[i] = static_cast<uint16_t>((i * 37 % 256) * 257);
            image.green[i] = static_cast<uint16_t>((255 - i * 11 % 256) * 257);
            image.blue[i] = static_cast<uint16_t>((i * 90 % 256) * 257);
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.rows.push_back(static_cast<uint8_t>((x + 3 * y) % colors));
        EXPECT_TRUE(WriteTiff(Path(name), image)) << name;
    }

    // A photograph of the test cylinder at azimuth with the field of view.
    void WriteCylinderPhoto(const std::string &name, double azimuth, double fov, int width,
                            int height) const
    {
        WritePhoto(name, PhotographCylinder(azimuth, fov, width, height));
    }

private:
    ScratchFolder m_folder;
    std::string m_previous;
};

// Reads path into the panorama; the path buffer is the caller's copy.
inline int ReadScene(SvrHandle panorama, std::string path)
{
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    return SvrReadControlFile(panorama, buffer.data());
}

inline SvrPanoramaInfo *Pano(SvrHandle handle)
{
    return static_cast<SvrPanoramaInfo *>(handle);
}

#endif
