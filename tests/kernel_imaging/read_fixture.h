// What the image-file tests share: a scratch folder for the files they
// write, the kernel's message boxes taken over, and one image record that
// is released after each test with nothing left behind.
#ifndef TESTS_KERNEL_IMAGING_READ_FIXTURE_H
#define TESTS_KERNEL_IMAGING_READ_FIXTURE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/support/box_capture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/memory_check.h"

class ImageReadTest : public testing::Test {
protected:
    void TearDown() override { SvrImageFree(&image); }

    // Writes bytes to name in the scratch folder; returns the path.
    std::string File(const std::string &name, const Bytes &bytes)
    {
        std::string path = folder.Path(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    // The texts of the boxes shown so far with the given caption.
    std::vector<std::string> Texts(const char *caption = "Halotrope Error") const
    {
        std::vector<std::string> texts;
        for (const BoxSeen &box : boxes.Boxes())
            if (box.caption == caption)
                texts.push_back(box.text);
        return texts;
    }

    // Reads path as an 8-bit colour layer once per allocation the read makes,
    // that allocation failing; the n-th run must give expected[n - 1] and
    // leave nothing behind.
    static void ExpectAllocationFailures(const std::string &path, std::vector<int> expected)
    {
        int status = 0;
        ForEachAllocationFailure(
            [&] {
                SvrImageInfo record = {};
                status = _SvrImageRead(path.c_str(), 0, &record, SVR_LAYER_COLOR, 8, 80);
                SvrImageFree(&record);
            },
            [&](long failing) {
                ASSERT_LE(failing, static_cast<long>(expected.size()));
                EXPECT_EQ(status, expected[static_cast<size_t>(failing - 1)]);
            });
    }

    // Colour entry of a one-byte transposed raster at picture column x, row y.
    uint8_t At(int x, int y) const { return image.pBits[x * image.nStride + y]; }

    LeakGuard leaks;
    ScratchFolder folder;
    BoxCapture boxes;
    SvrImageInfo image = {};
};

#endif
