/*
 * Turns the command line into a StitchOptions. Describe binds each option either straight to its
 * field or, where the text needs more work, to an Arguments. Complete then sorts the files by
 * extension, checks the outputs and converts what Arguments holds. Checks on a single value sit
 * with the option in Describe, while those that depend on the files or the output names are made
 * in Complete.
 */
#include "tools/orb-stitch/options.h"

#include <cctype>
#include <map>

#include "editor/project/editor_paths.h"
#include "tools/cli_support/command_line.h"

namespace {

constexpr const char *kSummary =
    "orb-stitch: stitches photographs taken round one point into a panorama.\n\n"
    "FILES are photographs (JPEG, TIFF, GIF) in their order round the scene, to\n"
    "which an edit list (.edt) may be added; or one control file (.pan, .xml); or\n"
    "one edit list alone, whose photographs are looked for beside it. Without a\n"
    "camera option the focal length comes from the first photograph's EXIF data,\n"
    "else the editor's default camera is taken; either is said on standard error.";

// The keys must be lower case, because Complete lowers the text before looking it up.
const std::map<std::string, int> kSearchNames = {
    {"broad", kSearchBroad}, {"narrow", kSearchNarrow}, {"tweak", kSearchTweak}, {"off", 0}};
const std::map<std::string, int> kPatternNames = {
    {"large", kPatternLarge}, {"medium", kPatternMedium}, {"small", kPatternSmall}};

std::string Lower(std::string text)
{
    // The cast to unsigned char matters: tolower is undefined for the negative values that a plain
    // char may hold for bytes outside ASCII.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Extension(const std::string &path)
{
    return Lower(ExtensionOf(path));
}

// The film's sides in millimetres.
constexpr float kFilmLeast = 0.1f;
constexpr float kFilmMost = 999.9f;

// Sorts the files into the input forms; false (with the reason) when they
// make none.
bool SortInputs(const std::vector<std::string> &files, StitchOptions *options, std::string *why)
{
    std::vector<std::string> controls;
    std::vector<std::string> lists;
    // Photographs keep their order from the command line, which is their order round the scene. An
    // unknown extension counts as a photograph and is not refused here.
    for (const std::string &file : files) {
        const std::string ext = Extension(file);
        if (ext == ".pan" || ext == ".xml")
            controls.push_back(file);
        else if (ext == ".edt")
            lists.push_back(file);
        else
            options->photographs.push_back(file);
    }
    if (!controls.empty()) {
        // The count covers files of every kind, so a control file beside a photograph is refused
        // just like two control files.
        if (files.size() != 1) {
            *why = "a control file is stitched on its own: give it alone";
            return false;
        }
        options->form = kInputControlFile;
        options->controlFile = controls[0];
        return true;
    }
    if (lists.size() > 1) {
        *why = "give one edit list at most";
        return false;
    }
    if (!lists.empty())
        options->editListIn = lists[0];
    // With no photographs left there must be exactly one edit list: FILES is a required option,
    // and control files and second lists have been dealt with above.
    options->form = options->photographs.empty() ? kInputEditList : kInputPhotographs;
    return true;
}

// The checks that span options; the reason of the first that fails.
bool CheckOutputs(StitchOptions *options, std::string *why)
{
    const std::string ext = Extension(options->output);
    if (ext == ".tif" || ext == ".tiff") {
        options->bOutputTiff = true;
    } else if (ext != ".jpg" && ext != ".jpeg") {
        *why = "the output must end in .jpg or .tif: " + options->output;
        return false;
    }
    if (!options->editListOut.empty() && Extension(options->editListOut) != ".edt") {
        *why = "the edit list written must end in .edt: " + options->editListOut;
        return false;
    }
    return true;
}

// What the options give before the checks that span them.
struct Arguments {
    std::vector<std::string> files;
    std::string film;
    // This default and the next must be keys of their maps, since Complete fetches them with at(),
    // which throws on an unknown key.
    std::string search = "broad";
    std::string pattern = "medium";
    bool closed = false;
    bool opened = false;
};

// The app keeps pointers to the fields bound here and writes through them while parsing, so both
// structures must outlive the parse.
void Describe(CLI::App &app, Arguments *a, StitchOptions *options)
{
    app.add_option("FILES", a->files, "photographs, a control file or an edit list")->required();

    auto *focal = app.add_option("--focal-length", options->fFocalLength,
                                 "the lens's focal length in mm")
                      ->check(CLI::Range(0.1f, 5000.0f));
    // Excludes --focal-length because either value, together with the film, fixes the other.
    app.add_option("--hfov", options->fHorzFov,
                   "the horizontal field of view across a picture, degrees")
        ->check(CLI::Range(1.0f, 179.0f))
        ->excludes(focal);
    // Kept as text because one value fills two fields. ParsePair splits it in Complete, with the
    // same separator and limits as the check here; change them together.
    app.add_option("--film", a->film, "the film (or sensor) size WxH in mm (default 36x24)")
        ->check(PairCheck('x', kFilmLeast, kFilmMost, "WxH"));
    app.add_flag("--portrait", options->bPortrait,
                 "the camera was held upright: the film's height runs across a picture");

    app.add_option("--search", a->search, "the seam search: broad, narrow, tweak or off (broad)")
        ->check(CLI::IsMember(kSearchNames, CLI::ignore_case));
    app.add_option("--pattern", a->pattern, "the pattern compared: large, medium or small (medium)")
        ->check(CLI::IsMember(kPatternNames, CLI::ignore_case));
    auto *wrap = app.add_flag("--wrap", a->closed, "the scene closes at 360 degrees");
    app.add_flag("--open", a->opened, "the scene does not close")->excludes(wrap);
    app.add_option("--top", options->top, "a photograph straight up, aligned with the sides");
    app.add_option("--bottom", options->bottom, "a photograph straight down, aligned likewise");

    // The "!" makes the second name store false in the same field, so one bool serves both
    // spellings.
    app.add_flag("--balance,!--no-balance", options->bBalance,
                 "balance the exposures of the sides (on by default)");
    app.add_flag("--blend,!--no-blend", options->bBlend, "blend the seams (on by default)");
    // The range binds only a value that is given; without the option nResolution keeps its 0.
    app.add_option("--resolution", options->nResolution,
                   "the panorama's size in percent of its natural size (4 to 400; 100)")
        ->check(CLI::Range(4, 400));
    app.add_option("-o,--output", options->output,
                   "the panorama written, .jpg or .tif (panorama.jpg)");
    app.add_option("--edit-list", options->editListOut, "also save the project as this edit list");
    app.add_flag("-q,--quiet", options->bQuiet, "no progress lines");
}

// The checks that span options, and the options' values in their own terms.
int Complete(const CLI::App &app, const Arguments &a, StitchOptions *options)
{
    std::string why;
    // The second check is skipped when the first fails, so the message is the reason of the first
    // failure.
    if (!SortInputs(a.files, options, &why) || !CheckOutputs(options, &why))
        return UsageError(app, "%s", why.c_str());
    // Without --film both sides stay 0, which ChooseCamera takes as not given.
    if (!a.film.empty())
        ParsePair(a.film, 'x', kFilmLeast, kFilmMost, &options->fFilmWidth, &options->fFilmHeight);
    // The check accepts any case, as in "Broad", but the map holds only "broad"; lowering the text
    // first keeps at() from throwing.
    options->nSearchMode = kSearchNames.at(Lower(a.search));
    options->nPatternMode = kPatternNames.at(Lower(a.pattern));
    // --open excludes --wrap, so at most one flag is set, and with neither the choice is
    // kWrapDerived.
    options->wrap = a.closed ? kWrapClosed : a.opened ? kWrapOpen : kWrapDerived;
    return -1;
}

} // namespace

int ParseOptions(int argc, char **argv, StitchOptions *options)
{
    CLI::App app(kSummary, "orb-stitch");
    Arguments arguments;
    Describe(app, &arguments, options);
    // The lambda holds the locals by reference, which is sound because they live until this call
    // returns.
    return ParseCommandLine(app, argc, argv, [&] { return Complete(app, arguments, options); });
}
