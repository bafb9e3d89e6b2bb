/*
 * orb-stitch's command line: what to stitch, the camera, the alignment, the
 * exposure balance, the blend and the outputs.
 */
#ifndef TOOLS_ORB_STITCH_OPTIONS_H
#define TOOLS_ORB_STITCH_OPTIONS_H

#include <string>
#include <vector>

#include "editor/project/editor_context.h"
#include "tools/cli_support/exit_status.h"

// What the positional files are.
enum InputForm {
    kInputPhotographs = 0, // photographs, with an edit list or without
    kInputControlFile,     // one ".pan" or ".xml" file
    kInputEditList,        // one edit list alone: the photographs it names
};

// Whether the scene closes at 360 degrees.
enum WrapChoice { kWrapDerived = 0, kWrapClosed, kWrapOpen };

struct StitchOptions {
    InputForm form = kInputPhotographs;
    std::vector<std::string> photographs; // in their order round the scene
    std::string controlFile;
    std::string editListIn;               // an edit list to apply, or ""

    // Camera; 0 where not given.
    float fFocalLength = 0;               // mm
    float fHorzFov = 0;                   // degrees
    float fFilmWidth = 0;                 // mm
    float fFilmHeight = 0;
    bool bPortrait = false;

    int nSearchMode = kSearchBroad;       // SearchMode, or 0 for "off"
    int nPatternMode = kPatternMedium;    // PatternMode
    WrapChoice wrap = kWrapDerived;
    std::string top;                      // cap photographs, or ""
    std::string bottom;

    bool bBalance = true;
    bool bBlend = true;
    int nResolution = 0;                  // percent of the natural size; 0: the project's

    std::string output = "panorama.jpg";
    bool bOutputTiff = false;
    std::string editListOut;              // or ""
    bool bQuiet = false;
};

// Parses the command line. Returns -1 with the options to run; or the
// status to exit with at once: kExitOk after --help or --version (printed
// on standard output), kExitUsage after a usage error (printed on standard
// error).
int ParseOptions(int argc, char **argv, StitchOptions *options);

#endif
