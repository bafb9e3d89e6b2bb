// SvrReadControlFile: the start, the line rules in their order, the end of
// the file and the clean-up after a failure.

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/control/control_reader_state.h"
#include "kernel/control/handle_lookup.h"
#include "kernel/control/kernel_messages.h"
#include "kernel/control/link_values.h"
#include "kernel/control/octa_face_builders.h"
#include "kernel/control/panorama_release.h"
#include "platform/memory.h"
#include "shared/control_text/control_settings.h"
#include "shared/control_text/line_rules.h"

namespace {

constexpr int32_t kSiteStart = 1020;
constexpr int32_t kSiteOpen = 1021;
constexpr int32_t kSiteBlock = 1030;
constexpr int32_t kSiteNoColor = 1050;

constexpr int kDefaultPaletteSize = 80;
constexpr int kStartMinSideRows = 30000;

int BlockError()
{
    return svr_status_code(kSiteBlock, SVR_BLOCK_ORDER);
}

void ClearChromaKey(SvrImageInfo *image)
{
    image->nPaintLevel = image->nChromaKey = 0;
    image->nRedLow = image->nRedHigh = 0;
    image->nGreenLow = image->nGreenHigh = 0;
    image->nBlueLow = image->nBlueHigh = 0;
}

// A new read builds its shared palette afresh. Images that referred to the
// old one let go of it first, so that releasing their contents later frees
// no block twice. A cap a panoramic image may keep cannot keep its indices
// without their colours, so its contents go too.
void DropSharedPalette(SvrPanoramaInfo *pano)
{
    SvrPaletteEntry *shared = pano->pSharedPalette;
    if (shared == nullptr)
        return;
    auto forget = [shared](SvrImageInfo *image) {
        if (image == nullptr || image->pPalette != shared)
            return false;
        image->pPalette = nullptr;
        image->nColors = 0;
        return true;
    };
    forget(pano->pColor);
    for (SvrImageInfo *cap : {pano->pTop, pano->pBottom})
        if (forget(cap))
            SvrImageFree(cap);
    for (SvrSpriteInfo *sprite : pano->apSprite)
        if (sprite != nullptr)
            forget(sprite->pSpriteImage);
    PlatFree(shared);
    pano->pSharedPalette = nullptr;
    pano->nSharedColors = 0;
}

// Face records handed to the panorama as its caps are the panorama's now.
bool IsOwnedByPanorama(const ControlReader &reader, const SvrImageInfo *record)
{
    return record == reader.pano->pTop || record == reader.pano->pBottom;
}

void ReleaseFaceSet(ControlReader &reader)
{
    for (SvrImageInfo *&face : reader.faces) {
        if (face != nullptr && !IsOwnedByPanorama(reader, face))
            ReleaseImageRecord(&face);
        face = nullptr;
    }
}

// What a failed read leaves: no images, no sprites, no faces; link texts
// already stored stay.
void ReleaseAfterFailure(ControlReader &reader)
{
    ReleaseFaceSet(reader);
    ReleasePanoramaImages(reader.pano);
    ReleasePanoramaSprites(reader.pano);
    reader.pano->nSprites = 0;
}

int Start(ControlReader &reader)
{
    SvrPanoramaInfo *pano = reader.pano;
    const int32_t outOfMemory = svr_status_code(kSiteStart, SVR_OUT_OF_MEMORY);
    if (!EnsureRecord(&pano->pColor))
        return outOfMemory;
    ClearChromaKey(pano->pColor);
    if (!reader.octahedral) {
        if (!EnsureRecord(&pano->pTop) || !EnsureRecord(&pano->pBottom))
            return outOfMemory;
    } else {
        for (SvrImageInfo *&face : reader.faces)
            if (!EnsureRecord(&face))
                return outOfMemory;
    }
    // Sprite records of an earlier read are released rather than dropped.
    DropSharedPalette(pano);
    ReleasePanoramaSprites(pano);
    pano->nSprites = 0;
    pano->nMinSideRows = kStartMinSideRows;
    reader.displayBits = pano->bPromote24 != 0 ? 24 : 8;
    reader.paletteSize = kDefaultPaletteSize;
    return SVR_OK;
}

// ---- Rules 1 and 2: settings anywhere in the line ----

void ApplyLineSettings(ControlReader &reader, const std::string &line)
{
    if (reader.blocks.depth == 0) {
        SvrImageInfo *color = reader.pano->pColor;
        ApplyGlobalSettings(line, {&reader.displayBits, &color->nPaintLevel, &color->nChromaKey,
                                   {&color->nRedLow, &color->nRedHigh, &color->nGreenLow,
                                    &color->nGreenHigh, &color->nBlueLow, &color->nBlueHigh}});
    }
    ApplyPaletteSize(line, &reader.paletteSize);
}

// ---- Rules 3 to 5: angles of the panorama ----

// The value as a float if it lies in (0, limit], else 0 (also when it is not
// a number).
float AngleSetting(const std::string &value, float limit)
{
    double number = 0;
    if (!LeadingNumber(value, 0, &number, nullptr))
        return 0;
    float angle = static_cast<float>(number);
    return angle > 0 && angle <= limit ? angle : 0;
}

// ---- Rules 7 to 12: blocks ----

int OpenSection(ControlReader &reader, bool sprites)
{
    return EnterSection(reader.blocks, sprites) ? SVR_OK : BlockError();
}

int OpenLayerBlock(ControlReader &reader, int kind)
{
    if (!MayOpenLayerBlock(reader.blocks))
        return BlockError();
    if (reader.blocks.inSpriteSection) {
        reader.spriteIndex = 0;
    } else {
        if (reader.octahedral && kind != SVR_LAYER_LINK)
            reader.collecting = true;
        // Only background blocks fill the cylinder; a sprite section's
        // colour block leaves the faces' source as it was.
        if (kind != SVR_LAYER_LINK)
            reader.colorBuilt = false;
        if (reader.octahedral && kind == SVR_LAYER_LINK &&
            (!EnsureRecord(&reader.pano->pTop) || !EnsureRecord(&reader.pano->pBottom)))
            return svr_status_code(kSiteStart, SVR_OUT_OF_MEMORY);
        reader.blockWidth = 0;
    }
    reader.layerKind = kind;
    reader.layerBuilt = false;
    if (kind == SVR_LAYER_LINK) {
        reader.inLinkBlock = true;
        reader.collecting = false;
    } else {
        reader.faceCount = 0;
    }
    EnterLayerBlock(reader.blocks);
    return SVR_OK;
}

int CloseBlock(ControlReader &reader)
{
    if (!LeaveBlock(reader.blocks))
        return BlockError();
    reader.inLinkBlock = false;
    reader.lastWidth = reader.blockWidth;
    reader.blockWidth = 0;
    return SVR_OK;
}

// ---- Rule 17: which names are images ----

bool NamesImage(const std::string &name)
{
    std::string lowered = name;
    if (Contains(lowered, "."))
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char *const kImageKeys[] = {".tif", ".gif", ".jpg", ".jpe", ".bmp", ".pcx",
                                             ".tga", ".svh", ".svj", ".avi", "kinovideo"};
    for (const char *key : kImageKeys)
        if (Contains(lowered, key))
            return true;
    return false;
}

// One line, by the first rule that applies.
int TreatLine(ControlReader &reader, const std::string &line)
{
    ControlLineParts parts = CutControlLine(line);
    ApplyLineSettings(reader, line);

    SvrPanoramaInfo *pano = reader.pano;
    switch (RuleOfLine(parts, false)) {
    case LineRule::kMaximumAngle:
        pano->fMaxAngle = AngleSetting(parts.value, 720);
        return SVR_OK;
    case LineRule::kUpperFov:
        pano->fUpperFov = AngleSetting(parts.value, 60);
        return SVR_OK;
    case LineRule::kLowerFov:
        pano->fLowerFov = AngleSetting(parts.value, 60);
        return SVR_OK;
    case LineRule::kLinkValue: return ParseLinkValue(reader.handle, line.c_str());
    case LineRule::kBeginSprite: return OpenSection(reader, true);
    case LineRule::kBeginBackground: return OpenSection(reader, false);
    case LineRule::kBeginColor: return OpenLayerBlock(reader, SVR_LAYER_COLOR);
    case LineRule::kBeginDepth: return OpenLayerBlock(reader, SVR_LAYER_DEPTH);
    case LineRule::kBeginLink: return OpenLayerBlock(reader, SVR_LAYER_LINK);
    case LineRule::kEnd: return CloseBlock(reader);
    case LineRule::kTop: return ReadCapLine(reader, parts, true);
    case LineRule::kBottom: return ReadCapLine(reader, parts, false);
    case LineRule::kSide: return ReadSideLine(reader, parts);
    case LineRule::kPanorama: return ReadPanoramicLine(reader, parts);
    case LineRule::kAnnular: // the kernel reads no annular images
    case LineRule::kOther: break;
    }
    if (!NamesImage(parts.name))
        return SVR_OK;
    if (reader.blocks.inSpriteSection)
        return ReadSpriteLine(reader, line, parts);
    return ReadPlainBackgroundLine(reader, parts, parts.name);
}

// ---- The end ----

// A panorama of less than a full turn keeps only the columns it covers.
void CutPartialPanorama(SvrPanoramaInfo *pano, float lastWidth)
{
    if (!(lastWidth > 0 && lastWidth < 360))
        return;
    SvrImageInfo *color = pano->pColor;
    if (pano->fMaxAngle == 0) {
        color->nHeight = static_cast<int32_t>(static_cast<double>(color->nHeight) * lastWidth / 360);
        pano->fMaxAngle = lastWidth;
    } else if (pano->fMaxAngle > lastWidth) {
        color->nHeight =
            static_cast<int32_t>(static_cast<double>(color->nHeight) * lastWidth / pano->fMaxAngle);
        pano->fMaxAngle = lastWidth;
    }
}

int FinishCylindrical(ControlReader &reader, float lastWidth)
{
    SvrPanoramaInfo *pano = reader.pano;
    CutPartialPanorama(pano, lastWidth);
    if (pano->pColor->nBytesPerPixel == 1 && pano->pColor->pPalette != nullptr)
        MergeScenePalettes(pano, lastWidth == 0);
    return pano->pColor->pBits != nullptr ? SVR_OK : svr_status_code(kSiteNoColor, SVR_CONTROL_FILE);
}

bool IsFaceRecord(const ControlReader &reader, const SvrImageInfo *record)
{
    return std::find(std::begin(reader.faces), std::end(reader.faces), record) !=
           std::end(reader.faces);
}

// Takes a cap away from the panorama; a gathered face record goes with the
// face set instead of on its own.
void DropCap(ControlReader &reader, SvrImageInfo **cap)
{
    if (IsFaceRecord(reader, *cap))
        *cap = nullptr;
    else
        ReleaseImageRecord(cap);
}

// A cap record stays with the panorama only if it holds a link map.
void KeepLinkCap(ControlReader &reader, SvrImageInfo **cap)
{
    if (*cap != nullptr && (*cap)->pLink == nullptr)
        DropCap(reader, cap);
}

// Side images put a link layer 45 degrees later than the faces expect: its
// first eighth of rows moves to the end.
void RotateLinkByEighth(SvrImageInfo *color)
{
    if (color->pLink == nullptr || color->nLinkWidth <= 0 || color->nLinkHeight < 8)
        return;
    size_t row = static_cast<size_t>(color->nLinkWidth);
    size_t rows = static_cast<size_t>(color->nLinkHeight);
    std::rotate(color->pLink, color->pLink + row * (rows / 8), color->pLink + row * rows);
}

int FinishOctahedral(ControlReader &reader)
{
    SvrPanoramaInfo *pano = reader.pano;
    // The faces come from the cylinder when the colour did; a link layer
    // projected onto the cylinder goes with faces from either source.
    int status = SVR_OK;
    if (reader.colorBuilt) {
        AdoptFaceCaps(reader);
        status = BuildOctaFacesFromCylinder(pano);
    } else {
        status = BuildOctaFacesFromSides(pano, reader.faces);
    }
    if (status != SVR_OK)
        return status;
    if (!reader.linkBuilt) {
        ReleaseImageRecord(&pano->pColor);
        DropCap(reader, &pano->pTop);
        DropCap(reader, &pano->pBottom);
    } else {
        PlatFree(pano->pColor->pDepth);
        pano->pColor->pDepth = nullptr;
        KeepLinkCap(reader, &pano->pTop);
        KeepLinkCap(reader, &pano->pBottom);
        if (reader.linkFromSides)
            RotateLinkByEighth(pano->pColor);
    }
    ReleaseFaceSet(reader);
    return pano->pOcta->apColorFace[0] != nullptr ? SVR_OK
                                                  : svr_status_code(kSiteNoColor, SVR_CONTROL_FILE);
}

int Finish(ControlReader &reader)
{
    if (reader.blocks.inLayerBlock)
        return BlockError();
    return reader.octahedral ? FinishOctahedral(reader) : FinishCylindrical(reader, reader.lastWidth);
}

// A path that names no control file is one panoramic image.
int ReadImagePath(ControlReader &reader, const char *path)
{
    SvrPanoramaInfo *pano = reader.pano;
    SvrImageFree(pano->pColor);
    int status = _SvrImageRead(path, 0, pano->pColor, SVR_LAYER_COLOR, reader.displayBits,
                               reader.paletteSize);
    if (status != SVR_OK)
        return status;
    if (!reader.octahedral)
        return FinishCylindrical(reader, 0);
    // The image is a cylindrical colour layer without a link layer: the
    // faces come from it, and caps of an earlier read go.
    reader.colorBuilt = true;
    return FinishOctahedral(reader);
}

int ReadLines(ControlReader &reader, std::FILE *file)
{
    std::string line;
    while (ReadControlLine(file, &line)) {
        if (IsIgnoredControlLine(line))
            continue;
        int status = TreatLine(reader, line);
        if (status != SVR_OK)
            return status;
    }
    return Finish(reader);
}

int ReadControlFile(ControlReader &reader, char *path)
{
    int status = Start(reader);
    if (status != SVR_OK) {
        ReleaseFaceSet(reader);
        return status;
    }
    // The extension is lowered where the caller sees it; the file is opened
    // under the name it was given, since names are case-sensitive here.
    const std::string given = path;
    LowerExtension(path);
    if (std::strstr(path, ".pan") == nullptr)
        status = ReadImagePath(reader, given.c_str());
    else {
        std::FILE *file = KernelOpenFile(given.c_str(), "r");
        if (file == nullptr) {
            status = svr_status_code(kSiteOpen, SVR_CONTROL_FILE);
        } else {
            if (!reader.octahedral) {
                SvrImageFree(reader.pano->pColor);
                SvrImageFree(reader.pano->pTop);
                SvrImageFree(reader.pano->pBottom);
            }
            status = ReadLines(reader, file);
            std::fclose(file);
        }
    }
    SvrImageFree(&reader.side);
    if (status != SVR_OK)
        ReleaseAfterFailure(reader);
    return status;
}

} // namespace

bool EnsureRecord(SvrImageInfo **slot)
{
    if (*slot == nullptr)
        *slot = static_cast<SvrImageInfo *>(PlatCalloc(1, sizeof(SvrImageInfo)));
    return *slot != nullptr;
}

extern "C" SVR_API int SvrReadControlFile(SvrHandle panorama, char *path)
{
    ControlReader reader;
    if (int status = LookUpLiveRecord(panorama, &reader.pano); status != SVR_OK)
        return status;
    if (path == nullptr)
        return SVR_MISSING;
    reader.handle = panorama;
    reader.octahedral = reader.pano->pOcta != nullptr;
    return svr_status_byte(ReadControlFile(reader, path));
}
