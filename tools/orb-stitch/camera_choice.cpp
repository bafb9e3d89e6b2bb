/*
 * Settles the film size and focal length of the camera, then derives its field of view and
 * describes the result. Film given in the options is set first, and the focal length then comes
 * from the first source that has one: the option, the field of view option, or the EXIF data
 * through FromExif. When none has, the values the camera held on entry stay.
 */
#include "tools/orb-stitch/camera_choice.h"

#include <cmath>
#include <cstdio>

#include "editor/project/project_model.h"
#include "tools/orb-stitch/exif_camera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetFilm(EditorCamera *camera, float width, float height)
{
    camera->fFilmWidth = width;
    camera->fFilmHeight = height;
    // Only 36 wide by 24 high counts; 24 by 36 leaves the flag at 0.
    camera->bCamera35mm = width == 36 && height == 24 ? 1 : 0;
}

std::string Described(const EditorCamera &camera, const char *source)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "camera: focal length %.4g mm on %.4g x %.4g mm film%s, %.1f degrees across (%s)",
                  camera.fFocalLength, camera.fFilmWidth, camera.fFilmHeight,
                  camera.bPortrait != 0 ? " held upright" : "", camera.fHorzFov, source);
    return text;
}

// From the EXIF data; false when it gives no focal length that can be used.
bool FromExif(const StitchOptions &options, const std::string &photograph, EditorCamera *camera,
              std::string *source)
{
    ExifCamera exif;
    if (photograph.empty() || !ReadExifCamera(photograph.c_str(), &exif))
        return false;
    const std::string where = " in the EXIF data of " + photograph;
    // Film given by the user goes with the real focal length, so this case comes before the 35 mm
    // equivalent, which holds for 36 x 24 film only.
    if (options.fFilmWidth > 0 && exif.fFocalLength > 0) {
        camera->fFocalLength = exif.fFocalLength;
        *source = "focal length" + where + ", film as given";
        return true;
    }
    if (exif.fFocal35mm > 0) {
        SetFilm(camera, 36, 24);
        camera->fFocalLength = exif.fFocal35mm;
        *source = "35 mm equivalent" + where;
        return true;
    }
    if (exif.fFocalLength > 0 && exif.fSensorWidth > 0) {
        // The sensor's long side runs across a landscape picture.
        SetFilm(camera, std::fmax(exif.fSensorWidth, exif.fSensorHeight),
                std::fmin(exif.fSensorWidth, exif.fSensorHeight));
        camera->fFocalLength = exif.fFocalLength;
        *source = "focal length and sensor size" + where;
        return true;
    }
    // Nothing has been set on this path, so the caller's film and focal length stand.
    return false;
}

} // namespace

void ChooseCamera(const StitchOptions &options, const std::string &firstPhotograph,
                  EditorCamera *camera, std::string *note)
{
    camera->bPortrait = options.bPortrait ? 1 : 0;
    // Must come before the focal length is chosen: the field of view case divides up the film's
    // side, and the first EXIF case leaves the film as set here.
    if (options.fFilmWidth > 0)
        SetFilm(camera, options.fFilmWidth, options.fFilmHeight);
    std::string source;
    if (options.fFocalLength > 0) {
        camera->fFocalLength = options.fFocalLength;
        source = "as given";
    } else if (options.fHorzFov > 0) {
        // The focal length is half the side over the tangent of half the angle; kPi / 360 both
        // halves the degrees and turns them into radians. 90 degrees across 36 mm gives 18 /
        // tan(45) = 18 mm, and held upright, across 24 mm, 12 mm.
        const double side = camera->bPortrait != 0 ? camera->fFilmHeight : camera->fFilmWidth;
        camera->fFocalLength =
            static_cast<float>(side / 2 / std::tan(options.fHorzFov * kPi / 360));
        source = "from the field of view given";
    } else if (!FromExif(options, firstPhotograph, camera, &source)) {
        source = "no focal length in the first photograph's EXIF data: the editor's default camera";
    }
    camera->fHorzFov = CameraHorizontalFov(*camera);
    *note = Described(*camera, source.c_str());
}
