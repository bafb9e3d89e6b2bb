// orb-sample-ring: a ring of photographs of the built-in textured scene,
// the same maker the tests use, for trying the stitcher without a camera.
#include <cstdio>
#include <string>

#include "tools/cli_support/command_line.h"
#include "tools/sample_ring/sample_ring.h"

namespace {

// The size stays text while the options are parsed, since it arrives as one "WxH" word; Complete
// splits it into the request.
struct Arguments {
    SampleRingRequest request;
    std::string size;
};

// The options are bound to the fields of *a, so it must outlive the parsing.
void Describe(CLI::App &app, Arguments *a)
{
    SampleRingRequest &r = a->request;
    app.add_option("-n,--count", r.nCount, "photographs round the whole turn")
        ->check(CLI::Range(3, 360))
        ->capture_default_str();
    app.add_option("--size", a->size, "each photograph's size in pixels")
        ->check(PairCheck('x', 16, 16384, "WxH"))
        ->default_str("1632x1224");
    // No default is captured here: the field stays 0 unless the option is given, and 0 means the
    // field of view is worked out from the overlap. The pointer is kept because --overlap,
    // declared next, excludes this option.
    CLI::Option *fov = app.add_option("--fov", r.fFieldOfView,
                                      "horizontal field of view in degrees (default: from "
                                      "the overlap)")
                           ->check(CLI::Range(1.0, 179.0));
    // The upper limit keeps the divisor 1 - overlap / 100 in RingFieldOfView well above zero: at
    // 89 it is still 0.11.
    app.add_option("--overlap", r.fOverlap, "percent of a photograph shared with each neighbour")
        ->check(CLI::Range(0.0, 89.0))
        ->capture_default_str()
        ->excludes(fov);
    app.add_option("--exposure-spread", r.fExposureSpread,
                   "percent the exposure wanders from one photograph to the next")
        ->check(CLI::Range(0.0, 50.0))
        ->capture_default_str();
    app.add_option("-o,--output", r.folder, "folder the photographs go to (made when missing)")
        ->capture_default_str();
}

// The checks that need several options.
int Complete(const CLI::App &app, Arguments *a)
{
    // Returns -1 to let the program go on; main takes any status of 0 or more as its exit status.
    SampleRingRequest &r = a->request;
    if (!a->size.empty())
        ParsePair(a->size, 'x', 16, 16384, &r.nWidth, &r.nHeight);
    // Neighbours must at least touch, and a flat photograph has to stay below 180 degrees. The
    // defaults, 12 photographs with 40 percent overlap, give 30 degrees of spacing and 50 of view,
    // which passes. Three photographs at 40 percent would need 120 / 0.6 = 200 degrees and are
    // refused, as are twelve with --fov 20.
    const double spacing = 360.0 / r.nCount;
    const double fov = r.fFieldOfView > 0 ? r.fFieldOfView : RingFieldOfView(r.nCount, r.fOverlap);
    if (fov < spacing || fov >= 180)
        return UsageError(app,
                          "photographs of %.4g degrees cannot make a ring of %d (they are %.4g "
                          "degrees apart; at most 179 degrees each)",
                          fov, r.nCount, spacing);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"Writes a ring of JPEG photographs of the built-in textured scene, taken "
                 "all round from its centre.",
                 "orb-sample-ring"};
    Arguments arguments;
    Describe(app, &arguments);
    if (int status = ParseCommandLine(app, argc, argv, [&] { return Complete(app, &arguments); });
        status >= 0)
        return status;
    const SampleRingRequest &request = arguments.request;
    // Built here only for the field of view in the summary; WriteSampleRing builds its own ring
    // from the same request and arrives at the same values.
    const PhotoRing ring = SampleRing(request);
    std::fprintf(stderr, "orb-sample-ring: %d photographs of %dx%d, %.4g degrees wide, %.4g "
                 "degrees apart\n",
                 request.nCount, request.nWidth, request.nHeight, ring.fieldOfView,
                 360.0 / request.nCount);
    if (WriteSampleRing(request) != 0)
        return kExitFailed;
    // Standard output carries nothing but the paths, one a line, so another program can read them;
    // the summary goes to standard error.
    for (const std::string &path : SamplePhotoPaths(request))
        std::printf("%s\n", path.c_str());
    return kExitOk;
}
