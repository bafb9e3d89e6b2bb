#include "tools/screenshot/desk_shot.h"

#include <cstdio>

#include "editor/project/editor_paths.h"
#include "editor/ui/desk.h"
#include "platform/backend.h"
#include "platform/qt/qt_backend.h"
#include "tools/cli_support/command_line.h"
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
// the top, each pixel 0x00RRGGBB; empty when it cannot be read.
std::vector<uint32_t> Painted(PlatWindow window, const PlatRect &client)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(client.nWidth) * client.nHeight);
    const PlatRect area = {0, 0, client.nWidth, client.nHeight};
    if (PlatQtReadWindow(window, &area, pixels.data()) != PLAT_OK)
        pixels.clear();
    return pixels;
}

// The part of the run the program is up for: the panorama previewed, the
// view dragged, the window read. Empty after saying what failed.
std::vector<uint32_t> ShotOfProgram(const DeskShotRequest &request, DeskContext *desk,
                                    PlatRect *client)
{
    Settle();
    if (desk->pProject->nSlots != static_cast<int>(request.photos.size())) {
        Fail("the program took " + std::to_string(desk->pProject->nSlots) + " of the " +
             std::to_string(request.photos.size()) + " photographs as sides");
        return {};
    }
    if (PlatGetWindowPlace(desk->hMainWnd, client) != PLAT_OK || client->nWidth <= 0 ||
        client->nHeight <= kButtonBarHeight) {
        Fail("the program's main window has no preview");
        return {};
    }
    if (!ZoomIn(desk->hMainWnd, request.nZoom) ||
        !Drag(desk->hMainWnd, *client, request.nDragX, request.nDragY)) {
        Fail("the keys or the mouse did not reach the program's main window");
        return {};
    }
    std::vector<uint32_t> pixels = Painted(desk->hMainWnd, *client);
    if (pixels.empty())
        Fail("the program's main window cannot be read");
    return pixels;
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

// The painted pixels as the writers take a picture: transposed (raster
// row x holds picture column x from the top), blue, green, red and 0.
std::vector<uint32_t> Transposed(const std::vector<uint32_t> &pixels, const PlatRect &client)
{
    std::vector<uint32_t> columns(pixels.size());
    for (int y = 0; y < client.nHeight; ++y)
        for (int x = 0; x < client.nWidth; ++x)
            columns[static_cast<size_t>(x) * client.nHeight + y] =
                pixels[static_cast<size_t>(y) * client.nWidth + x];
    return columns;
}

int WritePicture(const std::vector<uint32_t> &pixels, const PlatRect &client,
                 const std::string &path)
{
    std::vector<uint32_t> columns = Transposed(pixels, client);
    SvrImageInfo picture{};
    picture.nWidth = client.nHeight;
    picture.nHeight = client.nWidth;
    picture.nBytesPerPixel = 4;
    picture.nStride = 4 * client.nHeight;
    picture.nSize = picture.nStride * client.nWidth;
    picture.pBits = reinterpret_cast<uint8_t *>(columns.data());
    return WritePngImage(&picture, path.c_str()) == SVR_OK ? 0 : kExitFailed;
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
    std::vector<uint32_t> pixels = ShotOfProgram(request, desk, &client);
    CloseProgram(desk);
    if (pixels.empty())
        return kExitFailed;
    return WritePicture(pixels, client, output);
}
