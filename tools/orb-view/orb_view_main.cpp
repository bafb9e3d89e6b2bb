// orb-view: views of a scene without a window. A control file or a
// panoramic image, read by the kernel, rendered from a chosen direction (or
// a turn of directions) into PNG, JPEG or TIFF files, and the hot spot
// under a point of the view.
#include <cmath>
#include <string>

#include "tools/cli_support/command_line.h"
#include "tools/orb-view/view_run.h"

namespace {

// Turns the command line into one ViewRequest and hands it to RunView, whose result is the exit
// status. Describe binds the options to the fields of an Arguments object, which CLI11 fills while
// parsing, so the object has to outlive the parse. Size and pick arrive as text; Complete splits
// them, checks them against each other and settles the output's name and kind. A status below zero
// lets main go on to the rendering, and any other ends the program there.
struct Arguments {
    ViewRequest request;
    std::string size;
    std::string pick;
    bool bOutputGiven = false;
};

void Describe(CLI::App &app, Arguments *a)
{
    ViewRequest &r = a->request;
    app.add_option("scene", r.scene, "control file (.pan) or panoramic image (.jpg, .tif, .gif)")
        ->required();
    app.add_option("-o,--output", r.output,
                   "the view's file, .png, .jpg or .tif (default view.png; none with --pick)");
    app.add_option("--az", r.aim.fAzimuth, "azimuth of the view's centre in degrees")
        ->capture_default_str();
    app.add_option("--el", r.aim.fElevation,
                   "elevation of the view's centre in degrees, positive below the horizon")
        ->check(CLI::Range(-89.0f, 89.0f))
        ->capture_default_str();
    app.add_option("--fov", r.aim.fFov, "horizontal field of view in degrees")
        ->check(CLI::Range(1.0f, 179.0f))
        ->capture_default_str();
    // The default text is for the help only: size stays empty unless given, and Complete then
    // leaves the aim's own width and height.
    app.add_option("--size", a->size, "the view's size in pixels")
        ->check(PairCheck('x', 2, 16384, "WxH"))
        ->default_str("640x480");
    app.add_flag("--aa", r.bAntiAlias, "anti-aliased rendering (four samples a pixel)");
    CLI::Option *turn =
        app.add_option("--turn", r.nTurn,
                       "N views evenly round the scene, written as FILE-1 to FILE-N")
            ->check(CLI::Range(1, 360));
    // A pick asks about one point of one view, so it cannot go with a turn. Its limit is one below
    // the largest size, as points count from 0.
    app.add_option("--pick", a->pick,
                   "print the hot-spot number and link text under point X,Y of the view")
        ->check(PairCheck(',', 0, 16383, "X,Y"))
        ->excludes(turn);
    app.add_flag("--octahedral", r.bOctahedral,
                 "read the scene into an octahedral panorama (views may look straight up)");
}

// The checks that need several options, or numbers CLI11 lets through.
int Complete(CLI::App &app, Arguments *a)
{
    ViewRequest &r = a->request;
    const ViewAim &aim = r.aim;
    // An infinite azimuth would get this far, since --az has no range check.
    if (!std::isfinite(aim.fAzimuth) || !std::isfinite(aim.fElevation) || !std::isfinite(aim.fFov))
        return UsageError(app, "--az, --el and --fov take finite numbers");
    // PairCheck has already accepted the text with the same bounds, so the result is not looked
    // at.
    if (!a->size.empty())
        ParsePair(a->size, 'x', 2, 16384, &r.aim.nWidth, &r.aim.nHeight);
    r.bPick = !a->pick.empty();
    if (r.bPick) {
        ParsePair(a->pick, ',', 0, 16383, &r.nPickX, &r.nPickY);
        // Has to follow the parsing of the size, which aim sees through its reference. In a view
        // of 640x480, X may be 639 but not 640.
        if (r.nPickX >= aim.nWidth || r.nPickY >= aim.nHeight)
            return UsageError(app, "--pick %s lies outside the view of %dx%d", a->pick.c_str(),
                              aim.nWidth, aim.nHeight);
    }
    if (app.count("--output") > 0 && r.output.empty())
        return UsageError(app, "-o takes the name of the view's file");
    // A pick without -o leaves the name empty, so the kind is not worked out and no file is asked
    // for.
    if (app.count("--output") == 0 && !r.bPick)
        r.output = "view.png";
    if (!r.output.empty()) {
        r.kind = ViewFileKindOf(r.output);
        if (r.kind == ViewFileKind::None)
            return UsageError(app, "%s: the view is written as .png, .jpg or .tif",
                              r.output.c_str());
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Renders views of a scene (a control file or a panoramic image) into image "
                 "files, without a display.",
                 "orb-view"};
    Arguments arguments;
    Describe(app, &arguments);
    if (int status = ParseCommandLine(app, argc, argv, [&] { return Complete(app, &arguments); });
        status >= 0)
        return status;
    return RunView(arguments.request);
}
