// Writing an edit list: every line is formatted and checked first, then the
// whole text goes to a temporary file that replaces the old one.

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


#include "editor/project/edit_list.h"
#include "editor/project/editor_messages.h"
#include "editor/project/editor_paths.h"
#include "editor/project/output_file.h"

namespace {

// The reader takes a line of at most 254 characters with its line feed.
constexpr size_t kMaxLine = 254;

// Appends one formatted line; false when it is longer than a reader takes.
bool AddLine(std::string *text, const char *format, ...) __attribute__((format(printf, 2, 3)));

bool AddLine(std::string *text, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0 || static_cast<size_t>(length) > kMaxLine)
        return false;
    *text += line;
    return true;
}

// A name is one whitespace-delimited word when read back.
bool Storable(const char *name)
{
    if (name[0] == '\0')
        return false;
    for (const char *c = name; *c != '\0'; ++c)
        if (std::isspace(static_cast<unsigned char>(*c)) != 0)
            return false;
    return true;
}

double D(float value)
{
    return static_cast<double>(value);
}

bool AddSprite(std::string *text, const ImageSlot &slot, const char *name)
{
    const SvrImageInfo empty = {};
    const SvrImageInfo &image = slot.pImage != nullptr ? *slot.pImage : empty;
    return AddLine(text, " %3d %3d %3d %3d %3d %3d %8.2f %8.2f %8.2f %6.3f %6.3f %8.4f %8.4f %s\n",
                   kKindSprite, slot.nBehavior, slot.nFrames, slot.nTSteps, slot.nPoses,
                   slot.nVSteps, D(slot.fAzimuth), D(slot.fElevation), D(slot.fFramesPerSec),
                   D(slot.fScaleFactor), D(slot.fInverseDistance), D(slot.fGain), D(slot.fGamma),
                   name) &&
           AddLine(text, " %d %d %d %d %d %d %d %d\n", image.nChromaKey, image.nPaintLevel,
                   image.nRedLow, image.nRedHigh, image.nGreenLow, image.nGreenHigh,
                   image.nBlueLow, image.nBlueHigh);
}

bool AddImage(std::string *text, const ImageSlot &slot, const char *name)
{
    return AddLine(text, " %d %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.4f %8.4f %8.2f %s\n",
                   slot.nKind, D(slot.fDist), D(slot.fLeftAngle), D(slot.fRightAngle),
                   D(slot.fAzimuth), D(slot.fElevation), D(slot.fCapAngle), D(slot.fGain),
                   D(slot.fGamma), D(slot.fSkew), name) &&
           AddLine(text,
                   "     %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d\n", slot.nClipLeft,
                   slot.nClipRight, slot.nClipTop, slot.nClipBottom, slot.nShiftX, slot.nShiftY,
                   slot.nElevShift, slot.nCropTop, slot.nCropBottom, slot.nCropLeft,
                   slot.nCropRight, slot.nCenterX, slot.nCenterY) &&
           AddLine(text, "     %6d %6d %6d %6d %6d %6d %6d %8.2f\n", slot.nRangeY, slot.nRangeX,
                   slot.nPatternWidth, slot.nCropWidth, slot.nPatternHeight, slot.nCropHeight,
                   slot.nStepSize, D(slot.fMatchScore));
}

// The whole file; false after a warning about the image it cannot hold.
bool ComposeEditList(const EditorContext &ctx, std::string *text)
{
    AddLine(text, "Edit List Version 4\n");
    const int32_t *all = ctx.aApplyAll;
    AddLine(text, "AllButtons %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", all[0], all[1], all[2],
            all[3], all[4], all[5], all[6], all[7], all[8], all[9], all[10], all[11], all[12],
            all[13]);
    AddLine(text, " %g %g %g %d %d %d %d\n", D(ctx.fMaxAzimuth), D(ctx.fUpperFov),
            D(ctx.fLowerFov), ctx.nResolution, ctx.bBlend, ctx.nDisplayBits, ctx.nJpegPaletteSize);
    AddLine(text, " %d %d %d %d %d %d %d %d\n", ctx.bChromaKey, ctx.nPaintLevel, ctx.nRedLow,
            ctx.nRedHigh, ctx.nGreenLow, ctx.nGreenHigh, ctx.nBlueLow, ctx.nBlueHigh);
    for (int i = 0; i < ctx.nSlots; ++i) {
        const ImageSlot &slot = ctx.aSlot[i];
        // A slot without a colour file has nothing to be matched by.
        const char *name = slot.pColorFile != nullptr ? slot.pColorFile : "none";
        if (!Storable(name)) {
            ShowWarning("Cannot save the edit list: the file name [%s] holds a blank", name);
            return false;
        }
        const bool written = slot.nKind == kKindSprite ? AddSprite(text, slot, name)
                                                       : AddImage(text, slot, name);
        if (!written) {
            ShowWarning("Cannot save the edit list: the line of [%s] is too long for it", name);
            return false;
        }
    }
    return true;
}

// Writes text to a temporary file beside path and renames it over path.
// 0, or errno of the step that failed (the temporary file is removed).
int ReplaceFile(const char *path, const std::string &text)
{
    OutputFile out;
    int error = OpenOutputFile(path, &out);
    if (error != 0)
        return error;
    WriteOutput(&out, text.data(), text.size());
    return CommitOutputFile(&out);
}

} // namespace

int32_t WriteEditList(const EditorContext &ctx, const char *path)
{
    std::string text;
    if (!ComposeEditList(ctx, &text))
        return svr_status_code(kSiteEditListName, SVR_RANGE);
    errno = 0;
    int error = ReplaceFile(path, text);
    if (error != 0) {
        ShowWarning("Could not save the edit list %s: %s", path, std::strerror(error));
        return svr_status_code(kSiteEditListWrite, SVR_FILE);
    }
    return SVR_OK;
}
