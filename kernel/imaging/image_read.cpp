// The two image-file exports: the reader is chosen by the file name (a
// case-sensitive substring test for the lower- and upper-case spelling of
// each extension, first match winning), and colour images wanted at 24 bits
// are promoted after the readers that deliver palette images.
#include <cstring>

#include "kernel/imaging/image_layer.h"
#include "kernel/imaging/image_readers.h"
#include "kernel/imaging/image_record.h"

namespace {

enum class Reader { Gif, Jpeg, Tiff, Stub, None };

// One row of the reader table. Unused spelling slots are null and ChooseReader skips them, since
// strstr must not be given a null pointer. stubMessage is set for the Stub rows alone.
struct ReaderChoice {
    const char *spellings[4];
    Reader reader;
    const char *stubMessage;
};

constexpr ReaderChoice kReaders[] = {
    {{".gif", ".GIF", nullptr, nullptr}, Reader::Gif, nullptr},
    {{".jpg", ".JPG", ".jpe", ".JPE"}, Reader::Jpeg, nullptr},
    {{".svh", ".SVH", ".svj", ".SVJ"}, Reader::Jpeg, nullptr},
    {{".tif", ".TIF", nullptr, nullptr}, Reader::Tiff, nullptr},
    {{".avi", ".AVI", nullptr, nullptr}, Reader::Stub, "AVI file reader not yet implemented"},
    {{".bmp", ".BMP", nullptr, nullptr}, Reader::Stub, "BMP Image Reader not yet implemented"},
    {{".pcx", ".PCX", nullptr, nullptr}, Reader::Stub, "PCX Image Reader not yet implemented"},
    {{".tga", ".TGA", nullptr, nullptr}, Reader::Stub, "TGA Image Reader not yet implemented"},
};

const ReaderChoice *ChooseReader(const char *path)
{
    // The whole path is searched, directories included, and the order of the table decides, not
    // the position in the name: "scan.gif.jpg" goes to the GIF reader. ".jpe" also catches
    // ".jpeg", while ".Gif" matches no row.
    for (const ReaderChoice &choice : kReaders)
        for (const char *spelling : choice.spellings)
            if (spelling != nullptr && std::strstr(path, spelling) != nullptr)
                return &choice;
    return nullptr;
}

bool ValidArguments(const char *path, const SvrImageInfo *image, int layer)
{
    return path != nullptr && image != nullptr && layer >= SVR_LAYER_COLOR &&
           layer <= SVR_LAYER_LINK;
}

// Both codes share their site with kReadUnreadable, so the status part alone tells a bad argument
// from a file that cannot be read.
constexpr int32_t kMissingArgument = kSiteReadFile * 256 + SVR_MISSING;
constexpr int32_t kBadLayer = kSiteReadFile * 256 + SVR_RANGE;

int CheckArguments(const char *path, const SvrImageInfo *image, int layer)
{
    if (ValidArguments(path, image, layer))
        return SVR_OK;
    // A null pointer outranks a bad layer: a null image with layer 7 gives kMissingArgument.
    return path == nullptr || image == nullptr ? kMissingArgument : kBadLayer;
}

// The promotion that follows a successful palette-image read of a colour
// layer wanted at 24 bits. A stub's empty layer fails it, which is how the
// caller learns that the picture cannot be read.
int PromoteIfWanted(int status, SvrImageInfo *image, int layer, int displayBits)
{
    // A failed read passes through unpromoted, so the frames left by a GIF that broke off keep
    // their one-byte indices. Depth and link maps stay at one byte per pixel whatever displayBits
    // says.
    if (status != SVR_OK || layer != SVR_LAYER_COLOR || displayBits != 24)
        return status;
    return PromoteImageTo32(image);
}

int ReadGifPromoted(const char *path, SvrImageInfo *image, int layer, int displayBits,
                    int *frames, float *rate)
{
    int status = ReadGifFile(path, image, layer, frames, rate);
    return PromoteIfWanted(status, image, layer, displayBits);
}

} // namespace

extern "C" SVR_API int _SvrImageRead(const char *path, int, SvrImageInfo *image, int layer,
                                     int displayBits, int paletteSize)
{
    int status = CheckArguments(path, image, layer);
    if (status != SVR_OK)
        return status;
    const ReaderChoice *choice = ChooseReader(path);
    if (choice == nullptr)
        return kReadUnreadable;
    // The GIF reader needs somewhere to put these, but this export has no way to return them.
    int frames = 0;
    float rate = 0.0f;
    switch (choice->reader) {
    case Reader::Gif:
        return ReadGifPromoted(path, image, layer, displayBits, &frames, &rate);
    case Reader::Jpeg:
        // Returned without promotion, because this reader takes displayBits itself and already
        // delivers 4 bytes per pixel at 24. No other reader is given paletteSize.
        return ReadJpegFile(path, image, layer, displayBits, paletteSize);
    case Reader::Tiff:
        status = ReadTiffFile(path, image, layer);
        break;
    case Reader::Stub:
        status = ReadStubFile(path, image, layer, choice->stubMessage);
        break;
    case Reader::None:
        return kReadUnreadable;
    }
    return PromoteIfWanted(status, image, layer, displayBits);
}

extern "C" SVR_API int _SvrSpriteRead(const char *path, int reserved, SvrImageInfo *image,
                                      int layer, int displayBits, int paletteSize, int *frames,
                                      float *rate)
{
    // Tested ahead of the other arguments because the defaults are written through both pointers
    // next. A call that then fails CheckArguments still leaves 1 and 1.0 in them.
    if (frames == nullptr || rate == nullptr)
        return kMissingArgument;
    *frames = 1;
    *rate = 1.0f;
    int status = CheckArguments(path, image, layer);
    if (status != SVR_OK)
        return status;
    const ReaderChoice *choice = ChooseReader(path);
    if (choice != nullptr && choice->reader == Reader::Gif)
        return ReadGifPromoted(path, image, layer, displayBits, frames, rate);
    // Other formats keep the one frame at rate 1 set above. A name without a reader also goes this
    // way, and _SvrImageRead answers it with kReadUnreadable.
    return _SvrImageRead(path, reserved, image, layer, displayBits, paletteSize);
}
