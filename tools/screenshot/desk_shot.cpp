#include "tools/screenshot/desk_shot.h"

#include <cstdio>

#include "editor/project/editor_paths.h"
#include "editor/ui/desk.h"
#include "platform/backend.h"
#include "platform/memory.h"
#include "platform/qt/qt_backend.h"
#include "tools/cli_support/command_line.h"
#include "tools/cli_support/picture_layout.h"
#include "tools/cli_support/png_writer.h"

namespace {

int Fail(const std::string &reason)
{
    std::fprintf(stderr, "orb-desk-shot: %s\n", reason.c_str());
    return kExitFailed;
}

// The platform's messages, the toolkit's events that are there (the
// paint), then the messages those brought.
void Settle()
{
    PlatPumpMessages(nullptr);
    PlatActiveBackend()->WaitForEvents(0);
    PlatPumpMessages(nullptr);
}

// Presses of the program's zoom-in key, Shift+Up, each rendered.
bool ZoomIn(PlatWindow window, int presses)
{
    for (int i = 0; i < presses; ++i) {
        if (PlatQtSimulateKey(window, "Key_Up", "", "shift") != PLAT_OK)
            return false;
        Settle();
    }
    return true;
}

// A left-button drag across the preview by (dx, dy), from a point placed
// so that the drag stays inside it, as a user turns the view.
bool Drag(PlatWindow window, const PlatRect &client, int dx, int dy)
{
    const int x = (client.nWidth - dx) / 2;
    const int y = (kButtonBarHeight + client.nHeight - dy) / 2;
    const bool done = PlatQtSimulateMouse(window, "press", "LeftButton", x, y, "") == PLAT_OK &&
                      PlatQtSimulateMouse(window, "move", "LeftButton", x + dx, y + dy, "") ==
                          PLAT_OK &&
                      PlatQtSimulateMouse(window, "release", "LeftButton", x + dx, y + dy, "") ==
                          PLAT_OK;
    Settle();
    return done;
}

// The window's client area as the toolkit paints it, row after row from
// the top, each pixel 0x00RRGGBB, in a block from PlatMalloc; null after
// saying what failed.
uint32_t *Painted(PlatWindow window, const PlatRect &client)
{
    auto *pixels = static_cast<uint32_t *>(PlatMallocArray(
        static_cast<size_t>(client.nWidth) * static_cast<size_t>(client.nHeight),
        sizeof(uint32_t)));
    if (pixels == nullptr) {
        Fail("no memory for the pixels of the program's main window");
        return nullptr;
    }
    const PlatRect area = {0, 0, client.nWidth, client.nHeight};
    if (PlatQtReadWindow(window, &area, pixels) != PLAT_OK) {
        PlatFree(pixels);
        Fail("the program's main window cannot be read");
        return nullptr;
    }
    return pixels;
}

// The part of the run the program is up for: the panorama previewed, the
// view dragged, the window read (as Painted gives it). Null after saying
// what failed.
uint32_t *ShotOfProgram(const DeskShotRequest &request, DeskContext *desk, PlatRect *client)
{
    Settle();
    if (desk->pProject->nSlots != static_cast<int>(request.photos.size())) {
        Fail("the program took " + std::to_string(desk->pProject->nSlots) + " of the " +
             std::to_string(request.photos.size()) + " photographs as sides");
        return nullptr;
    }
    if (PlatGetWindowPlace(desk->hMainWnd, client) != PLAT_OK || client->nWidth <= 0 ||
        client->nHeight <= kButtonBarHeight) {
        Fail("the program's main window has no preview");
        return nullptr;
    }
    if (!ZoomIn(desk->hMainWnd, request.nZoom) ||
        !Drag(desk->hMainWnd, *client, request.nDragX, request.nDragY)) {
        Fail("the keys or the mouse did not reach the program's main window");
        return nullptr;
    }
    return Painted(desk->hMainWnd, *client);
}

// Closes the program as its user would, nothing to save, and gives the
// headless backend back.
void CloseProgram(DeskContext *desk)
{
    desk->pProject->bModified = 0;
    if (PlatQtRequestClose(desk->hMainWnd) == PLAT_OK)
        DeskRunLoop(desk);
    DeskShutDown(desk);
    PlatSetBackend(nullptr);
}

// The painted pixels (0x00RRGGBB: blue, green, red and 0 in memory) as the
// writer takes a picture.
int WritePicture(const uint32_t *pixels, const PlatRect &client, const std::string &path)
{
    SvrImageInfo picture = TransposedPicture({reinterpret_cast<const uint8_t *>(pixels),
                                              client.nWidth, client.nHeight,
                                              4 * static_cast<size_t>(client.nWidth), false});
    if (picture.pBits == nullptr)
        return Fail("no memory for the picture of the program's main window");
    const int32_t status = WritePngImage(&picture, path.c_str());
    PlatFree(picture.pBits);
    return status == SVR_OK ? 0 : kExitFailed;
}

} // namespace

int TakeDeskShot(const DeskShotRequest &request)
{
    // The program makes its photographs' folder the current one.
    const std::string output = AbsolutePath(request.output);
    // Nobody is at the screen to answer a box: each is printed instead.
    PlatQtPrintBoxes(1);
    std::vector<std::string> words = {"stitchdesk"};
    words.insert(words.end(), request.photos.begin(), request.photos.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    DeskContext *desk = nullptr;
    DeskStartUp(static_cast<int>(words.size()), argv.data(), &desk);
    if (desk == nullptr) {
        PlatSetBackend(nullptr);
        return Fail("the program ended at its start");
    }
    PlatRect client = {};
    uint32_t *pixels = ShotOfProgram(request, desk, &client);
    CloseProgram(desk);
    if (pixels == nullptr)
        return kExitFailed;
    const int status = WritePicture(pixels, client, output);
    PlatFree(pixels);
    return status;
}
