// The program's entry: start-up in its order, the message loop and the
// shutdown that follows it.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/project/editor_messages.h"
#include "editor/project/project_model.h"
#include "editor/ui/button_bar.h"
#include "editor/ui/desk.h"
#include "editor/ui/thumbnails.h"
#include "platform/file_drop.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/screen.h"
#include "shared/control_text/box_text.h"

namespace {

// Length of the table CreateKernelObjects allocates for pPanWin->pPalette, which SvrGetPalette
// then fills.
constexpr int kPaletteEntries = 256;
// The image edit window and the thumbnails window are both created at this place, with the same
// size as the main window.
constexpr int kSecondaryX = 100;
constexpr int kSecondaryY = 200;

// The options of the command line; file names are the other arguments.
struct CommandLine {
    // The defaults stand when the option is absent and when OptionValue refuses its text.
    int32_t nWidth = kDefaultWidth;
    int32_t nHeight = kDefaultHeight;
    // Points into argv and is not owned; OpenCommandLine copies the text into the desk.
    const char *pszControlFile = nullptr;
    // Set by a recognised option even if its value is missing or refused. It stops OpenCommandLine
    // from reading the arguments as file names.
    bool bOptions = false;
};

// Reads the leading decimal digits and ignores what follows them, so "800x" gives 800. Text
// without a number, values below 1 and values above 16384 give the fallback; a number too large
// for long is clamped by strtol and so fails the upper limit too.
int32_t OptionValue(const char *text, int32_t fallback)
{
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || value < 1 || value > 16384)
        return fallback;
    return static_cast<int32_t>(value);
}

CommandLine ReadCommandLine(int argc, char **argv)
{
    // With "-w 800 -f a.txt" the result has width 800, the default height and "a.txt" as control
    // file. A repeated option overwrites the earlier one.
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        bool isOption = std::strcmp(arg, "-w") == 0 || std::strcmp(arg, "-h") == 0 ||
                        std::strcmp(arg, "-f") == 0;
        if (!isOption)
            continue;
        line.bOptions = true;
        // An option in last place has no value to read, but bOptions is already set for it.
        if (i + 1 >= argc)
            break;
        // Taking the value advances i, so the value itself is not examined as an option.
        const char *value = argv[++i];
        // One letter is enough here, because isOption has let through just the three exact
        // strings.
        if (arg[1] == 'w')
            line.nWidth = OptionValue(value, line.nWidth);
        else if (arg[1] == 'h')
            line.nHeight = OptionValue(value, line.nHeight);
        else
            line.pszControlFile = value;
    }
    return line;
}



// Compares the kernel's version label with the editor's and keeps the answer in bKernelCompatible.
// A mismatch shows a warning and start-up continues. It runs before a window exists, so the box
// has no parent.
void CheckKernelVersion(DeskContext *desk)
{
    char label[32] = {};
    SvrLabelVersion(label);
    desk->bKernelCompatible = VersionsAgree(label, kEditorVersion) ? 1 : 0;
    if (!desk->bKernelCompatible) {
        char text[kBoxTextMax + 1];
        std::snprintf(text, sizeof text, "Warning! orb32.dll %s is not\ncompatible with Seamwright %s",
                      label, kEditorVersion);
        PlatMessageBox(nullptr, "Lumenarc - Panorama", text, PLAT_BOX_OK);
    }
}

// The image edit window is not built yet: a hidden window that draws
// nothing of its own.
intptr_t EditWindowProc(const PlatMessage *message)
{
    // A close request becomes the kActEditWindow action, the one OnDoubleClick runs when
    // bEditShown is clear. Returning 0 here keeps the message from the default procedure, so the
    // window is not closed by it.
    if (message->nMessage == PLAT_MSG_CLOSE) {
        DeskContext *desk = DeskOf(message->hWnd);
        if (desk != nullptr)
            PerformAction(desk, kActEditWindow);
        return 0;
    }
    return PlatDefWindowProc(message);
}

// Passes the desk along as the window's data, which is how DeskOf finds it again from a message.
// The new handle goes straight into the desk field the caller names, where ReleaseDesk looks for
// it.
int CreateProgramWindow(DeskContext *desk, const char *title, PlatRect place, uint32_t style,
                        PlatWindowProc proc, PlatWindow *window)
{
    PlatWindowDesc desc = {title, place, style, proc, desk};
    return PlatCreateWindow(&desc, window);
}

// Describes a 36 x 24 landscape frame with a focal length of 45. The angle follows from half the
// film width: atan(18 / 45) is about 21.8 degrees, doubled to about 43.6. A change to the film
// width or focal length must change the numbers in that formula as well.
void ResetCamera(EditorContext *ctx)
{
    ctx->camera.bCamera35mm = 1;
    ctx->camera.bPortrait = 0;
    ctx->camera.fFilmWidth = 36.0f;
    ctx->camera.fFilmHeight = 24.0f;
    ctx->camera.fFocalLength = 45.0f;
    ctx->camera.fHorzFov = static_cast<float>(2.0 * std::atan(18.0 / 45.0) * 180.0 / M_PI);
}

// The main window's kernel objects; every failure is shown and start-up
// goes on with what exists.
void CreateKernelObjects(DeskContext *desk)
{
    // A second call does nothing once the first has reached its end.
    if (desk->bKernelReady)
        return;
    EditorContext *ctx = desk->pProject;
    desk->pPanWin = static_cast<PanWin *>(PlatCalloc(1, sizeof(PanWin)));
    // The three allocations end the function when they fail, because the code below writes through
    // them. bKernelReady then stays 0, and Ready and OnSize keep the preview code away.
    if (desk->pPanWin == nullptr) {
        ShowFatal("Main: Could not allocate storage for pPanWin. \n");
        return;
    }
    desk->pPanWin->pPalette =
        static_cast<SvrPaletteEntry *>(PlatCalloc(kPaletteEntries, sizeof(SvrPaletteEntry)));
    if (desk->pPanWin->pPalette == nullptr) {
        ShowFatal("Main: Could not allocate storage for palette. \n");
        return;
    }
    // Held by the project context but released by ReleaseDesk, which closes the display before
    // freeing it.
    ctx->pDspyInfo = static_cast<SvrWinInfo *>(PlatCalloc(1, sizeof(SvrWinInfo)));
    if (ctx->pDspyInfo == nullptr) {
        ShowFatal("Main: Could not allocate storage for pDspyInfo.\n");
        return;
    }
    int status = SvrCreatePanorama(&ctx->hPanorama, 0);
    if (status != 0) {
        ctx->hPanorama = nullptr;
        ShowFatal("Could not create a panorama, status=%d\n", status);
    }
    PlatRect client = {};
    PlatGetWindowPlace(desk->hMainWnd, &client);
    desk->pPanWin->nColors = 0;
    desk->pPanWin->nWidth = client.nWidth;
    desk->pPanWin->nHeight = client.nHeight;
    ctx->pDspyInfo->hWnd = desk->hMainWnd;
    status = SvrWinOpen(ctx->pDspyInfo, client.nWidth, client.nHeight, 0, nullptr);
    if (status != 0)
        ShowFatal("Could not open window, status=%d\n", status);
    ctx->pDspyInfo->nDisplayBits = PlatScreenBits();
    // The picture is copied below the button bar; FitViewImage sets the same offset before each
    // projection.
    ctx->pDspyInfo->yDest = kButtonBarHeight;
    int count = 0;
    status = SvrGetPalette(ctx->hPanorama, &count, desk->pPanWin->pPalette);
    if (status != 0)
        ShowFatal("Could not get palette, status=%d\n", status);
    if (SvrCreateImage(ctx->pDspyInfo, &ctx->pViewImage) != 0)
        ShowFatal("AArrgghh!  Could not create projected image.\n");
    if (SvrCreateView(&ctx->hView) != 0) {
        ctx->hView = nullptr;
        ShowFatal("AArrgghh!  Could not create image view handle.\n");
    }
    if (SvrCreateObject(&desk->hObject) != 0) {
        desk->hObject = nullptr;
        ShowFatal("Could not create object.\n");
    }
    SvrViewHome(ctx->hView);
    // Clears the blend bit alone and leaves the other render flags as they were.
    desk->nRenderFlags &= ~SVR_RENDER_BLEND;
    desk->fZoomStep = 0.05f;
    ResetCamera(ctx);
    // Without the timer the program still works, but OnTimer is not called for the animation, so
    // the user is told.
    if (PlatSetTimer(desk->hMainWnd, kPreviewTimer, kPreviewPeriodMs) == PLAT_OK)
        desk->bTimerRunning = 1;
    else
        PlatMessageBox(nullptr, "SVR", "Could not allocate timer. Objects will not move.",
                       PLAT_BOX_OK);
    RefreshButtons(desk);
    PlatInvalidateWindow(desk->hMainWnd);
    // Set last, so that a size or input message handled before this point finds Ready false and
    // leaves half-made objects alone.
    desk->bKernelReady = 1;
}

// The thumbnails window's table and its frame timer. A table that cannot be
// allocated now is allocated when the window opens, which reports it.
void StartThumbnails(DeskContext *desk)
{
    InitThumbnails(desk);
    PlatSetTimer(desk->hThumbWnd, kThumbTimer, kThumbPeriodMs);
}

// Gives back a desk with its project, or null with nothing left allocated. ReleaseDesk can
// therefore use pProject without a test.
DeskContext *CreateDeskContext()
{
    // Zeroed storage makes the handles start as null, which ReleaseDesk needs when start-up stops
    // early. Below, just the fields with another starting value are set.
    auto *desk = static_cast<DeskContext *>(PlatCalloc(1, sizeof(DeskContext)));
    if (desk == nullptr)
        return nullptr;
    desk->pProject = CreateEditorContext();
    if (desk->pProject == nullptr) {
        PlatFree(desk);
        return nullptr;
    }
    desk->fTurnStep = 1.0f;
    desk->fSpeed = 1.0f;
    desk->fZoomStep = 0.05f;
    desk->bButtonsLocked = 1;
    desk->bTiltDrag = 1;
    // Hot-spot numbers are unsigned bytes, so -1 matches none of them and the first sprite lookup
    // has to search.
    desk->pickedSpriteId = -1;
    desk->nStripHeight = 48;
    desk->nStripWidth = 100;
    InitButtons(desk);
    return desk;
}

// Takes the address of the desk's field so that it can clear it. A window that is already gone is
// not destroyed twice.
void DestroyWindowIfAny(PlatWindow *window)
{
    if (*window != nullptr && PlatIsWindow(*window))
        PlatDestroyWindow(*window);
    *window = nullptr;
}

// Everything start-up may have made, whatever the point it reached.
void ReleaseDesk(DeskContext *desk)
{
    // Fetched first because the desk is freed last. The order below matters: the display record is
    // closed while its window still exists, and the context goes after the things that refer to
    // it.
    EditorContext *ctx = desk->pProject;
    if (desk->hPickView != nullptr)
        SvrDestroyView(desk->hPickView);
    if (desk->hSpritePickView != nullptr)
        SvrDestroyView(desk->hSpritePickView);
    if (desk->hObject != nullptr)
        SvrDeleteObject(desk->hObject);
    ReleaseThumbnails(desk);
    if (ctx->pDspyInfo != nullptr) {
        SvrWinClose(ctx->pDspyInfo);
        PlatFree(ctx->pDspyInfo);
        // The context lives on until DestroyEditorContext, and handlers such as OnTimer and
        // OnPaint test this pointer before they use the display.
        ctx->pDspyInfo = nullptr;
    }
    // The palette hangs from pPanWin and must go before its owner; pPanWin is null when its
    // allocation failed.
    if (desk->pPanWin != nullptr)
        PlatFree(desk->pPanWin->pPalette);
    PlatFree(desk->pPanWin);
    DestroyWindowIfAny(&desk->hMainWnd);
    DestroyWindowIfAny(&desk->hEditWnd);
    DestroyWindowIfAny(&desk->hThumbWnd);
    DestroyEditorContext(ctx);
    PlatFree(desk);
}

// Creates the five buttons: the bar's labelled rectangles, hidden and
// disabled.
void CreateButtons(DeskContext *desk, int32_t width)
{
    LayoutButtons(desk, width);
    // DeskStartUp copies this mark into bShown once images are open.
    for (DeskButton &button : desk->aButton)
        button.bCreated = 1;
}

// Returns 1 when the three windows exist. The first failure is shown and gives 0; windows made
// before it stay in the desk, and the caller hands them to ReleaseDesk.
int CreateWindows(DeskContext *desk, const CommandLine &line)
{
    PlatRect mainPlace = {kMainX, kMainY, line.nWidth, line.nHeight};
    if (CreateProgramWindow(desk, kAppTitle, mainPlace, PLAT_WINDOW_VISIBLE, MainWindowProc,
                            &desk->hMainWnd) != PLAT_OK) {
        ShowFatal("Could not create window!");
        return 0;
    }
    // Dropped files reach MainWindowProc as PLAT_MSG_DROP_FILES.
    PlatAcceptFiles(desk->hMainWnd, 1);
    CreateButtons(desk, line.nWidth);
    PlatRect place = {kSecondaryX, kSecondaryY, line.nWidth, line.nHeight};
    if (CreateProgramWindow(desk, "Image Edit", place, 0, EditWindowProc,
                            &desk->hEditWnd) != PLAT_OK) {
        ShowFatal("Could not create ImageEditClass window!");
        return 0;
    }
    if (CreateProgramWindow(desk, "Images", place, 0, ThumbnailsWindowProc, &desk->hThumbWnd) !=
        PLAT_OK) {
        ShowFatal("Could not create ThumbNailClass window!");
        return 0;
    }
    return 1;
}

// The command line's project: the control file of "-f", or the file names
// when there is no option.
void OpenCommandLine(DeskContext *desk, const CommandLine &line, int argc, char **argv)
{
    // "-f" takes precedence over file names. With "-w 800 a.jpg" neither branch runs, since an
    // option was given but no control file.
    if (line.pszControlFile != nullptr) {
        std::snprintf(desk->szControlFile, sizeof desk->szControlFile, "%s", line.pszControlFile);
        OpenControlFile(desk, 0);
    } else if (!line.bOptions && argc > 1) {
        // Skips the program's own name in both the count and the list.
        OpenFileArguments(desk, argc - 1, argv + 1);
    }
}

} // namespace

// Compares what stands before the last dot, so "2.1.7" and "2.1.9" agree while "2.1.7" and "2.2.7"
// do not. A text without a dot is compared whole.
int VersionsAgree(const char *a, const char *b)
{
    const char *dotA = std::strrchr(a, '.');
    const char *dotB = std::strrchr(b, '.');
    size_t lengthA = dotA != nullptr ? static_cast<size_t>(dotA - a) : std::strlen(a);
    size_t lengthB = dotB != nullptr ? static_cast<size_t>(dotB - b) : std::strlen(b);
    // The lengths are compared first, which keeps memcmp inside both texts and stops "1" from
    // matching the start of "10".
    return lengthA == lengthB && std::memcmp(a, b, lengthA) == 0 ? 1 : 0;
}

// Null when the window's data cannot be read or was not set; both window procedures here then fall
// back to default handling.
DeskContext *DeskOf(PlatWindow window)
{
    void *data = nullptr;
    if (PlatGetWindowData(window, &data) != PLAT_OK)
        return nullptr;
    return static_cast<DeskContext *>(data);
}

// The caller must judge by *result, not by the returned code: 0 comes back from a successful start
// and from a failed one. *result stays null whenever the program should end without entering the
// loop.
int DeskStartUp(int argc, char **argv, DeskContext **result)
{
    *result = nullptr;
    DeskContext *desk = CreateDeskContext();
    if (desk == nullptr) {
        ShowFatal("Memory allocation failure");
        return 0;
    }
    CheckKernelVersion(desk);
    // Read before the windows are created because it supplies their size.
    CommandLine line = ReadCommandLine(argc, argv);
    if (!CreateWindows(desk, line)) {
        ReleaseDesk(desk);
        return 0;
    }
    ConnectRebuild(desk);
    // Needs the main window's handle for the display record and the timer. Files are opened
    // further down, when the panorama and view have been set up.
    CreateKernelObjects(desk);
    StartThumbnails(desk);
    PlatShowWindow(desk->hMainWnd, 1);
    PlatUpdateWindow(desk->hMainWnd);
    OpenCommandLine(desk, line, argc, argv);
    // Opening the command line's project may already have ended the run. The desk is then released
    // here, and the null *result keeps StitchdeskMain out of the loop.
    if (desk->bEndRun) {
        // The quit request of the run's end is taken before the windows go.
        int code = desk->nExitCode;
        while (PlatPumpMessages(&code) == 0) {
        }
        DeskShutDown(desk);
        return code;
    }
    if (ImageCount(desk) > 0) {
        for (DeskButton &button : desk->aButton)
            button.bShown = button.bCreated;
        desk->bButtonsLocked = 1;
        PerformAction(desk, kActThumbnails);
        // Builds from the opened slots before the scene dialog's action runs.
        BuildPanorama(desk->pProject, desk->pProject->hPanorama, desk->pProject->aSlot,
                      desk->pProject->nSlots, nullptr);
        PerformAction(desk, kActSceneDialog);
        PlatInvalidateWindow(desk->hMainWnd);
    }
    *result = desk;
    return 0;
}

int DeskRunLoop(DeskContext *desk)
{
    (void)desk;
    // Stands as the exit code unless the message loop writes another.
    int code = 0;
    PlatRunMessageLoop(&code);
    return code;
}

void DeskShutDown(DeskContext *desk)
{
    // Accepts null, so a caller need not know whether start-up succeeded.
    if (desk == nullptr)
        return;
    ReleaseDesk(desk);
}

int StitchdeskMain(int argc, char **argv)
{
    DeskContext *desk = nullptr;
    int code = DeskStartUp(argc, argv, &desk);
    // A null desk means DeskStartUp has already released what it made, so there is nothing to run
    // or shut down.
    if (desk == nullptr)
        return code;
    code = DeskRunLoop(desk);
    DeskShutDown(desk);
    return code;
}
