/*
 * Reads camera values out of EXIF data with libexif. ReadExifCamera loads the start of a file and
 * hands it to ParseExifCamera, which reads tags through an ExifReader and keeps only values that
 * pass Plausible. The reader's -1 for a missing or malformed tag fails those tests like any other
 * bad value, so fields without a usable value stay at 0. The sensor size is looked for only once a
 * focal length has been found.
 */
#include "tools/orb-stitch/exif_camera.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace {

// Focal lengths and sensor sides beyond these are not a camera's.
constexpr double kMostMillimetres = 5000;

// Borrows the ExifData without holding a reference, so it must not be used after exif_data_unref.
struct ExifReader {
    ExifData *data;
    ExifByteOrder order;

    ExifEntry *Entry(ExifTag tag) const
    {
        // Searches each directory in turn and takes the first usable entry, so a tag is found even
        // when it was stored in an unexpected directory.
        for (ExifContent *content : data->ifd) {
            ExifEntry *entry = content != nullptr ? exif_content_get_entry(content, tag) : nullptr;
            if (entry != nullptr && entry->data != nullptr && entry->components >= 1)
                return entry;
        }
        return nullptr;
    }

    // A SHORT or LONG value, or -1.
    double Integer(ExifTag tag) const
    {
        const ExifEntry *entry = Entry(tag);
        if (entry == nullptr)
            return -1;
        // The format and size come from the file and may not suit the tag. The size is checked
        // first because exif_get_short and exif_get_long take only a pointer and cannot tell where
        // the data ends.
        if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
            return exif_get_short(entry->data, order);
        if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
            return exif_get_long(entry->data, order);
        return -1;
    }

    // A RATIONAL value, or -1 (also for a zero denominator).
    double Rational(ExifTag tag) const
    {
        const ExifEntry *entry = Entry(tag);
        if (entry == nullptr || entry->format != EXIF_FORMAT_RATIONAL || entry->size < 8)
            return -1;
        const ExifRational value = exif_get_rational(entry->data, order);
        if (value.denominator == 0)
            return -1;
        return static_cast<double>(value.numerator) / value.denominator;
    }
};

bool Plausible(double millimetres)
{
    return std::isfinite(millimetres) && millimetres > 0 && millimetres <= kMostMillimetres;
}

// Millimetres per unit of the focal-plane resolution, or 0.
double UnitMillimetres(double unit)
{
    // EXIF codes the unit as 2 for the inch and 3 for the centimetre. Other values, and the -1 of
    // a missing tag, give 0, which ReadSensor rejects.
    if (unit == 2)
        return 25.4;
    if (unit == 3)
        return 10;
    return 0;
}

void ReadSensor(const ExifReader &reader, ExifCamera *camera)
{
    const double unit = UnitMillimetres(reader.Integer(EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT));
    const double xPerUnit = reader.Rational(EXIF_TAG_FOCAL_PLANE_X_RESOLUTION);
    const double yPerUnit = reader.Rational(EXIF_TAG_FOCAL_PLANE_Y_RESOLUTION);
    const double width = reader.Integer(EXIF_TAG_PIXEL_X_DIMENSION);
    const double height = reader.Integer(EXIF_TAG_PIXEL_Y_DIMENSION);
    if (unit <= 0 || xPerUnit <= 0 || yPerUnit <= 0 || width <= 0 || height <= 0)
        return;
    // Pixels over pixels per unit give the side in units: 6000 pixels at 2500 per centimetre are
    // 2.4 cm, times 10 is 24 mm.
    const double sensorWidth = width / xPerUnit * unit;
    const double sensorHeight = height / yPerUnit * unit;
    if (!Plausible(sensorWidth) || !Plausible(sensorHeight))
        return;
    // Both sides are set together or not at all, so a caller that finds a width can rely on the
    // height.
    camera->fSensorWidth = static_cast<float>(sensorWidth);
    camera->fSensorHeight = static_cast<float>(sensorHeight);
}

} // namespace

bool ParseExifCamera(const unsigned char *data, size_t size, ExifCamera *camera)
{
    *camera = ExifCamera{};
    // libexif takes the length as an unsigned int, so a larger size would be cut short by the cast
    // below.
    if (data == nullptr || size == 0 || size > UINT32_MAX)
        return false;
    ExifData *exif = exif_data_new();
    if (exif == nullptr)
        return false;
    // Read as stored: no entries added or corrected.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, data, static_cast<unsigned int>(size));
    // The byte order is taken after loading, since it is the data that determines it.
    const ExifReader reader{exif, exif_data_get_byte_order(exif)};
    const double focal35 = reader.Integer(EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM);
    if (Plausible(focal35))
        camera->fFocal35mm = static_cast<float>(focal35);
    const double focal = reader.Rational(EXIF_TAG_FOCAL_LENGTH);
    if (Plausible(focal)) {
        camera->fFocalLength = static_cast<float>(focal);
        ReadSensor(reader, camera);
    }
    exif_data_unref(exif);
    return camera->fFocal35mm > 0 || camera->fFocalLength > 0;
}

bool ReadExifCamera(const char *path, ExifCamera *camera)
{
    *camera = ExifCamera{};
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::vector<unsigned char> head(kExifHeadBytes);
    // A file shorter than the buffer is fine: only the bytes read are parsed, and a read of none
    // makes ParseExifCamera return false.
    const size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    return ParseExifCamera(head.data(), got, camera);
}
