// Loading the inputs into the project, as the editor opens them.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/project/control_loading.h"
#include "editor/project/edit_list.h"
#include "editor/project/editor_paths.h"
#include "editor/project/project_model.h"
#include "editor/stitch/scene_import.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "tools/orb-stitch/camera_choice.h"
#include "tools/cli_support/file_checks.h"
#include "tools/orb-stitch/interrupt.h"
#include "tools/orb-stitch/stitch_job.h"

namespace {

// The box ImportImage shows for a file its readers cannot take.
constexpr const char *kCannotRead = "I cannot read that image!";

// Prints CheckReadable's reason after the file's name and turns it into a failure status, so
// callers only pass the status on.
int CheckFile(StitchJob *job, const std::string &path)
{
    std::string why;
    if (CheckReadable(path, &why))
        return kExitOk;
    Report(job, "%s: %s", path.c_str(), why.c_str());
    return kExitFailed;
}

// Imports one file as kind; the failure names the file and the reason.
int Import(StitchJob *job, const std::string &path, int kind)
{
    if (int status = CheckFile(job, path); status != kExitOk)
        return status;
    // Forgets the boxes of earlier steps, so those collected after a failed import belong to this
    // file.
    TakeBoxes();
    if (ImportIntoScene(job->pCtx, path.c_str(), kind)) {
        RelayBoxes(job);
        return kExitOk;
    }
    // The reader's own box, if any, comes before the import's.
    const std::vector<std::string> boxes = TakeBoxes();
    // No box at all counts as an unreadable image, and so does kCannotRead among them; the first
    // other text becomes the reason. Boxes "bad header" and kCannotRead give "not an image (bad
    // header)", while "bad header" alone gives "cannot be imported: bad header".
    bool unreadable = boxes.empty();
    std::string reason;
    for (const std::string &box : boxes) {
        if (box.find(kCannotRead) != std::string::npos)
            unreadable = true;
        else if (reason.empty())
            reason = box;
    }
    if (!unreadable)
        Report(job, "%s: cannot be imported: %s", path.c_str(), reason.c_str());
    else if (reason.empty())
        Report(job, "%s: not an image (no JPEG, TIFF or GIF picture could be read from it)",
               path.c_str());
    else
        Report(job, "%s: not an image (%s)", path.c_str(), reason.c_str());
    return kExitFailed;
}

// The slots the project may still take; the first file beyond is named.
int CheckRoom(StitchJob *job, const std::vector<std::string> &files)
{
    // Slots filled by a control file count too, so this is the room left, not the project's size.
    // With room for 3 and 5 files given, files[3], the fourth, is the one named.
    const int room = kMaxSlots - job->pCtx->nSlots;
    if (static_cast<int>(files.size()) <= room)
        return kExitOk;
    Report(job, "%s: too many photographs (a project holds %d images)",
           files[static_cast<size_t>(room)].c_str(), kMaxSlots);
    return kExitFailed;
}

// Appends the cap images given to files, each with its kind to kinds (the
// same file may be both).
void AddCaps(const StitchOptions &options, std::vector<std::string> *files,
             std::vector<int> *kinds)
{
    if (!options.top.empty()) {
        files->push_back(options.top);
        kinds->push_back(kKindTop);
    }
    if (!options.bottom.empty()) {
        files->push_back(options.bottom);
        kinds->push_back(kKindBottom);
    }
}

// Needs files and kinds to run in parallel, one kind for each file. The first failure ends the
// loop; images imported before it stay in the project, and the stage is not ended.
int ImportPhotographs(StitchJob *job, const std::vector<std::string> &files,
                      const std::vector<int> &kinds)
{
    BeginStage(&job->line, "import");
    for (size_t i = 0; i < files.size(); ++i) {
        if (Interrupted())
            return kExitInterrupted;
        if (int status = Import(job, files[i], kinds[i]); status != kExitOk)
            return status;
        // Counts the file just finished, so three files show 33, 66 and 100. An empty list does
        // not enter the loop, so the division has no zero to meet.
        ShowPercent(&job->line, static_cast<int>((i + 1) * 100 / files.size()));
    }
    EndStage(&job->line);
    return kExitOk;
}

// Both callers import the photographs first, so the list finds its images in the slots. The boxes
// are relayed before the status is looked at, so messages of a successful read are shown as well.
int ApplyEditList(StitchJob *job, const std::string &path)
{
    const int32_t status = ReadEditList(job->pCtx, path.c_str());
    RelayBoxes(job);
    if (status == SVR_OK)
        return kExitOk;
    Report(job, "%s: the edit list cannot be applied (status %d)", path.c_str(), status);
    return kExitFailed;
}

// Needs at least one photograph, since the camera is chosen from the first. The photographs given
// come in as sides, and the caps take the slots after them.
int LoadPhotographs(StitchJob *job)
{
    const StitchOptions &options = job->options;
    std::vector<std::string> files = options.photographs;
    std::vector<int> kinds(files.size(), kKindSide);
    AddCaps(options, &files, &kinds);
    if (int status = CheckRoom(job, files); status != kExitOk)
        return status;
    // Import checks each file again, but this pass finds a bad last file before the camera is
    // chosen or any image is imported.
    for (const std::string &file : files)
        if (int status = CheckFile(job, file); status != kExitOk)
            return status;
    std::string note;
    // The camera goes into the project before the import, which works with it; one choice serves
    // all the files.
    ChooseCamera(options, options.photographs.front(), &job->pCtx->camera, &note);
    if (!options.bQuiet)
        Report(job, "%s", note.c_str());
    if (int status = ImportPhotographs(job, files, kinds); status != kExitOk)
        return status;
    return options.editListIn.empty() ? kExitOk : ApplyEditList(job, options.editListIn);
}

// Reads the project from the control file, then adds the caps to whatever slots it left free. The
// stage stays open until the caps are in.
int LoadControlFile(StitchJob *job)
{
    const std::string &file = job->options.controlFile;
    if (int status = CheckFile(job, file); status != kExitOk)
        return status;
    char path[kControlPathSize];
    // The array also holds the closing null, so a path of exactly kControlPathSize characters is
    // refused, and the copy below cannot cut one short.
    if (file.size() >= sizeof path) {
        Report(job, "%s: the path is longer than a control file's %d characters", file.c_str(),
               kControlPathSize - 1);
        return kExitFailed;
    }
    std::snprintf(path, sizeof path, "%s", file.c_str());
    BeginStage(&job->line, "import");
    EditorContext *ctx = job->pCtx;
    // Changes the current folder for the rest of the run. The caps below are still found because
    // the options hold absolute paths.
    EnterFolderOf(path);
    // Asks for images in full colour on a screen of any depth but 8 bits. This has to come before
    // the read, which brings the images in.
    if (PlatScreenBits() != 8)
        SvrPromote24(ctx->hPanorama, 1);
    const int32_t status = ReadProjectControlFile(ctx, ctx->hPanorama, path);
    RelayBoxes(job);
    if (status != SVR_OK) {
        Report(job, "%s: the control file cannot be read (status %d)", file.c_str(), status);
        return kExitFailed;
    }
    RecomputePresence(ctx);
    if (ctx->nSlots == 0) {
        Report(job, "%s: the control file names no images", file.c_str());
        return kExitFailed;
    }
    std::vector<std::string> caps;
    std::vector<int> kinds;
    AddCaps(job->options, &caps, &kinds);
    // The control file's images are in the slots by now, so only the caps are counted against the
    // room.
    if (int room = CheckRoom(job, caps); room != kExitOk)
        return room;
    for (size_t i = 0; i < caps.size(); ++i)
        if (int imported = Import(job, caps[i], kinds[i]); imported != kExitOk)
            return imported;
    EndStage(&job->line);
    return kExitOk;
}

// An edit list alone: the photographs it names, looked for beside it.
int LoadEditListAlone(StitchJob *job)
{
    const std::string &list = job->options.editListIn;
    if (int status = CheckFile(job, list); status != kExitOk)
        return status;
    std::vector<EditListImage> images;
    // A list that cannot be read and one without images end alike, with the same message.
    if (ReadEditListImages(list.c_str(), &images) != SVR_OK || images.empty()) {
        Report(job, "%s: the edit list names no images", list.c_str());
        return kExitFailed;
    }
    std::vector<std::string> files;
    std::vector<int> kinds;
    const std::string folder = FolderPart(list);
    for (const EditListImage &image : images) {
        // A name starting with "/" is taken as it is; any other is joined to the list's folder. No
        // separator is added here, so FolderPart's result has to end with one: "/work/" and
        // "a.jpg" give "/work/a.jpg".
        files.push_back(image.name[0] == '/' ? image.name : folder + image.name);
        kinds.push_back(image.nKind);
    }
    // The caps follow the listed images, and the list is applied once all of them are in.
    AddCaps(job->options, &files, &kinds);
    if (int status = CheckRoom(job, files); status != kExitOk)
        return status;
    if (int status = ImportPhotographs(job, files, kinds); status != kExitOk)
        return status;
    return ApplyEditList(job, list);
}

} // namespace

// Text beyond 1023 characters is cut. The finished text is passed on as an argument to "%s", so a
// percent sign in a path is not read as a format.
void Report(StitchJob *job, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrintLine(&job->line, "orb-stitch: %s", text);
}

namespace {

// A recorded box's text without the blanks and line ends it closes with.
std::string BoxText(const PlatRecordedBox *box)
{
    std::string text = box->pszText != nullptr ? box->pszText : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

// Prints the boxes in the order they were shown, a missing caption as empty text, and drops the
// records only after the last is printed.
void RelayBoxes(StitchJob *job)
{
    for (int i = 0; i < PlatHeadlessBoxCount(); ++i) {
        const PlatRecordedBox *box = PlatHeadlessBox(i);
        Report(job, "%s: %s", box->pszCaption != nullptr ? box->pszCaption : "",
               BoxText(box).c_str());
    }
    PlatHeadlessTakeOverBoxes(1);
}

// Copies each text before the records are dropped, so the result does not depend on them.
std::vector<std::string> TakeBoxes()
{
    std::vector<std::string> texts;
    for (int i = 0; i < PlatHeadlessBoxCount(); ++i)
        texts.push_back(BoxText(PlatHeadlessBox(i)));
    PlatHeadlessTakeOverBoxes(1);
    return texts;
}

// Forgets all the boxes, not just the one it returns.
std::string TakeFirstBox()
{
    const std::vector<std::string> texts = TakeBoxes();
    return texts.empty() ? "" : texts.front();
}

int LoadProject(StitchJob *job)
{
    EditorContext *ctx = job->pCtx;
    // The slots take the project's search settings as they are filled.
    if (job->options.nSearchMode != 0)
        ctx->nSearchMode = job->options.nSearchMode;
    // Unlike the search mode, where 0 keeps the project's own, the pattern mode is set in every
    // case. AlignStage looks at the search option itself, so 0 there also skips the alignment.
    ctx->nPatternMode = job->options.nPatternMode;
    switch (job->options.form) {
    case kInputControlFile:
        return LoadControlFile(job);
    case kInputEditList:
        return LoadEditListAlone(job);
    case kInputPhotographs:
        break;
    }
    return LoadPhotographs(job);
}
