#include "tests/support/exif_block.h"

#include <algorithm>
#include <cmath>

namespace {

void Put16(Bytes *b, unsigned v)
{
    b->push_back(static_cast<uint8_t>(v & 0xFF));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes *b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void Entry(Bytes *b, unsigned tag, unsigned type, uint32_t count, uint32_t value)
{
    Put16(b, tag);
    Put16(b, type);
    Put32(b, count);
    Put32(b, value);
}

} // namespace

Bytes ExifFocalSegment(double focal, int focal35)
{
    // Little-endian TIFF: IFD0 at 8 with the EXIF pointer, the EXIF IFD at
    // 26, the focal length's rational after it.
    const unsigned exifEntries = focal35 > 0 ? 2 : 1;
    const uint32_t exifIfd = 8 + 2 + 12 + 4;
    const uint32_t rational = exifIfd + 2 + 12 * exifEntries + 4;
    Bytes tiff = {'I', 'I', 42, 0};
    Put32(&tiff, 8);
    Put16(&tiff, 1);
    Entry(&tiff, 0x8769, 4, 1, exifIfd);
    Put32(&tiff, 0);
    Put16(&tiff, exifEntries);
    Entry(&tiff, 0x920A, 5, 1, rational);
    if (focal35 > 0) {
        Put16(&tiff, 0xA405);
        Put16(&tiff, 3);
        Put32(&tiff, 1);
        Put16(&tiff, static_cast<unsigned>(focal35));
        Put16(&tiff, 0);
    }
    Put32(&tiff, 0);
    Put32(&tiff, static_cast<uint32_t>(std::lround(focal * 100)));
    Put32(&tiff, 100);
    const size_t length = 2 + 6 + tiff.size();
    Bytes app1(4 + 6 + tiff.size(), 0);
    app1[0] = 0xFF;
    app1[1] = 0xE1;
    app1[2] = static_cast<uint8_t>(length >> 8);
    app1[3] = static_cast<uint8_t>(length & 0xFF);
    const char header[] = "Exif";
    std::copy(header, header + 4, app1.begin() + 4);
    std::copy(tiff.begin(), tiff.end(), app1.begin() + 10);
    return app1;
}

Bytes WithExifFocal(const Bytes &jpeg, double focal, int focal35)
{
    const Bytes app1 = ExifFocalSegment(focal, focal35);
    Bytes out = jpeg;
    out.insert(out.begin() + 2, app1.begin(), app1.end());
    return out;
}

