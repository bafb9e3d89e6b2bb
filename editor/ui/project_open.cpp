// Opening, importing and closing projects: file arguments, the control
// file, the import of side images through a file dialog, and the close.

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/project/editor_messages.h"
#include "editor/project/editor_paths.h"
#include "editor/project/project_model.h"
#include "editor/stitch/scene_import.h"
#include "editor/ui/desk.h"
#include "editor/ui/preview.h"
#include "platform/file_dialog.h"
#include "platform/file_drop.h"
#include "platform/screen.h"

namespace {

// Brings control files and images into the desk's one project and takes that project down again. A
// control file replaces the whole project through OpenControlFile, which reads its path from
// desk->szControlFile, so callers fill that first. Images go through ImportAs, which adds slots to
// what is there. After either way in, the flags, palette and preview image are brought in line
// with the slots before a frame is rendered. Steps that fail for good show a fatal box and leave
// early.
constexpr size_t kImportPathSize = 512;
constexpr size_t kDropPathSize = 4096;

// Takes the text after the last dot, in all lower or all upper case only: "tour.v2.xml" and
// "A.PAN" count, "a.Pan" does not.
bool IsControlFileName(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return false;
    const char *ext = dot + 1;
    return std::strcmp(ext, "pan") == 0 || std::strcmp(ext, "PAN") == 0 ||
           std::strcmp(ext, "xml") == 0 || std::strcmp(ext, "XML") == 0;
}

void Busy(DeskContext *desk, int busy)
{
    if (desk->pProject->pDspyInfo != nullptr)
        SvrWinCursor(desk->pProject->pDspyInfo, busy);
}

// Animation and refining on release exclude each other: one sprite slot turns the first on and the
// second off. Run it again whenever slots were loaded or imported, as the flags are not kept up to
// date by themselves.
void SetSpriteFlags(DeskContext *desk)
{
    bool sprites = false;
    const EditorContext &ctx = *desk->pProject;
    for (int i = 0; i < ctx.nSlots; ++i)
        sprites = sprites || ctx.aSlot[i].nKind == kKindSprite;
    desk->bHasSprites = sprites;
    desk->bAnimate = sprites ? 1 : 0;
    desk->bRefineOnRelease = sprites ? 0 : 1;
}

// Needed whenever the slots are replaced, so that no pick from the former project outlives it.
void ClearSpritePick(DeskContext *desk)
{
    desk->pickedSpriteId = -1;
    desk->pPickedSprite = nullptr;
    desk->pPressSprite = nullptr;
}

// A fresh preview image of the display record's size; false after the
// fatal box.
bool RecreateViewImage(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    ReleaseImageRecord(&ctx->pViewImage);
    if (ctx->pDspyInfo == nullptr || SvrCreateImage(ctx->pDspyInfo, &ctx->pViewImage) != 0) {
        ShowFatal("AArrgghh!  Could not create projected image.\n");
        return false;
    }
    return true;
}

// The panorama's palette into the window: the preview size's record opened
// again, the colours realised and applied.
void RealiseProjectPalette(DeskContext *desk)
{
    // The order matters: the record is opened, then given the window's colours, and only then does
    // the panorama take its colours from it. The window's nColors and pPalette must be filled
    // before the call.
    EditorContext *ctx = desk->pProject;
    if (ctx->pDspyInfo == nullptr || desk->pPanWin == nullptr)
        return;
    SvrWinOpen(ctx->pDspyInfo, desk->pPanWin->nWidth, desk->pPanWin->nHeight, 0, nullptr);
    SvrWinPalette(ctx->pDspyInfo, desk->pPanWin->nColors, desk->pPanWin->pPalette);
    SvrSetColors(ctx->hPanorama, ctx->pDspyInfo);
}

// The kind a name given as a file argument or dropped takes.
int ImportKind(const EditorContext &ctx)
{
    // The answer depends on what the project holds at the moment, so callers ask again before each
    // import of a series.
    if (ctx.nSlots > 0 && ctx.bHasPano)
        return kKindPanorama;
    if (ctx.bHasAnnular)
        return kKindAnnular;
    return kKindSide;
}

// Reports nothing back; callers look at nSlots to learn whether there are images.
void ImportAs(DeskContext *desk, const char *path, int kind)
{
    ImportIntoScene(desk->pProject, path, kind);
}

// The first side image gives the camera its field of view and focal
// length.
void CameraFromFirstSide(EditorContext *ctx)
{
    for (int i = 0; i < ctx->nSlots; ++i) {
        const ImageSlot &slot = ctx->aSlot[i];
        if (slot.nKind != kKindSide)
            continue;
        float h = slot.fLeftAngle + slot.fRightAngle;
        ctx->camera.fHorzFov = h;
        bool portrait = slot.pImage != nullptr && slot.pImage->nWidth > slot.pImage->nHeight;
        ctx->camera.bPortrait = portrait ? 1 : 0;
        double half = std::tan(h * M_PI / 180.0 / 2.0);
        // An angle sum of 0 would divide by zero, so the focal length then stays as it was. For 60
        // degrees, 18 / tan(30) is 31.18 and is kept; for 54.4 degrees it is 35.02, less than 0.1
        // from a whole number, and becomes 35.
        if (half > 0.0) {
            double focal = (portrait ? 12.0 : 18.0) / half;
            double whole = std::round(focal);
            ctx->camera.fFocalLength =
                static_cast<float>(std::fabs(focal - whole) < 0.1 ? whole : focal);
        }
        // Only the first side image counts, even when its angles gave no focal length.
        return;
    }
}

// A relative path made absolute (when it names a file and fits), so that
// it still names the file once its folder is the current one.
void MakeAbsolute(char *path, size_t size)
{
    char resolved[PATH_MAX];
    // An absolute path is left as it is, links included. When realpath fails, as for a file that
    // does not exist, the path also stays unchanged.
    if (path[0] == '/' || realpath(path, resolved) == nullptr)
        return;
    if (std::strlen(resolved) < size)
        std::memcpy(path, resolved, std::strlen(resolved) + 1);
}

void EndRun(DeskContext *desk, int code)
{
    // The quit message is only posted, so the caller goes on running; bEndRun is what lets a loop
    // such as the one over dropped files stop at once.
    desk->bEndRun = 1;
    desk->nExitCode = code;
    PlatPostQuitMessage(code);
}

} // namespace

// Returns 0 once the first frame has been rendered and 1 when a step on the way failed. The former
// project is gone in both cases.
int OpenControlFile(DeskContext *desk, int type)
{
    EditorContext *ctx = desk->pProject;
    Busy(desk, 1);
    ReleaseImageRecord(&ctx->pViewImage);
    if (ctx->hPanorama != nullptr)
        SvrDestroyPanorama(ctx->hPanorama);
    ctx->hPanorama = nullptr;
    for (int i = 0; i < ctx->nSlots; ++i)
        ReleaseSlot(&ctx->aSlot[i]);
    ctx->nSlots = 0;
    int status = SvrCreatePanorama(&ctx->hPanorama, type);
    if (status != 0) {
        ctx->hPanorama = nullptr;
        ShowFatal("Could not create a panorama, status=%d\n", status);
        Busy(desk, 0);
        return 1;
    }
    // This must come before the folder changes: "photos/a.pan" would otherwise be looked for
    // inside photos itself.
    MakeAbsolute(desk->szControlFile, sizeof desk->szControlFile);
    EnterFolderOf(desk->szControlFile);
    if (PlatScreenBits() != 8)
        SvrPromote24(ctx->hPanorama, 1);
    // Only a cancelled load stops here, and it ends the run with code -1. Any other result goes on
    // with the slots that were loaded.
    if (LoadControlFile(ctx, ctx->hPanorama, desk->szControlFile) == kControlLoadCancelled) {
        Busy(desk, 0);
        EndRun(desk, -1);
        return 1;
    }
    desk->bProjectOpen = 1;
    // The calls from here to ClearSpritePick derive their state from the new slots, so they have
    // to follow the load.
    RecomputePresence(ctx);
    CameraFromFirstSide(ctx);
    SetSpriteFlags(desk);
    ClearSpritePick(desk);
    int count = 0;
    status = SvrGetPalette(ctx->hPanorama, &count, desk->pPanWin != nullptr ? desk->pPanWin->pPalette
                                                                            : nullptr);
    if (status != 0 || desk->pPanWin == nullptr) {
        ShowFatal("Could not get palette, status=%d\n", status);
        Busy(desk, 0);
        return 1;
    }
    // RealiseProjectPalette reads this count, so it is set first.
    desk->pPanWin->nColors = count;
    // Only a palette display draws through the panorama's colours.
    if (ctx->pDspyInfo != nullptr && ctx->pDspyInfo->nDisplayBits == 8)
        ctx->pDspyInfo->nColors = count;
    RealiseProjectPalette(desk);
    // The old preview image was released at the start; the frame rendered below needs a new one.
    if (!RecreateViewImage(desk)) {
        Busy(desk, 0);
        return 1;
    }
    RefreshButtons(desk);
    BuildPanorama(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, nullptr);
    // Cleared after the build, so that the next repaint does not build the same project again.
    ctx->bNeedsBuild = 0;
    Busy(desk, 0);
    float angles[4] = {};
    // A fourth angle of 12 sends the view home, while 15 leaves it alone. When the angles cannot
    // be read, the view also stays.
    if (SvrGetViewAngles(ctx->hView, angles) == 0 && angles[3] < 15.0f)
        SvrViewHome(ctx->hView);
    desk->ptLast = {16, 16};
    RenderPreview(desk, desk->nRenderFlags);
    SetHotSpotCursor(desk, 16, 16);
    return 0;
}

void CloseProject(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    Busy(desk, 1);
    // These actions switch a window between open and closed, so each is performed only for one
    // that is open. They come before ResetProject, while the slots the windows show still exist.
    if (desk->bEditShown)
        PerformAction(desk, kActEditWindow);
    if (desk->bThumbsShown)
        PerformAction(desk, kActThumbnails);
    if (desk->abDialogOpen[kDlgPano])
        PerformAction(desk, kActPanoDialog);
    if (desk->abDialogOpen[kDlgBalance])
        PerformAction(desk, kActBalanceDialog);
    if (desk->abDialogOpen[kDlgStitch])
        PerformAction(desk, kActStitchDialog);
    desk->bProjectOpen = 0;
    desk->bHasSprites = 0;
    desk->szControlFile[0] = '\0';
    ResetProject(ctx);
    ClearSpritePick(desk);
    // An empty panorama takes the old one's place, so that later imports and builds have a handle
    // to work on.
    int status = SvrCreatePanorama(&ctx->hPanorama, 0);
    if (status != 0) {
        ctx->hPanorama = nullptr;
        ShowFatal("Could not create a panorama, status=%d\n", status);
    } else {
        // The empty preview is drawn from a frame of its own.
        if (ctx->pDspyInfo != nullptr)
            SvrCreateImage(ctx->pDspyInfo, &ctx->pViewImage);
        PlatInvalidateWindow(desk->hMainWnd);
        RefreshButtons(desk);
    }
    Busy(desk, 0);
}

void OpenFileArguments(DeskContext *desk, int count, char **names)
{
    EditorContext *ctx = desk->pProject;
    // A control file is opened only when it is the sole argument; among several names each one is
    // imported as an image.
    if (count == 1 && IsControlFileName(names[0])) {
        std::snprintf(desk->szControlFile, sizeof desk->szControlFile, "%s", names[0]);
        OpenControlFile(desk, 0);
        return;
    }
    // Each import enters its name's folder: the names are made absolute
    // before the first, so that relative ones (a shell's "photos/*.jpg")
    // still name their files.
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(AbsolutePath(names[i]));
    for (const std::string &path : paths)
        ImportAs(desk, path.c_str(), ImportKind(*ctx));
    if (ctx->nSlots > 0) {
        desk->bProjectOpen = 1;
        SetSpriteFlags(desk);
        RealiseProjectPalette(desk);
        RefreshButtons(desk);
    }
}

void ImportSideImages(DeskContext *desk)
{
    EditorContext *ctx = desk->pProject;
    char path[kImportPathSize] = "";
    PlatFileDialog dialog = {desk->hMainWnd, "Import Side Image(s)",
                             "Image Files (*.tif, *.gif, *.jpg)", "*.tif;*.gif;*.jpg", nullptr,
                             PLAT_FILE_MUST_EXIST};
    // Any answer but 1 leaves the project untouched.
    if (PlatFileDialogShow(0, &dialog, path, sizeof path) != 1)
        return;
    int before = ctx->nSlots;
    ImportAs(desk, path, kKindSide);
    ctx->bNeedsBuild = 1;
    if (ctx->nSlots > 0) {
        desk->bProjectOpen = 1;
        RecomputePresence(ctx);
        SetSpriteFlags(desk);
    }
    // An empty project has no realised palette or fitting preview image yet, so its first import
    // makes both. Adding to an existing project instead marks it as modified.
    if (before == 0) {
        RealiseProjectPalette(desk);
        if (!RecreateViewImage(desk))
            return;
    } else {
        ctx->bModified = 1;
    }
    RefreshButtons(desk);
    // The strip opens only when images were really added and it is not open yet, since the action
    // would close an open one.
    if (ctx->nSlots > before && !desk->bThumbsShown) {
        for (DeskButton &button : desk->aButton)
            button.bShown = button.bCreated;
        desk->bButtonsLocked = 1;
        PerformAction(desk, kActThumbnails);
        BuildPanorama(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, nullptr);
        PerformAction(desk, kActSceneDialog);
    }
    RefreshAll(desk);
}

void OpenDroppedFiles(DeskContext *desk, PlatDrop drop)
{
    EditorContext *ctx = desk->pProject;
    int count = 0;
    if (PlatDropCount(drop, &count) != PLAT_OK)
        return;
    Busy(desk, 1);
    int before = ctx->nSlots;
    char name[kDropPathSize];
    // A cancelled control file ends the run from inside this loop, and the remaining names are
    // then left alone.
    for (int i = 0; i < count && !desk->bEndRun; ++i) {
        if (PlatDropName(drop, i, name, sizeof name) != PLAT_OK)
            continue;
        if (IsControlFileName(name)) {
            // Names past 255 characters are cut, as the control file's buffer
            // holds no more.
            MakeAbsolute(name, sizeof name);
            char path[kControlPathSize];
            size_t length = strnlen(name, sizeof path - 1);
            std::memcpy(path, name, length);
            path[length] = '\0';
            EnterFolderOf(path);
            CloseProject(desk);
            // CloseProject empties szControlFile, so the name waits in path and is copied back
            // only after the close.
            std::memcpy(desk->szControlFile, path, sizeof path);
            // Listed before it is opened, so the entry stays even when opening fails.
            AddRecentFile(&desk->recent, desk->szControlFile);
            OpenControlFile(desk, 0);
        } else {
            ImportAs(desk, name, ImportKind(*ctx));
        }
    }
    // The loop reads its names out of the drop, so the drop is finished only after the last one.
    PlatFinishDrop(drop);
    if (ctx->nSlots > 0 && !desk->bEndRun) {
        bool ready = true;
        if (before == 0) {
            desk->bProjectOpen = 1;
            SetSpriteFlags(desk);
            RealiseProjectPalette(desk);
            ready = RecreateViewImage(desk);
        }
        // Without a preview image nothing can be rendered, so the windows stay as they are.
        if (ready) {
            desk->bButtonsLocked = 1;
            for (DeskButton &button : desk->aButton)
                button.bShown = button.bCreated;
            if (ctx->nSlots > before && !desk->bThumbsShown) {
                PerformAction(desk, kActThumbnails);
                BuildPanorama(ctx, ctx->hPanorama, ctx->aSlot, ctx->nSlots, nullptr);
            }
            RefreshAll(desk);
            PerformAction(desk, kActSceneDialog);
        }
    }
    Busy(desk, 0);
}
