// What the control-file tests share: a folder of small images that is the
// current folder, a project and a panorama, and checks of what a failed
// read leaves.
#ifndef TESTS_EDITOR_PROJECT_CONTROL_FIXTURE_H
#define TESTS_EDITOR_PROJECT_CONTROL_FIXTURE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/project/control_loading.h"
#include "editor/project/editor_messages.h"
#include "tests/editor_project/image_files.h"
#include "tests/editor_project/project_fixture.h"

class ControlFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SvrCreatePanorama(&m_panorama, 0), SVR_OK);
        for (const char *name : {"a.tif", "b.tif", "c.tif", "inside.tif"})
            files.Picture(name, 40, 30);
        for (const char *name : {"l1.tif", "l2.tif", "l3.tif"})
            files.Picture(name, 20, 15);
        files.Picture("d1.tif", 40, 30);
        files.Picture("top.tif", 32, 32);
        files.Picture("bottom.tif", 24, 24);
        files.Picture("pano.tif", 360, 40);
        files.Picture("ring.tif", 80, 60);
        files.Picture("sprite.tif", 400, 100);
        files.Picture("bird.tif", 60, 20);
    }
    void TearDown() override { SvrDestroyPanorama(m_panorama); }

    // Reads text as the file name; the path buffer is kept for a look.
    int32_t Read(const std::string &text, const std::string &name = "scene.pan")
    {
        files.Text(name, text);
        return ReadPath(name);
    }

    int32_t ReadPath(const std::string &name)
    {
        std::snprintf(path, sizeof path, "%s", name.c_str());
        return ReadProjectControlFile(ctx.get(), m_panorama, path);
    }

    SvrPanoramaInfo *pano() const { return static_cast<SvrPanoramaInfo *>(m_panorama); }

    // A failed read leaves no slot, no hot spot, no link text, scene 0.
    void ExpectNothingLoaded() const
    {
        EXPECT_EQ(ctx->nSlots, 0);
        for (const ImageSlot &slot : ctx->aSlot)
            EXPECT_EQ(slot.pImage, nullptr);
        EXPECT_EQ(ctx->nHotSpotCount, 0);
        for (int n = 1; n < SVR_LINK_SLOTS; ++n) {
            EXPECT_EQ(pano()->apszLink[n], nullptr) << n;
            EXPECT_EQ(ctx->aHotSpot[n].pszLinkText, nullptr) << n;
        }
        EXPECT_EQ(ctx->fMaxAzimuth, 0);
        EXPECT_EQ(ctx->nPaintLevel, 0);
        EXPECT_EQ(ctx->nJpegPaletteSize, 0);
    }

    // Names of the colour layers of the slots in use.
    std::vector<std::string> ColorFiles() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < ctx->nSlots; ++i)
            names.push_back(ColorFile(ctx->aSlot[i]));
        return names;
    }

    // The editor's own boxes (the kernel's readers have theirs).
    std::vector<BoxSeen> EditorBoxes() const
    {
        std::vector<BoxSeen> seen;
        for (const BoxSeen &box : boxes.Boxes())
            if (box.caption == kWarningCaption || box.caption == kFatalCaption)
                seen.push_back(box);
        return seen;
    }

    LeakGuard leaks;
    BoxCapture boxes;
    ImageFolder files;
    ContextPtr ctx = NewContext();
    SvrHandle m_panorama = nullptr;
    char path[kControlPathSize] = {};
};

// A literal with the zero bytes it holds.
template <size_t N>
std::string WithZeros(const char (&text)[N])
{
    return std::string(text, N - 1);
}

inline constexpr int32_t Code(int32_t site, int32_t status)
{
    return site * 256 + status;
}

#endif
