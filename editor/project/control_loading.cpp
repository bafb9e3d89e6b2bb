// ReadProjectControlFile: the choice of form, the start and the end of a
// read, what a failed read leaves; the file choice and the open command's
// loop.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/project/control_loading.h"
#include "editor/project/control_reader.h"
#include "editor/project/editor_messages.h"
#include "editor/project/editor_paths.h"
#include "editor/project/hot_spots.h"
#include "editor/project/project_model.h"
#include "platform/file_dialog.h"
#include "platform/memory.h"

namespace {

void ReleaseSlots(EditorContext *ctx)
{
    for (ImageSlot &slot : ctx->aSlot)
        ReleaseSlot(&slot);
    ctx->nSlots = ctx->nCurSlot = 0;
}

// Blocks that refilled slots in a different order can leave a slot between
// images empty: the images close up, in order, and count as the list.
void CloseUpSlots(EditorContext *ctx)
{
    int count = 0;
    for (ImageSlot &slot : ctx->aSlot) {
        if (slot.pImage == nullptr)
            continue;
        if (&slot != &ctx->aSlot[count]) {
            ctx->aSlot[count] = slot;
            slot = {};
        }
        ++count;
    }
    ctx->nSlots = count;
}

// What a failed read leaves: no slots, no hot spots, none of the link texts
// it stored, scene values 0.
void ReleaseRead(ProjectReader &reader)
{
    ReleaseSlots(reader.ctx);
    ReleaseHotSpots(reader.ctx);
    ClearSceneValues(reader.ctx);
    auto *pano = static_cast<SvrPanoramaInfo *>(reader.panorama);
    for (int n = 0; n < SVR_LINK_SLOTS; ++n) {
        if (!reader.linkStored[n])
            continue;
        PlatFree(pano->apszLink[n]);
        pano->apszLink[n] = nullptr;
    }
}

int32_t ReadOpenFile(ProjectReader &reader, bool xml)
{
    reader.image = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    if (reader.image == nullptr)
        return svr_status_code(kSiteReaderMemory, SVR_OUT_OF_MEMORY);
    int32_t status = xml ? ReadXmlControlFile(reader) : ReadTextControlFile(reader);
    ReleaseImageRecord(&reader.image);
    return status;
}

} // namespace

int32_t ReadProjectControlFile(EditorContext *ctx, SvrHandle panorama, char *path)
{
    if (path == nullptr)
        return svr_status_code(kSiteOpenControl, SVR_MISSING);
    // The caller sees the lowered extension; the file has the name given.
    const std::string given = path;
    LowerExtension(path);
    const std::string extension = ExtensionOf(path);
    const bool xml = extension == ".xml";
    if (extension != ".pan" && !xml)
        return SVR_OK;

    ReleaseSlots(ctx);
    ReleaseHotSpots(ctx);
    ClearSceneValues(ctx);
    ProjectReader reader;
    reader.ctx = ctx;
    reader.panorama = panorama;
    reader.file = std::fopen(given.c_str(), "r");
    if (reader.file == nullptr)
        return svr_status_code(kSiteOpenControl, SVR_CONTROL_FILE);
    int32_t status = ReadOpenFile(reader, xml);
    std::fclose(reader.file);
    if (status != SVR_OK) {
        ReleaseRead(reader);
        return status;
    }
    CloseUpSlots(ctx);
    if (reader.noRoom)
        ShowWarning("Cannot load new image: no room");
    return SVR_OK;
}

int ChooseControlFile(char *path)
{
    char chosen[kControlPathSize - 1];
    std::snprintf(chosen, sizeof chosen, "%s", "*.PAN");
    PlatFileDialog dialog = {};
    dialog.nFlags = PLAT_FILE_MUST_EXIST;
    if (PlatFileDialogShow(0, &dialog, chosen, sizeof chosen) == 0)
        return kControlLoadCancelled;
    const int same = std::strcmp(chosen, path) == 0 ? 1 : 0;
    std::snprintf(path, kControlPathSize, "%s", chosen);
    return same;
}

int32_t LoadControlFile(EditorContext *ctx, SvrHandle panorama, char *path)
{
    if (path[0] == '\0' && ChooseControlFile(path) == kControlLoadCancelled)
        return kControlLoadCancelled;
    for (;;) {
        int32_t status = ReadProjectControlFile(ctx, panorama, path);
        if (status == SVR_OK)
            return SVR_OK;
        ShowFatal("Could not read control file, status=%d\n", status);
        if (ChooseControlFile(path) == kControlLoadCancelled)
            return kControlLoadCancelled;
    }
}
