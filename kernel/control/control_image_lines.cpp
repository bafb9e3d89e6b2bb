// Image lines of a control file's background section: caps, sides,
// panoramic images and plain images, and the gathering of octahedral faces.

#include <string>

#include "kernel/control/control_reader_state.h"
#include "kernel/control/panorama_release.h"
#include "shared/control_text/side_line.h"
#include "shared/projection/side_projection.h"

namespace {

constexpr int32_t kSiteAngle = 1040;
constexpr int32_t kSiteBlock = 1031;
constexpr int32_t kSiteCapRecord = 1041;
constexpr float kFaceWidth = 90;
// The kernel projects sides at their own resolution.
constexpr float kKernelResolution = 1;

int AngleError()
{
    return svr_status_code(kSiteAngle, SVR_ANGLE_RANGE);
}

// Reads file into the current layer of record. A colour layer that still
// refers to the panorama's shared palette lets go of it first: the read
// releases the layer's old palette, and the shared one belongs to the
// panorama.
int ReadLayer(ControlReader &reader, const std::string &file, SvrImageInfo *record)
{
    if (reader.layerKind == SVR_LAYER_COLOR && record->pPalette != nullptr &&
        record->pPalette == reader.pano->pSharedPalette) {
        record->pPalette = nullptr;
        record->nColors = 0;
    }
    return _SvrImageRead(file.c_str(), 0, record, reader.layerKind, reader.displayBits,
                         reader.paletteSize);
}

int Project(ControlReader &reader, const SvrImageInfo *image, float azimuth, float left,
            float right, int offset)
{
    return ProjectSide(image, reader.pano, azimuth, left, right, offset, reader.layerKind,
                       kKernelResolution);
}

// Reads file as a side image and projects it after the sides already read in
// the block.
int ReadAndProjectSide(ControlReader &reader, const std::string &file, float left, float right,
                       int offset)
{
    SvrImageFree(&reader.side);
    int status = ReadLayer(reader, file, &reader.side);
    if (status == SVR_OK)
        status = Project(reader, &reader.side, reader.blockWidth, left, right, offset);
    if (status != SVR_OK)
        return status;
    reader.blockWidth += left + right;
    if (reader.blocks.inLayerBlock)
        reader.layerBuilt = true;
    if (reader.blocks.inLayerBlock && !reader.inLinkBlock)
        reader.colorBuilt = true;
    if (reader.inLinkBlock)
        reader.linkBuilt = reader.linkFromSides = true;
    return SVR_OK;
}

// While faces are gathered, a 90-degree image becomes the next side face;
// *gathered tells whether it did. Any other image ends the gathering.
int GatherFace(ControlReader &reader, const std::string &file, bool fits, bool *gathered)
{
    *gathered = false;
    if (!reader.collecting)
        return SVR_OK;
    if (!fits || reader.faceCount >= kSideFaces)
        return LeaveOctahedralCollection(reader);
    int status = ReadLayer(reader, file, reader.faces[reader.faceCount]);
    if (status != SVR_OK)
        return status;
    SvrPanoramaInfo *pano = reader.pano;
    if (reader.faceCount == 0) {
        // The first face is centred on azimuth 0: what was placed from its
        // left edge moves left by half a face.
        pano->fFirstSideAngle = kFaceWidth;
        for (SvrSpriteInfo *sprite : pano->apSprite)
            if (sprite != nullptr)
                sprite->fAzim -= kFaceWidth / 2;
    }
    reader.blockWidth += kFaceWidth;
    ++reader.faceCount;
    *gathered = true;
    return SVR_OK;
}

} // namespace

void AdoptFaceCaps(ControlReader &reader)
{
    SvrPanoramaInfo *pano = reader.pano;
    if (pano->pTop != reader.faces[kFaceTop])
        ReleaseImageRecord(&pano->pTop);
    if (pano->pBottom != reader.faces[kFaceBottom])
        ReleaseImageRecord(&pano->pBottom);
    pano->pTop = reader.faces[kFaceTop];
    pano->pBottom = reader.faces[kFaceBottom];
}

int LeaveOctahedralCollection(ControlReader &reader)
{
    if (reader.faceCount > 0) {
        reader.blockWidth = 0;
        for (int face = 0; face < reader.faceCount; ++face) {
            int status = Project(reader, reader.faces[face], reader.blockWidth, kFaceWidth / 2,
                                 kFaceWidth / 2, 0);
            if (status != SVR_OK)
                return status;
            reader.blockWidth += kFaceWidth;
        }
        reader.faceCount = 0;
    }
    AdoptFaceCaps(reader);
    reader.collecting = false;
    return SVR_OK;
}

int ReadCapLine(ControlReader &reader, const ControlLineParts &parts, bool top)
{
    SvrPanoramaInfo *pano = reader.pano;
    SvrImageInfo **cap = top ? &pano->pTop : &pano->pBottom;
    if (reader.collecting)
        cap = &reader.faces[top ? kFaceTop : kFaceBottom];
    if (!EnsureRecord(cap))
        return svr_status_code(kSiteCapRecord, SVR_OUT_OF_MEMORY);
    int status = ReadLayer(reader, parts.name, *cap);
    if (status != SVR_OK)
        return status;
    double angle = 0;
    if (!NumberAfter(parts.value, "angle=", &angle))
        angle = 0;
    (top ? pano->fTopAngle : pano->fBottomAngle) = static_cast<float>(angle);
    return SVR_OK;
}

// "FILE side LEFT RIGHT" or "FILE side LEFT RIGHT vdiff=OFFSET".
int ReadSideLine(ControlReader &reader, const ControlLineParts &parts)
{
    SideLineFields side;
    if (!CutSideLine(parts, &side))
        return AngleError();
    const std::string &file = side.file;
    float b = static_cast<float>(side.left);
    float c = static_cast<float>(side.right);
    if (b < 0 || c < 0 || b + c <= 0 || b >= 180 || c >= 180)
        return AngleError();

    bool gathered = false;
    int status = GatherFace(reader, file, b == c && b + c == kFaceWidth, &gathered);
    if (status != SVR_OK || gathered)
        return status;
    return ReadAndProjectSide(reader, file, b, c, TruncToInt(side.offset));
}

int ReadPanoramicLine(ControlReader &reader, const ControlLineParts &parts)
{
    if (reader.blockWidth > 0)
        return svr_status_code(kSiteBlock, SVR_BLOCK_ORDER);
    int status = ReadLayer(reader, parts.name, reader.pano->pColor);
    if (status != SVR_OK)
        return status;
    reader.blockWidth = 0;
    reader.layerBuilt = true;
    if (reader.inLinkBlock)
        reader.linkBuilt = true;
    else
        reader.colorBuilt = true;
    reader.collecting = false;
    return SVR_OK;
}

// "FILE WIDTH": a symmetric side image WIDTH degrees wide.
int ReadPlainBackgroundLine(ControlReader &reader, const ControlLineParts &parts,
                            const std::string &file)
{
    double number = 0;
    if (!LeadingNumber(parts.value, 0, &number, nullptr))
        return AngleError();
    float width = static_cast<float>(number);
    if (width <= 0 || width >= 180)
        return AngleError();
    bool gathered = false;
    int status = GatherFace(reader, file, width == kFaceWidth, &gathered);
    if (status != SVR_OK || gathered)
        return status;
    return ReadAndProjectSide(reader, file, width / 2, width / 2, 0);
}
