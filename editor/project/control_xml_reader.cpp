// The XML form of a control file. The document is read line by line and
// scanned for the parts it must hold, in their order; whatever lies between
// them is skipped. Every element and attribute name is accepted in three
// spellings: all lower case, the mixed case written here, all upper case.
// An element's attributes may continue over the following lines up to the
// ">" that closes it.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "editor/project/control_loading.h"
#include "editor/project/control_reader.h"
#include "editor/project/hot_spots.h"
#include "editor/project/image_import.h"
#include "editor/project/numbers.h"
#include "platform/memory.h"

namespace {

constexpr int kLineBuffer = 255;
// Longest element text taken in; a longer one is no element of this form.
constexpr size_t kMaxElement = 16384;

int32_t Unfinished()
{
    return svr_status_code(kSiteDocumentEnded, SVR_BLOCK_ORDER);
}

// A name in its three spellings.
struct Name {
    std::string spellings[3];

    explicit Name(const char *mixed)
    {
        std::string lower = mixed;
        std::string upper = mixed;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        spellings[0] = lower;
        spellings[1] = mixed;
        spellings[2] = upper;
    }

    // Where the first spelling found occurs in text from `from` on.
    size_t FindIn(const std::string &text, size_t from = 0) const
    {
        for (const std::string &spelling : spellings) {
            size_t at = text.find(spelling, from);
            if (at != std::string::npos)
                return at;
        }
        return std::string::npos;
    }
};

// The document seen as one stream of lines with a position in the current
// one.
class Scanner {
public:
    explicit Scanner(std::FILE *file) : m_file(file) {}

    // Moves to the earliest of the names at or after the position, reading
    // further lines as needed. Returns the index of the name found, or -1 at
    // the end of the file.
    int Seek(std::initializer_list<const Name *> names) { return Seek(names.begin(), names.size()); }

    int Seek(const Name *const *names, size_t count)
    {
        for (;;) {
            size_t best = std::string::npos;
            int found = -1;
            for (size_t i = 0; i < count; ++i) {
                size_t at = EarliestSpelling(*names[i]);
                if (at < best) {
                    best = at;
                    found = static_cast<int>(i);
                }
            }
            if (found >= 0) {
                m_at = best;
                return found;
            }
            if (!NextLine())
                return -1;
        }
    }

    // The element that starts at the position, up to and with the ">" that
    // closes it, which may lie on a later line; the position moves past it.
    // False at the end of the file or for an element longer than any of
    // this form.
    bool Element(std::string *text)
    {
        m_line.erase(0, m_at);
        m_at = 0;
        size_t close = m_line.find('>');
        while (close == std::string::npos) {
            if (m_line.size() > kMaxElement || !AppendLine())
                return false;
            close = m_line.find('>');
        }
        *text = m_line.substr(0, close + 1);
        m_at = close + 1;
        return true;
    }

private:
    // Earliest position of any spelling in the current line from the
    // position on.
    size_t EarliestSpelling(const Name &name) const
    {
        size_t best = std::string::npos;
        for (const std::string &spelling : name.spellings)
            best = std::min(best, m_line.find(spelling, m_at));
        return best;
    }

    bool ReadLine(std::string *line)
    {
        char buffer[kLineBuffer];
        if (std::fgets(buffer, sizeof buffer, m_file) == nullptr)
            return false;
        *line = buffer;
        return true;
    }

    bool NextLine()
    {
        m_at = 0;
        return ReadLine(&m_line);
    }

    bool AppendLine()
    {
        std::string more;
        if (!ReadLine(&more))
            return false;
        m_line += more;
        return true;
    }

    std::FILE *m_file;
    std::string m_line;
    size_t m_at = 0;
};

// An element closed by "/>" holds no others.
bool SelfClosed(const std::string &element)
{
    return element.size() >= 2 && element[element.size() - 2] == '/';
}

// The text between the double quotes after the attribute's name.
bool Attribute(const std::string &element, const Name &name, std::string *value)
{
    size_t at = name.FindIn(element);
    if (at == std::string::npos)
        return false;
    size_t open = element.find('"', at);
    if (open == std::string::npos)
        return false;
    size_t close = element.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    *value = element.substr(open + 1, close - open - 1);
    return true;
}

bool NumberAttribute(const std::string &element, const Name &name, double *number)
{
    std::string text;
    if (!Attribute(element, name, &text))
        return false;
    char *end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(parsed))
        return false;
    *number = parsed;
    return true;
}

void IntAttribute(const std::string &element, const Name &name, int32_t *field)
{
    double number = 0;
    if (NumberAttribute(element, name, &number))
        *field = TruncToInt(number);
}

void FloatAttribute(const std::string &element, const Name &name, float *field)
{
    double number = 0;
    if (NumberAttribute(element, name, &number))
        *field = ToFloat(number);
}

std::string TextAttribute(const std::string &element, const Name &name, const char *fallback)
{
    std::string value;
    return Attribute(element, name, &value) ? value : fallback;
}

const Name kDocType("<!DocType");
const Name kDtd("Orb1.dtd");
const Name kRoot("<Orb1");
const Name kRootEnd("</Orb1");
const Name kHeader("<Header");
const Name kHeaderEnd("</Header");
const Name kDescription("<Description");
const Name kDescriptionEnd("</Description");
const Name kLink("<Link");
const Name kLinkEnd("</Link");
const Name kSprite("<Sprite");
const Name kBackground("<Background");
const Name kBackgroundEnd("</Background");

// ---- The header ----

void ReadHeader(EditorContext *ctx, const std::string &element)
{
    double number = 0;
    if (NumberAttribute(element, Name("nBitsPerPixel"), &number)) {
        int32_t bits = TruncToInt(number);
        if (bits == 8 || bits == 24)
            ctx->nDisplayBits = bits;
    }
    if (NumberAttribute(element, Name("JpegPaletteSize"), &number))
        ctx->nJpegPaletteSize = std::clamp(TruncToInt(number), 8, 128);
    if (NumberAttribute(element, Name("maximum_angle"), &number))
        ctx->fMaxAzimuth = number >= 360 || number < 0 ? 0 : static_cast<float>(number);
    FloatAttribute(element, Name("upper_fov"), &ctx->fUpperFov);
    FloatAttribute(element, Name("lower_fov"), &ctx->fLowerFov);
    IntAttribute(element, Name("ChromaKey"), &ctx->bChromaKey);
    IntAttribute(element, Name("PaintLevel"), &ctx->nPaintLevel);
    IntAttribute(element, Name("RedLow"), &ctx->nRedLow);
    IntAttribute(element, Name("RedHigh"), &ctx->nRedHigh);
    IntAttribute(element, Name("GreenLow"), &ctx->nGreenLow);
    IntAttribute(element, Name("GreenHigh"), &ctx->nGreenHigh);
    IntAttribute(element, Name("BlueLow"), &ctx->nBlueLow);
    IntAttribute(element, Name("BlueHigh"), &ctx->nBlueHigh);
}

// The header element, its description skipped, and its end.
int32_t ReadHeaderPart(Scanner &scanner, EditorContext *ctx)
{
    std::string element;
    if (!scanner.Element(&element))
        return Unfinished();
    ReadHeader(ctx, element);
    if (SelfClosed(element))
        return SVR_OK;
    for (;;) {
        switch (scanner.Seek({&kDescription, &kHeaderEnd})) {
        case 0:
            if (scanner.Seek({&kDescriptionEnd}) < 0)
                return Unfinished();
            break;
        case 1:
            return scanner.Element(&element) ? SVR_OK : Unfinished();
        default:
            return Unfinished();
        }
    }
}

// ---- Link elements ----

// A child of a link element: its flag, its text and the attribute naming
// it.
struct LinkChild {
    Name element;
    Name attribute;
    int32_t HotSpotEntry::*flag;
    char *HotSpotEntry::*text;
};

const LinkChild kLinkChildren[] = {
    {Name("<Auto"), Name("AutoFile"), &HotSpotEntry::bAutoLoad, &HotSpotEntry::pszPanFile},
    {Name("<Pan"), Name("PanFile"), &HotSpotEntry::bPanTarget, &HotSpotEntry::pszPanFile},
    {Name("<Url"), Name("UrlName"), &HotSpotEntry::bUrlTarget, &HotSpotEntry::pszUrl},
    {Name("<Audio"), Name("AudioFile"), &HotSpotEntry::bAudio, &HotSpotEntry::pszAudioFile},
    {Name("<Music"), Name("MusicFile"), &HotSpotEntry::bMusic, &HotSpotEntry::pszMusicFile},
    {Name("<Extern"), Name("CmdLine"), &HotSpotEntry::bCommand, &HotSpotEntry::pszCommandLine},
    {Name("<sLink"), Name("slinkIDref"), &HotSpotEntry::bSpriteAction, &HotSpotEntry::pszSpriteId},
};
constexpr int kSpriteLinkChild = 6;
const Name kSpriteLinkEnd("</sLink");

// A value of a sprite action: absolute, or as a change ("<dAzim").
struct SpriteChild {
    Name element;
    Name attribute;
    float HotSpotEntry::*value;
    int32_t HotSpotEntry::*delta;
    int32_t change;
};

const SpriteChild kSpriteChildren[] = {
    {Name("<Azim"), Name("AzimAngle"), &HotSpotEntry::fSpriteAzim, &HotSpotEntry::bAzimDelta, 0},
    {Name("<Elev"), Name("ElevAngle"), &HotSpotEntry::fSpriteElev, &HotSpotEntry::bElevDelta, 0},
    {Name("<Rate"), Name("FramesPerSec"), &HotSpotEntry::fSpriteRate, &HotSpotEntry::bRateDelta,
     0},
    {Name("<Size"), Name("ScaleFactor"), &HotSpotEntry::fSpriteSize, &HotSpotEntry::bSizeDelta, 0},
    {Name("<Dist"), Name("InverseDistance"), &HotSpotEntry::fSpriteDist,
     &HotSpotEntry::bDistDelta, 0},
    {Name("<dAzim"), Name("dAzimAngle"), &HotSpotEntry::fSpriteAzim, &HotSpotEntry::bAzimDelta,
     1},
    {Name("<dElev"), Name("dElevAngle"), &HotSpotEntry::fSpriteElev, &HotSpotEntry::bElevDelta,
     1},
    {Name("<dRate"), Name("dFramesPerSec"), &HotSpotEntry::fSpriteRate,
     &HotSpotEntry::bRateDelta, 1},
    {Name("<dSize"), Name("dScaleFactor"), &HotSpotEntry::fSpriteSize, &HotSpotEntry::bSizeDelta,
     1},
    {Name("<dDist"), Name("dInverseDistance"), &HotSpotEntry::fSpriteDist,
     &HotSpotEntry::bDistDelta, 1},
};
const Name kControl("<Control");
const Name kSpriteControl("SpriteControl");

bool SetText(HotSpotEntry *entry, char *HotSpotEntry::*field, const std::string &text)
{
    PlatFree(entry->*field);
    entry->*field = PlatStrdup(text.c_str());
    return entry->*field != nullptr;
}

// The children of "<sLink" up to "</sLink"; *linkEnded when "</link"
// came first.
int32_t ReadSpriteLinkChildren(Scanner &scanner, HotSpotEntry *entry, bool *linkEnded)
{
    *linkEnded = false;
    for (;;) {
        const int found = scanner.Seek(
            {&kSpriteChildren[0].element, &kSpriteChildren[1].element,
             &kSpriteChildren[2].element, &kSpriteChildren[3].element,
             &kSpriteChildren[4].element, &kSpriteChildren[5].element,
             &kSpriteChildren[6].element, &kSpriteChildren[7].element,
             &kSpriteChildren[8].element, &kSpriteChildren[9].element, &kControl,
             &kSpriteLinkEnd, &kLinkEnd});
        if (found < 0)
            return Unfinished();
        std::string element;
        if (!scanner.Element(&element))
            return Unfinished();
        if (found < 10) {
            const SpriteChild &child = kSpriteChildren[found];
            FloatAttribute(element, child.attribute, &(entry->*child.value));
            entry->*child.delta = child.change;
        } else if (found == 10) {
            const std::string value = TextAttribute(element, kSpriteControl, "");
            entry->bReleaseControl =
                value.find("on") != std::string::npos || value.find("ON") != std::string::npos;
        } else {
            *linkEnded = found == 12;
            return SVR_OK;
        }
    }
}

// The children of a link element up to "</link", into entry.
int32_t ReadLinkChildren(Scanner &scanner, HotSpotEntry *entry)
{
    for (;;) {
        const int found = scanner.Seek(
            {&kLinkChildren[0].element, &kLinkChildren[1].element, &kLinkChildren[2].element,
             &kLinkChildren[3].element, &kLinkChildren[4].element, &kLinkChildren[5].element,
             &kLinkChildren[6].element, &kLinkEnd});
        if (found < 0)
            return Unfinished();
        std::string element;
        if (!scanner.Element(&element))
            return Unfinished();
        if (found == 7)
            return SVR_OK;
        const LinkChild &child = kLinkChildren[found];
        entry->*child.flag = 1;
        if (!SetText(entry, child.text, TextAttribute(element, child.attribute, "error")))
            return svr_status_code(kSiteLinkValue, SVR_OUT_OF_MEMORY);
        if (found == kSpriteLinkChild && !SelfClosed(element)) {
            bool linkEnded = false;
            int32_t status = ReadSpriteLinkChildren(scanner, entry, &linkEnded);
            if (status != SVR_OK || linkEnded)
                return status;
        }
    }
}

// "<link value="N">": N from 1 to 255 defines hot spot N with what its
// children say; other numbers define nothing.
int32_t ReadLinkPart(Scanner &scanner, EditorContext *ctx)
{
    std::string element;
    if (!scanner.Element(&element))
        return Unfinished();
    int32_t number = 0;
    IntAttribute(element, Name("Value"), &number);
    if (number < 0 || number > 255)
        number = 0;
    HotSpotEntry entry = FreshHotSpotEntry();
    int32_t status = SelfClosed(element) ? SVR_OK : ReadLinkChildren(scanner, &entry);
    if (status == SVR_OK && number != 0)
        status = DefineHotSpot(ctx, number, &entry);
    ReleaseHotSpotEntry(&entry);
    return status;
}

// ---- Sprites ----

// A sprite's depth map, read into a record of its own.
struct SpriteDepth {
    SvrImageInfo image = {};

    SpriteDepth() = default;
    ~SpriteDepth() { SvrImageFree(&image); }
    SpriteDepth(const SpriteDepth &) = delete;
    SpriteDepth &operator=(const SpriteDepth &) = delete;

    int32_t Read(const std::string &file)
    {
        int frames = 1;
        float rate = 1;
        return ReadProjectImage(file.c_str(), kKindSprite, SVR_LAYER_DEPTH, &image, &frames,
                                &rate);
    }
};

int32_t ReadSpritePart(Scanner &scanner, ProjectReader &reader)
{
    std::string element;
    if (!scanner.Element(&element))
        return Unfinished();
    static const char *const kBounds[6] = {"spriteRedLow",    "spriteRedHigh", "spriteGreenLow",
                                           "spriteGreenHigh", "spriteBlueLow", "spriteBlueHigh"};
    SpriteValues values;
    double number = 0;
    const auto count = [&](const char *name, int32_t *field) {
        if (NumberAttribute(element, Name(name), &number))
            *field = ToCount(number);
    };
    count("numPoses", &values.poses);
    count("numVsteps", &values.verticalSteps);
    count("numTsteps", &values.timeSteps);
    IntAttribute(element, Name("Behavior"), &values.behavior);
    FloatAttribute(element, Name("AzimAngle"), &values.azimuth);
    FloatAttribute(element, Name("ElevAngle"), &values.elevation);
    FloatAttribute(element, Name("FramesPerSec"), &values.rate);
    FloatAttribute(element, Name("ScaleFactor"), &values.size);
    FloatAttribute(element, Name("InverseDistance"), &values.distance);
    IntAttribute(element, Name("spriteChromaKey"), &values.chromaKey);
    IntAttribute(element, Name("spritePaintLevel"), &values.paintLevel);
    for (int i = 0; i < 6; ++i)
        IntAttribute(element, Name(kBounds[i]), &values.bounds[i]);
    const std::string file = TextAttribute(element, Name("spriteColorFile"), "spriteFileName");
    const std::string depthFile = TextAttribute(element, Name("spriteDepthFile"), "");

    // The depth map is read first, then the colour; it joins the sprite's
    // slot under its own name once the colour has made the slot.
    SpriteDepth depth;
    int32_t status = depthFile.empty() ? SVR_OK : depth.Read(depthFile);
    if (status != SVR_OK)
        return status;
    reader.layerKind = SVR_LAYER_COLOR;
    int fileFrames = 1;
    float fileRate = 1;
    status = ReadSpriteImage(reader, file, &fileFrames, &fileRate);
    if (status != SVR_OK)
        return status;
    if (values.poses < 1) {
        values.poses = fileFrames;
        values.verticalSteps = values.timeSteps = 0;
    }
    if (values.rate < 0)
        values.rate = fileRate > 0 ? fileRate : 1.0f;
    const int64_t steps = values.timeSteps > 0 ? values.timeSteps : 1;
    const int64_t frames = values.verticalSteps == 0
                               ? values.poses
                               : int64_t{values.poses} * values.verticalSteps * steps;
    values.frames = static_cast<int32_t>(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX));
    const int at = reader.slotIndex;
    status = PlaceSprite(reader, file, values);
    if (status != SVR_OK || depthFile.empty() || at >= kMaxSlots)
        return status;
    return FillSlot(*reader.ctx, &reader.ctx->aSlot[at], depth.image, depthFile.c_str(),
                    kKindSprite, 0, 0, 0);
}

// ---- The background ----

// One image element of a block: its kind and its attributes.
struct ImageElement {
    Name element;
    int kind;
    Name file;
    const char *firstAngle;  // left angle of a side, the angle of a cap, or null
    const char *secondAngle; // right angle of a side, or null
    const char *offset;      // vertical offset of a side, or null
};

struct Block {
    Name start;
    Name end;
    int layer;
    ImageElement images[4];
};

const Block kBlocks[3] = {
    {Name("<BkgColor"),
     Name("</BkgColor"),
     SVR_LAYER_COLOR,
     {{Name("<SideColor"), kKindSide, Name("SideColorFile"), "LeftAngle", "RightAngle", "Vdiff"},
      {Name("<PanColor"), kKindPanorama, Name("PanColorFile"), nullptr, nullptr, nullptr},
      {Name("<TopColor"), kKindTop, Name("TopColorFile"), "TopAngle", nullptr, nullptr},
      {Name("<BottomColor"), kKindBottom, Name("BottomColorFile"), "BottomAngle", nullptr,
       nullptr}}},
    {Name("<BkgDepth"),
     Name("</BkgDepth"),
     SVR_LAYER_DEPTH,
     {{Name("<SideDepth"), kKindSide, Name("SideDepthFile"), "LeftDepthAngle", "RightDepthAngle",
       "VdiffDepth"},
      {Name("<PanDepth"), kKindPanorama, Name("PanDepthFile"), nullptr, nullptr, nullptr},
      {Name("<TopDepth"), kKindTop, Name("TopDepthFile"), "TopDepthAngle", nullptr, nullptr},
      {Name("<BottomDepth"), kKindBottom, Name("BottomDepthFile"), "BottomDepthAngle", nullptr,
       nullptr}}},
    {Name("<BkgLink"),
     Name("</BkgLink"),
     SVR_LAYER_LINK,
     {{Name("<SideLink"), kKindSide, Name("SideLinkFile"), "LeftLinkAngle", "RightLinkAngle",
       "VdiffLink"},
      {Name("<PanLink"), kKindPanorama, Name("PanLinkFile"), nullptr, nullptr, nullptr},
      {Name("<TopLink"), kKindTop, Name("TopLinkFile"), "TopLinkAngle", nullptr, nullptr},
      {Name("<BottomLink"), kKindBottom, Name("BottomLinkFile"), "BottomLinkAngle", nullptr,
       nullptr}}},
};

float FloatOf(const std::string &element, const char *name)
{
    float value = 0;
    if (name != nullptr)
        FloatAttribute(element, Name(name), &value);
    return value;
}

int32_t ReadImageElement(ProjectReader &reader, const ImageElement &image,
                         const std::string &element)
{
    const std::string file = TextAttribute(element, image.file, "");
    const float a = FloatOf(element, image.firstAngle);
    const float b = FloatOf(element, image.secondAngle);
    int32_t v = 0;
    if (image.offset != nullptr)
        IntAttribute(element, Name(image.offset), &v);
    if (image.kind == kKindSide && !(a > 0 && b > 0))
        return SVR_OK; // a side without a field of view is ignored
    return PlaceImage(reader, file, file, image.kind, a, b, v);
}

int32_t ReadBlock(Scanner &scanner, ProjectReader &reader, const Block &block)
{
    std::string element;
    if (!scanner.Element(&element))
        return Unfinished();
    StartLayerBlock(reader, block.layer);
    for (;;) {
        const int found = scanner.Seek({&block.images[0].element, &block.images[1].element,
                                        &block.images[2].element, &block.images[3].element,
                                        &block.end});
        if (found < 0 || !scanner.Element(&element))
            return Unfinished();
        if (found == 4)
            return SVR_OK;
        int32_t status = ReadImageElement(reader, block.images[found], element);
        if (status != SVR_OK)
            return status;
    }
}

int32_t ReadBackgroundPart(Scanner &scanner, ProjectReader &reader)
{
    std::string element;
    if (!scanner.Element(&element))
        return Unfinished();
    reader.blocks.inSpriteSection = false;
    for (;;) {
        const int found = scanner.Seek(
            {&kBlocks[0].start, &kBlocks[1].start, &kBlocks[2].start, &kBackgroundEnd});
        if (found < 0)
            return Unfinished();
        if (found == 3)
            return scanner.Element(&element) ? SVR_OK : Unfinished();
        int32_t status = ReadBlock(scanner, reader, kBlocks[found]);
        if (status != SVR_OK)
            return status;
    }
}

// The declaration must name the document type before its ">".
int32_t ReadDeclaration(Scanner &scanner)
{
    std::string element;
    if (scanner.Seek({&kDocType}) < 0 || !scanner.Element(&element))
        return Unfinished();
    return kDtd.FindIn(element) != std::string::npos ? SVR_OK : Unfinished();
}

// The parts after the root element, in their order: the header, links,
// sprites, the background, the root's end. A part once passed is not
// looked for again.
enum Part { kPartHeader, kPartLinks, kPartSprites, kPartBackground, kPartEnd };

} // namespace

int32_t ReadXmlControlFile(ProjectReader &reader)
{
    Scanner scanner(reader.file);
    int32_t status = ReadDeclaration(scanner);
    std::string element;
    if (status != SVR_OK)
        return status;
    if (scanner.Seek({&kRoot}) < 0 || !scanner.Element(&element))
        return Unfinished();
    reader.blocks.inSpriteSection = true;
    const Name *const parts[] = {&kHeader, &kLink, &kSprite, &kBackground, &kRootEnd};
    int next = kPartHeader;
    while (status == SVR_OK) {
        const int found = scanner.Seek(parts + next, std::size(parts) - static_cast<size_t>(next));
        if (found < 0)
            return Unfinished();
        switch (next + found) {
        case kPartHeader:
            status = ReadHeaderPart(scanner, reader.ctx);
            next = kPartLinks;
            break;
        case kPartLinks:
            status = ReadLinkPart(scanner, reader.ctx);
            next = kPartLinks;
            break;
        case kPartSprites:
            status = ReadSpritePart(scanner, reader);
            next = kPartSprites;
            break;
        case kPartBackground:
            status = ReadBackgroundPart(scanner, reader);
            next = kPartEnd;
            break;
        default:
            return SVR_OK;
        }
    }
    return status;
}
