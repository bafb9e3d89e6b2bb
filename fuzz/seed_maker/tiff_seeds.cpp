// TIFF seeds, all through the tests' writer: grey and palette images of 1
// to 8 bits, 16-bit and colour images, every orientation and tiles in its
// plain storage; compressions, planes, big-endian and BigTIFF files, extra
// samples and other photometrics in the storage asked of it; and files that
// libtiff or the reader refuse.
#include <cstring>
#include <string>

#include <tiffio.h>

#include "fuzz/seed_maker/seed_makers.h"
#include "shared/sample_scene/synthetic_scene.h"
#include "tests/support/image_fixtures.h"

namespace {

// Indices below 2^bits, each row packed on its own byte boundary.
TiffImage Indexed(int width, int height, int bits, int photometric)
{
    TiffImage image;
    image.width = width;
    image.height = height;
    image.bitsPerSample = bits;
    image.photometric = photometric;
    // The values arrive row by row and stay below 1 << bits, so each fits its sample: 3 bits give
    // indices 0 to 7.
    const std::vector<int> values = IndexPattern(width, height, 1 << bits);
    for (int y = 0; y < height; ++y) {
        const auto row = values.begin() + static_cast<long>(y) * width;
        // Rows are packed one at a time because TIFF starts each row on a new byte. At 13 pixels
        // of 3 bits a row is 39 bits and takes 5 bytes; packing the whole picture in one go would
        // shift each later row.
        Bytes packed = PackSamples(std::vector<int>(row, row + width), bits);
        image.rows.insert(image.rows.end(), packed.begin(), packed.end());
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        // A TIFF colour map needs exactly 2^bits entries in each of its three channels, whether or
        // not the picture uses them all.
        for (int i = 0; i < (1 << bits); ++i) {
            // Colour map entries are 16 bits wide, and the factor 257 spreads a byte over that
            // range: 255 becomes 65535. Index 7 gives red 259 % 256 = 3, stored as 771.
            image.red.push_back(static_cast<uint16_t>((i * 37 % 256) * 257));
            image.green.push_back(static_cast<uint16_t>((255 - i) * 257));
            image.blue.push_back(static_cast<uint16_t>((i * 91 % 256) * 257));
        }
    }
    return image;
}

// samples per pixel of 8 or 16 bits from a photograph: RGB, then alpha or
// a fourth ink; one sample is its green.
TiffImage Coloured(int width, int height, int samples, int bits, int photometric)
{
    TiffImage image;
    image.width = width;
    image.height = height;
    image.bitsPerSample = bits;
    image.samplesPerPixel = samples;
    image.photometric = photometric;
    const RgbPicture picture = PhotographCylinder(200, 70, width, height);
    for (size_t pixel = 0; pixel < picture.rgb.size() / 3; ++pixel) {
        const uint8_t *rgb = &picture.rgb[pixel * 3];
        for (int s = 0; s < samples; ++s) {
            // Only a fourth sample gets the made-up ramp, which wraps at 256: pixel 29 gives 261,
            // stored as 5. With two samples the pair is the photograph's red and green, so the
            // alpha of "grey-alpha" is the green byte.
            const uint8_t value = samples == 1 ? rgb[1]
                                  : s < 3      ? rgb[s]
                                               : static_cast<uint8_t>(pixel * 9);
            if (bits == 16) {
                // Adding s can make the two bytes of a sample differ, so that their order matters:
                // value 16 with s 2 gives 4114, the bytes 0x10 and 0x12. For the first sample s is
                // 0 and both bytes are equal.
                const uint16_t wide = static_cast<uint16_t>(value * 257 + s);
                uint8_t bytes[2];
                std::memcpy(bytes, &wide, 2); // the machine's order, as libtiff takes it
                image.rows.insert(image.rows.end(), bytes, bytes + 2);
            } else {
                image.rows.push_back(value);
            }
        }
    }
    return image;
}

TiffImage Rgb(int width, int height, int bits = 8)
{
    return Coloured(width, height, 3, bits, PHOTOMETRIC_RGB);
}

// Sets the value of a tag of one SHORT or LONG in the first directory of a
// little-endian classic TIFF, for values libtiff will not write.
void PatchTag(Bytes &file, uint16_t tag, uint16_t value)
{
    // Reads two bytes, low byte first, without a bounds check; each use below comes after a test
    // that the bytes are there.
    auto word = [&file](size_t at) { return static_cast<uint32_t>(file[at] | file[at + 1] << 8); };
    // The header takes 8 bytes. A shorter file, such as the empty result of a failed write, and a
    // big-endian one, which starts with 'M', are left unchanged.
    if (file.size() < 8 || file[0] != 'I')
        return;
    // Bytes 4 to 7 hold the directory's offset, low half first: 8, 1, 0, 0 means 264.
    const size_t directory = word(4) | word(6) << 16;
    if (directory + 2 > file.size())
        return;
    const uint32_t entries = word(directory);
    for (uint32_t i = 0; i < entries; ++i) {
        // The directory is a two-byte count followed by entries of 12 bytes: tag, type, number of
        // values, then the value itself at byte 8.
        const size_t entry = directory + 2 + i * 12;
        // The size test must come first, since it guards the read of the tag. A tag that is not
        // found changes nothing and is not reported.
        if (entry + 12 <= file.size() && word(entry) == tag) {
            // Only the low two bytes of the four-byte field change, which suits a SHORT and a LONG
            // below 65536. Three SHORTs would not fit here, and the field would hold their offset
            // instead, so the bits per sample of an RGB file cannot be patched this way.
            file[entry + 8] = static_cast<uint8_t>(value & 0xFF);
            file[entry + 9] = static_cast<uint8_t>(value >> 8);
        }
    }
}

// The folder is held by reference, so counts and failures reach the caller's object. All images go
// through the same scratch path, so a file has to be read back before the next one is written.
struct TiffSeeds {
    SeedFolder &folder;
    std::string scratch; // the file libtiff writes, read back as the seed
};

// Empty bytes stand for a failed write or read. The failure is only noted, so the remaining seeds
// are still made. Otherwise one image becomes four seeds, one for each entry of kImageReads.
void Add(TiffSeeds &seeds, const std::string &name, const Bytes &bytes)
{
    if (bytes.empty())
        seeds.folder.failed = true;
    else
        AddImageSeeds(seeds.folder, name, bytes, kImageReads);
}

Bytes Written(TiffSeeds &seeds, const TiffImage &image, const TiffStorage &storage = {})
{
    return WriteTiff(seeds.scratch, image, storage) ? ReadFileBytes(seeds.scratch) : Bytes{};
}

void AddWritten(TiffSeeds &seeds, const std::string &name, const TiffImage &image)
{
    Add(seeds, name, Written(seeds, image));
}

// Compressions this libtiff lacks give no seed, and are no failure.
void AddStored(TiffSeeds &seeds, const std::string &name, const TiffImage &image,
               const TiffStorage &storage)
{
    // A codec that is present but fails to write still counts as a failure, through the empty
    // bytes that Add receives.
    if (TIFFIsCODECConfigured(storage.compression) != 0)
        Add(seeds, name, Written(seeds, image, storage));
}

void AddIndexedSeeds(TiffSeeds &seeds)
{
    // A width of 13 leaves unused bits at the end of each row at every depth below 8: at 4 bits,
    // 52 bits lie in 7 bytes.
    for (int bits = 1; bits <= 8; ++bits)
        AddWritten(seeds, "palette-" + std::to_string(bits),
                   Indexed(13, 9, bits, PHOTOMETRIC_PALETTE));
    for (int bits : {1, 2, 3, 4, 8}) {
        AddWritten(seeds, "grey-" + std::to_string(bits),
                   Indexed(13, 9, bits, PHOTOMETRIC_MINISBLACK));
        // The samples equal those of the grey seed; only the photometric tag turns their meaning
        // round, with 0 as white.
        AddWritten(seeds, "white-" + std::to_string(bits),
                   Indexed(13, 9, bits, PHOTOMETRIC_MINISWHITE));
    }
    AddWritten(seeds, "grey-16", Coloured(13, 9, 1, 16, PHOTOMETRIC_MINISBLACK));
}

void AddColourSeeds(TiffSeeds &seeds)
{
    AddWritten(seeds, "rgb-8", Rgb(13, 9));
    AddWritten(seeds, "rgb-16", Rgb(13, 9, 16));
    AddWritten(seeds, "rgb-one-pixel", Rgb(1, 1));
    AddWritten(seeds, "rgb-wide", Rgb(120, 2));
}

// Non-square pictures, so that a walk that swaps the sides shows.
void AddOrientationSeeds(TiffSeeds &seeds)
{
    // TIFF defines orientations 1 to 8, and 5 to 8 swap the sides: 9 x 6 stored is 6 x 9 shown.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string suffix = std::to_string(orientation);
        TiffImage rgb = Rgb(9, 6);
        rgb.orientation = orientation;
        AddWritten(seeds, "rgb-orientation-" + suffix, rgb);
        // At 4 bits two pixels share a byte, and 9 pixels end halfway through one, so a mirrored
        // row begins in the middle of a byte.
        TiffImage palette = Indexed(9, 6, 4, PHOTOMETRIC_PALETTE);
        palette.orientation = orientation;
        AddWritten(seeds, "palette-orientation-" + suffix, palette);
    }
}

// Tiles of 16 over pictures that end inside a tile.
void AddTiledSeeds(TiffSeeds &seeds)
{
    const struct {
        const char *name;
        TiffImage image;
    } tiled[] = {
        {"tiled-palette-8", Indexed(40, 20, 8, PHOTOMETRIC_PALETTE)},
        {"tiled-palette-4", Indexed(40, 20, 4, PHOTOMETRIC_PALETTE)},
        {"tiled-grey-1", Indexed(40, 20, 1, PHOTOMETRIC_MINISBLACK)},
        {"tiled-rgb", Rgb(40, 20)},
        {"tiled-rgb-16", Rgb(20, 20, 16)},
    };
    // The copy is needed because the array is const. TIFF wants tile sides that are multiples of
    // 16; a 40 x 20 picture takes 3 x 2 tiles, of which the last column holds 8 pixels and the
    // last row of tiles 4 rows.
    for (auto seed : tiled) {
        seed.image.tileSize = 16;
        AddWritten(seeds, seed.name, seed.image);
    }
}

void AddStorageSeeds(TiffSeeds &seeds)
{
    const TiffImage rgb = Rgb(20, 14);
    const TiffImage palette = Indexed(20, 14, 8, PHOTOMETRIC_PALETTE);
    const TiffImage bilevel = Indexed(20, 14, 1, PHOTOMETRIC_MINISWHITE);
    AddStored(seeds, "lzw-rgb", rgb,
              {.compression = COMPRESSION_LZW, .predictor = PREDICTOR_HORIZONTAL});
    AddStored(seeds, "lzw-palette", palette, {.compression = COMPRESSION_LZW});
    AddStored(seeds, "packbits-grey", Indexed(20, 14, 8, PHOTOMETRIC_MINISBLACK),
              {.compression = COMPRESSION_PACKBITS});
    AddStored(seeds, "deflate-rgb-16", Rgb(20, 14, 16),
              {.compression = COMPRESSION_ADOBE_DEFLATE, .predictor = PREDICTOR_HORIZONTAL});
    TiffImage ycbcr = Rgb(24, 16);
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    // JPEG strips must hold whole coding blocks: 16 rows where the chroma is halved vertically, 8
    // for grey. The picture is thus one strip here and two in the grey seed.
    AddStored(seeds, "jpeg-ycbcr", ycbcr, {.compression = COMPRESSION_JPEG, .rowsPerStrip = 16});
    AddStored(seeds, "jpeg-grey", Indexed(24, 16, 8, PHOTOMETRIC_MINISBLACK),
              {.compression = COMPRESSION_JPEG, .rowsPerStrip = 8});
    // The fax codecs take only one-bit samples, hence the bilevel picture.
    AddStored(seeds, "ccitt-g3", bilevel, {.compression = COMPRESSION_CCITTFAX3});
    AddStored(seeds, "ccitt-g4", bilevel, {.compression = COMPRESSION_CCITTFAX4});
    AddStored(seeds, "lzma-rgb", rgb, {.compression = COMPRESSION_LZMA});
    AddStored(seeds, "zstd-palette", palette, {.compression = COMPRESSION_ZSTD});
    AddStored(seeds, "planar-rgb", rgb, {.planar = true});
    AddStored(seeds, "planar-rgb-16", Rgb(20, 14, 16), {.planar = true});
    // In libtiff's open mode, "b" asks for big-endian order and "8" for BigTIFF.
    AddStored(seeds, "big-endian-rgb", rgb, {.mode = "wb"});
    AddStored(seeds, "big-endian-palette-4", Indexed(20, 14, 4, PHOTOMETRIC_PALETTE),
              {.mode = "wb"});
    AddStored(seeds, "big-endian-grey-16", Coloured(20, 14, 1, 16, PHOTOMETRIC_MINISBLACK),
              {.mode = "wb"});
    AddStored(seeds, "bigtiff-palette", palette, {.mode = "w8"});
    // The picture has 14 rows, so this gives 14 strips and the next seed a single one.
    AddStored(seeds, "strip-per-row", palette, {.rowsPerStrip = 1});
    AddStored(seeds, "one-strip", rgb, {.rowsPerStrip = 14});
    // This seed and the next hold the same samples; only the tag says whether the colours are
    // already multiplied by alpha.
    AddStored(seeds, "rgba-associated", Coloured(20, 14, 4, 8, PHOTOMETRIC_RGB),
              {.extraSample = EXTRASAMPLE_ASSOCALPHA});
    AddStored(seeds, "rgba-unassociated", Coloured(20, 14, 4, 8, PHOTOMETRIC_RGB),
              {.extraSample = EXTRASAMPLE_UNASSALPHA});
    AddStored(seeds, "grey-alpha", Coloured(20, 14, 2, 8, PHOTOMETRIC_MINISBLACK),
              {.extraSample = EXTRASAMPLE_UNASSALPHA});
    AddStored(seeds, "cmyk", Coloured(20, 14, 4, 8, PHOTOMETRIC_SEPARATED), {});
    AddStored(seeds, "cielab", Coloured(20, 14, 3, 8, PHOTOMETRIC_CIELAB), {});
}

// What libtiff, or the reader after it, turns away.
void AddRefusedSeeds(TiffSeeds &seeds)
{
    Bytes orientation = Written(seeds, Indexed(5, 4, 8, PHOTOMETRIC_MINISBLACK));
    PatchTag(orientation, TIFFTAG_ORIENTATION, 9);
    Add(seeds, "orientation-9", orientation);
    Bytes photometric = Written(seeds, Rgb(5, 4));
    PatchTag(photometric, TIFFTAG_PHOTOMETRIC, 99);
    Add(seeds, "photometric-99", photometric);
    Bytes bits = Written(seeds, Indexed(5, 4, 8, PHOTOMETRIC_PALETTE));
    // The colour map still has 256 entries, while 16-bit indices would call for 65536.
    PatchTag(bits, TIFFTAG_BITSPERSAMPLE, 16);
    Add(seeds, "palette-16-bits", bits);
    // More rows than the strips hold.
    Bytes taller = Written(seeds, Rgb(20, 14));
    PatchTag(taller, TIFFTAG_IMAGELENGTH, 40);
    Add(seeds, "taller-than-strips", taller);
    const Bytes whole = Written(seeds, Rgb(20, 14));
    Add(seeds, "truncated",
        Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    // The header alone, whose directory offset now points past the end of the file.
    Add(seeds, "header-only", Bytes(whole.begin(), whole.begin() + 8));
}

} // namespace

void MakeTiffSeeds(SeedFolder &folder)
{
    const ScratchFolder scratch;
    TiffSeeds seeds{folder, scratch.Path("seed.tif")};
    // libtiff's warnings about the odd files are expected; keep them quiet.
    TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
    AddIndexedSeeds(seeds);
    AddColourSeeds(seeds);
    AddOrientationSeeds(seeds);
    AddTiledSeeds(seeds);
    AddStorageSeeds(seeds);
    AddRefusedSeeds(seeds);
    // The handler is global to the process, so the former one is put back for code that runs
    // later. The error handler was left alone, and libtiff's errors are still reported.
    TIFFSetWarningHandler(warnings);
}
