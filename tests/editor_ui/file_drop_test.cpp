// Dropped files: the main window opening or importing what is dropped on
// it.

#include <sys/stat.h>

#include <cstdint>

#include "tests/editor_ui/desk_fixture.h"

namespace {

using Drops = DeskTest;

// A JPEG whose frame header claims width x height: the reader must refuse
// the size before it allocates for it.
Bytes ClaimingJpeg(uint16_t width, uint16_t height)
{
    Bytes bytes = EncodeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 128));
    for (size_t k = 0; k + 8 < bytes.size(); ++k)
        if (bytes[k] == 0xFF && bytes[k + 1] == 0xC0) {
            bytes[k + 5] = static_cast<uint8_t>(height >> 8);
            bytes[k + 6] = static_cast<uint8_t>(height);
            bytes[k + 7] = static_cast<uint8_t>(width >> 8);
            bytes[k + 8] = static_cast<uint8_t>(width);
            break;
        }
    return bytes;
}

Bytes Noise(size_t size)
{
    Bytes bytes(size);
    uint32_t state = 12345;
    for (uint8_t &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

struct BadFile {
    const char *name;
    Bytes bytes;  // empty with folder: a directory of that name
    bool folder;
};

std::vector<BadFile> BadFiles()
{
    const Bytes gifHeader = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    Bytes cut = ClaimingJpeg(8, 8);
    cut.resize(40);
    return {
        {"folder.jpg", {}, true},
        {"empty.tif", {}, false},
        {"noise.jpg", Noise(4096), false},
        {"noise.tif", Noise(4096), false},
        {"noise.gif", Noise(4096), false},
        {"huge.jpg", ClaimingJpeg(65500, 65500), false},
        {"huge.gif", gifHeader, false},
        {"cut.jpg", cut, false},
    };
}

// Bad files given on the command line or dropped on a project: the reader's
// own box, if it has one, then the import's warning; nothing of the file is
// imported, and the program goes on.
TEST_F(Drops, BadFilesGivenOrDroppedAreReportedAndTheProgramGoesOn)
{
    const std::string cannotRead = "Lumenarc Panorama Warning: I cannot read that image!";
    auto LastBox = [this] {
        std::vector<std::string> texts = BoxTexts();
        return texts.empty() ? std::string() : texts.back();
    };
    for (const BadFile &bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        std::string path = folder.Path(bad.name);
        if (bad.folder)
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else
            Write(bad.name, bad.bytes);
        std::string good = Photo("good.jpg");
        boxes.Clear();
        ASSERT_EQ(Start({path, good}), 0);
        ASSERT_NE(desk, nullptr);
        EXPECT_EQ(LastBox(), cannotRead) << "given";
        EXPECT_EQ(desk->pProject->nSlots, 1) << "given: only the good one";

        boxes.Clear();
        const char *names[] = {path.c_str()};
        ASSERT_EQ(PlatHeadlessDropFiles(desk->hMainWnd, names, 1), PLAT_OK);
        Pump();
        EXPECT_EQ(LastBox(), cannotRead) << "dropped";
        EXPECT_EQ(desk->pProject->nSlots, 1) << "dropped: nothing imported";
        Key(PLAT_KEY_RIGHT);
        EXPECT_EQ(desk->bKernelReady, 1) << "and the program answers";
        TearDown();
    }
}

TEST_F(Drops, PhotographsDroppedOnTheEmptyWindowStartAProject)
{
    ASSERT_EQ(Start({}), 0);
    std::string a = Photo("a.jpg");
    std::string b = Photo("b.jpg", 120, 90, 40);
    const char *names[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(PlatHeadlessDropFiles(desk->hMainWnd, names, 2), PLAT_OK);
    Pump();
    EXPECT_EQ(desk->pProject->nSlots, 2);
    EXPECT_EQ(desk->bProjectOpen, 1);
    EXPECT_EQ(desk->bButtonsLocked, 1);
    EXPECT_TRUE(PlatIsWindowVisible(desk->hThumbWnd));
    EXPECT_EQ(desk->abDialogOpen[kDlgScene], 1);
    // The button row must appear with the project: the same flags are 0 again once a project has
    // been emptied.
    for (int k = 0; k < kButtons; ++k)
        EXPECT_EQ(desk->aButton[k].bShown, 1);
    EXPECT_EQ(desk->pProject->bNeedsBuild, 0);
    // Dropping more while the Edit Scene dialog is open toggles it closed.
    std::string c = Photo("c.jpg");
    const char *more[] = {c.c_str()};
    ASSERT_EQ(PlatHeadlessDropFiles(desk->hMainWnd, more, 1), PLAT_OK);
    Pump();
    EXPECT_EQ(desk->pProject->nSlots, 3);
    EXPECT_EQ(desk->abDialogOpen[kDlgScene], 0);
}

TEST_F(Drops, AControlFileDroppedOnAModifiedProjectReplacesItWithoutAsking)
{
    ASSERT_EQ(Start({Photo("x.jpg"), Photo("y.jpg"), Photo("z.jpg")}), 0);
    // Set by hand so that there are changes to ask about; without it the empty box list below
    // would prove nothing.
    desk->pProject->bModified = 1;
    // The photograph must exist before the drop, since the control file names it. That name has no
    // folder, and both files are written to the same scratch folder.
    Photo("a.jpg");
    std::string control = Text("scene.pan", "a.jpg 90\n");
    const char *names[] = {control.c_str()};
    boxes.Clear();
    ASSERT_EQ(PlatHeadlessDropFiles(desk->hMainWnd, names, 1), PLAT_OK);
    Pump();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_STREQ(desk->szControlFile, control.c_str());
    // One slot, not four: the dropped project replaces the three images from the start-up instead
    // of adding to them.
    EXPECT_EQ(desk->pProject->nSlots, 1);
    EXPECT_EQ(desk->pProject->bModified, 0);
}

} // namespace
