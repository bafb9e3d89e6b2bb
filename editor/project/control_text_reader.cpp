// The text form of a control file as the editor reads it. It follows the
// kernel's reader line by line (the same cutting into name and value, the
// same rules in the same order, the same block statuses), but lines come
// from the runtime's line reader, settings go to the project, and images
// become slots instead of being projected.

#include <algorithm>
#include <string>

#include "editor/project/control_loading.h"
#include "editor/project/control_reader.h"
#include "editor/project/editor_paths.h"
#include "editor/project/hot_spots.h"
#include "editor/project/numbers.h"
#include "shared/control_text/control_lines.h"
#include "shared/control_text/control_settings.h"
#include "shared/control_text/line_rules.h"
#include "shared/control_text/side_line.h"
#include "shared/control_text/sprite_line.h"

namespace {

// Lines hold at most 254 characters; the rest of a longer one is read as
// the next line.
constexpr int kLineBuffer = 255;

int32_t BlockError()
{
    return SVR_BLOCK_ORDER;
}

// Settings of the line: those of a line outside every block, and the
// palette size at any depth.
void ApplyLineSettings(const ProjectReader &reader, const std::string &line)
{
    EditorContext *ctx = reader.ctx;
    if (reader.blocks.depth == 0)
        ApplyGlobalSettings(line, {&ctx->nDisplayBits, &ctx->nPaintLevel, &ctx->bChromaKey,
                                   {&ctx->nRedLow, &ctx->nRedHigh, &ctx->nGreenLow,
                                    &ctx->nGreenHigh, &ctx->nBlueLow, &ctx->nBlueHigh}});
    ApplyPaletteSize(line, &ctx->nJpegPaletteSize);
}

// The value as an angle if it lies in (0, limit], else 0.
float AngleSetting(const std::string &value, double limit)
{
    double number = 0;
    if (!LeadingNumber(value, 0, &number))
        return 0;
    return number > 0 && number <= limit ? static_cast<float>(number) : 0.0f;
}

bool NamesImage(const std::string &name)
{
    static const char *const kExtensions[] = {".tif", ".gif", ".jpg", ".jpe", ".bmp",
                                              ".pcx", ".svh", ".svj", ".tga", ".avi"};
    const std::string lowered = WithLowerExtension(name);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char *ext) { return Contains(lowered, ext); });
}

// ---- Blocks ----

int32_t OpenSection(ProjectReader &reader, bool sprites)
{
    return EnterSection(reader.blocks, sprites) ? SVR_OK : BlockError();
}

int32_t OpenLayerBlock(ProjectReader &reader, int kind)
{
    static constexpr int32_t kNestedSites[3] = {kSiteColorInLayer, kSiteDepthInLayer,
                                                kSiteLinkInLayer};
    if (!MayOpenLayerBlock(reader.blocks))
        return svr_status_code(kNestedSites[kind], SVR_BLOCK_ORDER);
    StartLayerBlock(reader, kind);
    EnterLayerBlock(reader.blocks);
    return SVR_OK;
}

int32_t CloseBlock(ProjectReader &reader)
{
    if (!LeaveBlock(reader.blocks))
        return BlockError();
    reader.blockWidth = 0;
    return SVR_OK;
}

// ---- Image lines ----

// Images are read under the name as given and keep it with its extension
// lowered.
int32_t Place(ProjectReader &reader, const std::string &file, int kind, float a, float b,
              int32_t v)
{
    return PlaceImage(reader, file, WithLowerExtension(file), kind, a, b, v);
}

// "FILE top" or "FILE topangle=A", and the same for "bottom".
int32_t ReadCapLine(ProjectReader &reader, const ControlLineParts &parts, int kind)
{
    double angle = 0;
    if (!NumberAfter(parts.value, "angle=", &angle))
        angle = 0;
    return Place(reader, parts.name, kind, ToFloat(angle), 0, 0);
}

// "FILE side LEFT RIGHT" or "FILE side LEFT RIGHT vdiff=OFFSET".
int32_t ReadSideLine(ProjectReader &reader, const ControlLineParts &parts)
{
    SideLineFields side;
    if (!CutSideLine(parts, &side))
        return SVR_ANGLE_RANGE;
    const double left = side.left;
    const double right = side.right;
    if (left < 0 || right < 0 || left + right <= 0 || left >= 180 || right >= 180)
        return SVR_ANGLE_RANGE;
    const float a = static_cast<float>(left);
    const float b = static_cast<float>(right);
    int32_t status = Place(reader, side.file, kKindSide, a, b, TruncToInt(side.offset));
    reader.blockWidth += a + b;
    return status;
}

// "FILE panorama" or "FILE circular": one image for the whole block.
int32_t ReadWholeLine(ProjectReader &reader, const ControlLineParts &parts, int kind)
{
    if (reader.blockWidth > 0)
        return svr_status_code(kSitePanoramaAfterSides, SVR_BLOCK_ORDER);
    reader.blockWidth = 0;
    return Place(reader, parts.name, kind, 0, 0, 0);
}

// "FILE WIDTH": a symmetric side image WIDTH degrees wide.
int32_t ReadPlainLine(ProjectReader &reader, const ControlLineParts &parts)
{
    double width = 0;
    if (!LeadingNumber(parts.value, 0, &width) || width <= 0 || width >= 180)
        return svr_status_code(kSitePlainWidth, SVR_ANGLE_RANGE);
    const float half = static_cast<float>(width / 2);
    int32_t status = Place(reader, parts.name, kKindSide, half, half, 0);
    reader.blockWidth += static_cast<float>(width);
    return status;
}

// ---- Sprite lines: "FILE GEOMETRY BEHAVIOUR [settings]" ----

// The values of a sprite line, with the rate 1 when the line gives none.
SpriteValues SpriteValuesOf(const SpriteLineSettings &settings, const FrameGeometry &geometry,
                            int32_t behavior)
{
    SpriteValues values;
    values.frames = geometry.frames;
    values.timeSteps = geometry.timeSteps;
    values.poses = geometry.poses;
    values.verticalSteps = geometry.verticalSteps;
    values.behavior = behavior;
    values.azimuth = settings.azimuth;
    values.elevation = settings.elevation;
    values.rate = settings.rate;
    values.size = settings.size;
    values.distance = settings.distance;
    values.paintLevel = settings.paintLevel;
    values.chromaKey = settings.chromaKey;
    std::copy(std::begin(settings.bounds), std::end(settings.bounds), values.bounds);
    return values;
}

int32_t ReadSpriteLine(ProjectReader &reader, const std::string &line)
{
    const SpriteLineSettings settings = ReadSpriteSettings(line, 1.0f, ToFloat);
    std::string file;
    FrameGeometry geometry;
    int32_t behavior = 0;
    if (!CutSpriteText(line.substr(0, settings.begin), &file, &geometry, &behavior))
        return SVR_OK; // no sprite
    SpriteValues values = SpriteValuesOf(settings, geometry, behavior);
    int fileFrames = 1;
    float fileRate = 1;
    int32_t status = ReadSpriteImage(reader, file, &fileFrames, &fileRate);
    if (status != SVR_OK)
        return status;
    if (values.frames < 1)
        values.frames = fileFrames;
    if (values.poses < 1)
        values.poses = values.frames;
    if (values.rate < 0)
        values.rate = fileRate > 0 ? fileRate : 1.0f;
    return PlaceSprite(reader, WithLowerExtension(file), values);
}

// A link value stored in the panorama is marked as this read's.
int32_t ReadLinkLine(ProjectReader &reader, const std::string &line)
{
    int32_t status = ParseEditorLinkValue(reader.ctx, reader.panorama, line.c_str());
    if (status == SVR_OK)
        reader.linkStored[static_cast<SvrPanoramaInfo *>(reader.panorama)->nLastLink] = true;
    return status;
}

// One line, by the first rule that applies.
int32_t TreatLine(ProjectReader &reader, const std::string &line)
{
    EditorContext *ctx = reader.ctx;
    const ControlLineParts parts = CutControlLine(line);
    ApplyLineSettings(reader, line);

    switch (RuleOfLine(parts, true)) {
    case LineRule::kMaximumAngle:
        ctx->fMaxAzimuth = AngleSetting(parts.value, 720);
        return SVR_OK;
    case LineRule::kUpperFov:
        ctx->fUpperFov = AngleSetting(parts.value, 60);
        return SVR_OK;
    case LineRule::kLowerFov:
        ctx->fLowerFov = AngleSetting(parts.value, 60);
        return SVR_OK;
    case LineRule::kLinkValue: return ReadLinkLine(reader, line);
    case LineRule::kBeginSprite: return OpenSection(reader, true);
    case LineRule::kBeginBackground: return OpenSection(reader, false);
    case LineRule::kBeginColor: return OpenLayerBlock(reader, SVR_LAYER_COLOR);
    case LineRule::kBeginDepth: return OpenLayerBlock(reader, SVR_LAYER_DEPTH);
    case LineRule::kBeginLink: return OpenLayerBlock(reader, SVR_LAYER_LINK);
    case LineRule::kEnd: return CloseBlock(reader);
    case LineRule::kTop: return ReadCapLine(reader, parts, kKindTop);
    case LineRule::kBottom: return ReadCapLine(reader, parts, kKindBottom);
    case LineRule::kSide: return ReadSideLine(reader, parts);
    case LineRule::kPanorama: return ReadWholeLine(reader, parts, kKindPanorama);
    case LineRule::kAnnular: return ReadWholeLine(reader, parts, kKindAnnular);
    case LineRule::kOther: break;
    }
    if (!NamesImage(parts.name))
        return SVR_OK;
    return reader.blocks.inSpriteSection ? ReadSpriteLine(reader, line) : ReadPlainLine(reader, parts);
}

} // namespace

int32_t ReadTextControlFile(ProjectReader &reader)
{
    char buffer[kLineBuffer];
    bool anyLine = false;
    while (std::fgets(buffer, sizeof buffer, reader.file) != nullptr) {
        anyLine = true;
        const std::string line = buffer; // up to a zero byte, if the file holds one
        if (IsIgnoredControlLine(line))
            continue;
        int32_t status = TreatLine(reader, line);
        if (status != SVR_OK)
            return status;
    }
    if (!anyLine || reader.blocks.inLayerBlock)
        return svr_status_code(kSiteDocumentEnded, SVR_BLOCK_ORDER);
    return SVR_OK;
}
