// JPEG seeds, all through the tests' encoder: baseline grey and colour, and
// the forms a set-up step asks of it (progressive, arithmetic coding,
// restart markers, CMYK and YCCK, every subsampling, extra markers);
// damaged files; the ".svh" and ".svj" wrappings.
#include <algorithm>
#include <string>

#include <jpeglib.h>

#include "fuzz/seed_maker/seed_makers.h"
#include "shared/sample_scene/synthetic_scene.h"
#include "tests/support/image_fixtures.h"

namespace {

// A smooth photograph, as JPEG files mostly hold: RGB or its green as grey.
Bytes Samples(int width, int height, int components)
{
    RgbPicture picture = PhotographCylinder(30, 60, width, height);
    if (components == 3)
        return picture.rgb;
    Bytes samples;
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        if (components == 1) {
            samples.push_back(picture.rgb[i + 1]);
            continue;
        }
        const uint8_t cyan = 255 - picture.rgb[i];
        const uint8_t magenta = 255 - picture.rgb[i + 1];
        const uint8_t yellow = 255 - picture.rgb[i + 2];
        samples.insert(samples.end(), {cyan, magenta, yellow, std::min({cyan, magenta, yellow})});
    }
    return samples;
}

// How a local encoding differs from the library's defaults.
struct JpegForm {
    int components = 3;                 // 1 grey, 3 RGB, 4 CMYK
    J_COLOR_SPACE stored = JCS_UNKNOWN; // JCS_UNKNOWN: the library's choice
    int hSampling = 0;                  // of the first component; 0: the default
    int vSampling = 0;
    bool progressive = false;
    bool arithmetic = false;
    bool optimize = false;
    int restartInterval = 0; // in MCUs
    int restartRows = 0;
    bool jfif = true;
    bool markers = false; // a comment and two application markers
};

// The library's default quality.
constexpr int kFormQuality = 75;

void SetForm(jpeg_compress_struct *info, const JpegForm &form)
{
    if (form.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(info, form.stored);
    if (form.hSampling > 0) {
        info->comp_info[0].h_samp_factor = form.hSampling;
        info->comp_info[0].v_samp_factor = form.vSampling;
    }
    if (form.progressive)
        jpeg_simple_progression(info);
    info->arith_code = form.arithmetic ? TRUE : FALSE;
    info->optimize_coding = form.optimize ? TRUE : FALSE;
    info->restart_interval = static_cast<unsigned>(form.restartInterval);
    info->restart_in_rows = form.restartRows;
    info->write_JFIF_header = form.jfif ? TRUE : FALSE;
}

void WriteMarkers(jpeg_compress_struct *info)
{
    const char comment[] = "seed";
    jpeg_write_marker(info, JPEG_COM, reinterpret_cast<const JOCTET *>(comment),
                      sizeof comment - 1);
    const JOCTET exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    jpeg_write_marker(info, JPEG_APP0 + 1, exif, sizeof exif);
    const JOCTET other[] = {1, 2, 3, 4, 5};
    jpeg_write_marker(info, JPEG_APP0 + 2, other, sizeof other);
}

Bytes EncodeForm(int width, int height, const JpegForm &form)
{
    return CompressJpeg(
        width, height, form.components, Samples(width, height, form.components), kFormQuality,
        [&form](jpeg_compress_struct *info) { SetForm(info, form); },
        form.markers ? JpegStep(WriteMarkers) : JpegStep());
}

Bytes Baseline(int width, int height, int components, int quality = 75)
{
    return EncodeJpeg(width, height, components, Samples(width, height, components), quality);
}

struct FormSeed {
    const char *name;
    JpegForm form;
};

const FormSeed kForms[] = {
    {"sampling-444", {.hSampling = 1, .vSampling = 1}},
    {"sampling-422", {.hSampling = 2, .vSampling = 1}},
    {"sampling-440", {.hSampling = 1, .vSampling = 2}},
    {"sampling-411", {.hSampling = 4, .vSampling = 1}},
    {"progressive", {.progressive = true}},
    {"progressive-grey", {.components = 1, .progressive = true}},
    {"arithmetic", {.arithmetic = true}},
    {"arithmetic-progressive", {.progressive = true, .arithmetic = true}},
    {"optimized", {.optimize = true}},
    {"restart-mcus", {.restartInterval = 1}},
    {"restart-rows", {.restartRows = 1}},
    {"restart-grey", {.components = 1, .restartInterval = 3}},
    {"stored-rgb", {.stored = JCS_RGB, .jfif = false}},
    {"cmyk", {.components = 4}},
    {"ycck", {.components = 4, .stored = JCS_YCCK}},
    {"cmyk-progressive", {.components = 4, .progressive = true}},
    {"markers", {.markers = true}},
    {"no-jfif", {.jfif = false}},
};

Bytes Cut(Bytes bytes, size_t size)
{
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// Where scan n (from 1) starts, or the end when there are fewer.
size_t ScanStart(const Bytes &bytes, int n)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA && --n == 0)
            return i;
    return bytes.size();
}

// The frame header's sample precision made 12, which this library refuses.
Bytes TwelveBitFrame()
{
    Bytes bytes = Baseline(16, 12, 3);
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 4] = 12;
            break;
        }
    return bytes;
}

Bytes Text(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Joined(Bytes front, const Bytes &back)
{
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// A ".svh" header with false starts of the stream's first four bytes.
Bytes SvhHeader()
{
    Bytes header = Text("SVH header ");
    header.insert(header.end(), {0xFF, 0xD8, 0xFF, 0x00, 0xFF, 0xFF, 0xD8, 0xFF, 0xE1, 0x20});
    return header;
}

void AddPlainSeeds(SeedFolder &folder)
{
    AddImageSeeds(folder, "grey", Baseline(16, 12, 1), kImageReads);
    AddImageSeeds(folder, "rgb", Baseline(16, 12, 3), kImageReads);
    AddImageSeeds(folder, "rgb-q10", Baseline(16, 12, 3, 10), kImageReads);
    AddImageSeeds(folder, "rgb-q100", Baseline(16, 12, 3, 100), kImageReads);
    AddImageSeeds(folder, "colourful", Baseline(64, 40, 3, 90), kImageReads);
    AddImageSeeds(folder, "one-pixel", Baseline(1, 1, 3), kImageReads);
    AddImageSeeds(folder, "wide", Baseline(96, 2, 3), kImageReads);
    AddImageSeeds(folder, "tall-grey", Baseline(2, 64, 1), kImageReads);
    for (const FormSeed &seed : kForms)
        AddImageSeeds(folder, seed.name, EncodeForm(20, 14, seed.form), kImageReads);
}

void AddDamagedSeeds(SeedFolder &folder)
{
    // Cut inside the scan, inside the tables, and after two of the scans.
    const Bytes rgb = Baseline(24, 16, 3);
    const size_t scan = ScanStart(rgb, 1);
    AddImageSeeds(folder, "truncated-scan", Cut(rgb, scan + (rgb.size() - scan) / 2), kImageReads);
    AddImageSeeds(folder, "truncated-tables", Cut(rgb, scan / 2), kImageReads);
    const Bytes progressive = EncodeForm(24, 16, {.progressive = true});
    AddImageSeeds(folder, "truncated-progressive", Cut(progressive, ScanStart(progressive, 3)),
                  kImageReads);
    AddImageSeeds(folder, "twelve-bit", TwelveBitFrame(), kImageReads);
    AddImageSeeds(folder, "no-frame", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, kImageReads);
    AddImageSeeds(folder, "not-jpeg", Text("plain text, no markers"), kImageReads);
}

void AddWrappedSeeds(SeedFolder &folder)
{
    const Bytes rgb = Baseline(16, 12, 3);
    AddImageSeeds(folder, "svh", Joined(SvhHeader(), rgb), kImageReads, ".svh");
    AddImageSeeds(folder, "svh-bare", rgb, kImageReads, ".svh");
    // The search resumes after a mismatching byte, so a header that ends in
    // FF hides the stream's start: the file is read from its first byte.
    AddImageSeeds(folder, "svh-hidden-start", Joined(Text("SVH\xFF"), rgb), kImageReads, ".svh");
    // No FF D8 FF E0 anywhere (an APP14 colour-transform marker in its
    // place): read from the first byte.
    AddImageSeeds(folder, "svh-app14-only", EncodeForm(16, 12, {.components = 4, .jfif = false}),
                  kImageReads, ".svh");
    AddImageSeeds(folder, "svh-no-stream", SvhHeader(), kImageReads, ".svh");
    AddImageSeeds(folder, "svj", Joined(Text("SVJ header 16 b."), rgb), kImageReads, ".svj");
    AddImageSeeds(folder, "svj-grey", Joined(Bytes(16, 0), Baseline(12, 8, 1)), kImageReads,
                  ".svj");
    AddImageSeeds(folder, "svj-short", Text("SVJ short"), kImageReads, ".svj");
}

} // namespace

void MakeJpegSeeds(SeedFolder &folder)
{
    AddPlainSeeds(folder);
    AddDamagedSeeds(folder);
    AddWrappedSeeds(folder);
}
