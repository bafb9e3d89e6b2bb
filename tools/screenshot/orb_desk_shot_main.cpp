// orb-desk-shot: a picture of the desktop program's main window, taken
// from the real program on the Qt backend (the offscreen platform unless
// QT_QPA_PLATFORM names another) started on photographs, as the README
// shows it.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/project/editor_paths.h"
#include "platform/qt/qt_backend.h"
#include "tools/cli_support/command_line.h"
#include "tools/screenshot/desk_shot.h"

namespace {

// The drag is kept as its "DX,DY" text until Complete splits it into the request's two distances.
struct Arguments {
    DeskShotRequest request;
    std::string drag;
};

// Binds the options to *a, which must therefore outlive the parsing.
void Describe(CLI::App &app, Arguments *a)
{
    DeskShotRequest &r = a->request;
    app.add_option("photos", r.photos, "photographs taken round one point, in their order")
        ->required();
    app.add_option("-o,--output", r.output, "the picture's PNG file")->capture_default_str();
    app.add_option("--zoom", r.nZoom,
                   "presses of the program's zoom-in key (Shift+Up) before the drag")
        ->check(CLI::Range(0, 40))
        ->capture_default_str();
    // The default "0,0" still makes a press, move and release, all at one point, so the view isn't
    // turned.
    app.add_option("--drag", a->drag,
                   "pixels a left-button drag across the preview goes right and down, to "
                   "turn the view before the picture")
        ->check(PairCheck(',', 0, 200, "DX,DY"))
        ->default_str("0,0");
}

// The checks CLI11 does not make.
int Complete(const CLI::App &app, Arguments *a)
{
    // Returns -1 to go on; a usage error's status ends main before the toolkit starts.
    DeskShotRequest &r = a->request;
    if (strcasecmp(ExtensionOf(r.output).c_str(), ".png") != 0)
        return UsageError(app, "%s: the picture is written as .png", r.output.c_str());
    if (!a->drag.empty())
        ParsePair(a->drag, ',', 0, 200, &r.nDragX, &r.nDragY);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Starts the desktop program on photographs, without a display, and writes a "
                 "picture of its main window.",
                 "orb-desk-shot"};
    Arguments arguments;
    Describe(app, &arguments);
    if (int status = ParseCommandLine(app, argc, argv, [&] { return Complete(app, &arguments); });
        status >= 0)
        return status;
    // The last argument, 0, keeps a platform the user has already set. This must come before
    // PlatQtStart, since Qt reads the variable when its application is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A count of 1 shows the toolkit only the program's name, so it doesn't try to interpret this
    // tool's options. It is static because Qt refers to the count for as long as its application
    // object lives.
    static int qtArgc = 1;
    if (PlatQtStart(&qtArgc, argv) != PLAT_OK) {
        std::fprintf(stderr, "orb-desk-shot: the toolkit cannot start\n");
        return kExitFailed;
    }
    // TakeDeskShot needs the backend started above, and its result is the exit status.
    return TakeDeskShot(arguments.request);
}
