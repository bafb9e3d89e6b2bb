#include "tools/orb-view/scene_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "editor/project/editor_paths.h"
#include "platform/memory.h"

namespace {

// A display window of the view's size: all the kernel reads of one when
// it converts window points.
SvrWinInfo ViewWindow(const ViewAim &aim)
{
    SvrWinInfo window{};
    window.nWidth = aim.nWidth;
    window.nHeight = aim.nHeight;
    return window;
}

// Reads name (in the current folder) into panorama; the reader lowers the
// extension of its own copy.
int ReadHere(SvrHandle panorama, const std::string &name)
{
    std::vector<char> copy(name.begin(), name.end());
    copy.push_back('\0');
    return SvrReadControlFile(panorama, copy.data());
}

} // namespace

int LoadScene(const std::string &path, int type, SvrHandle *panorama)
{
    *panorama = nullptr;
    SvrHandle made = nullptr;
    int status = SvrCreatePanorama(&made, type);
    if (status != 0)
        return svr_status_byte(status);
    // Views are true colour here, so images are read in full colour.
    SvrPromote24(made, 1);
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name = EnterFolderOf(path);
    status = here < 0 || name.empty() ? SVR_FILE : ReadHere(made, name);
    if (here >= 0) {
        if (fchdir(here) != 0 && status == 0)
            status = SVR_FILE;
        close(here);
    }
    if (status != 0) {
        SvrDestroyPanorama(made);
        return status;
    }
    *panorama = made;
    return 0;
}

float SceneExtent(SvrHandle panorama)
{
    const auto *record = static_cast<const SvrPanoramaInfo *>(panorama);
    return record->pOcta == nullptr && record->fMaxAngle > 0 ? record->fMaxAngle : 360.0f;
}

int AimView(SvrHandle panorama, const ViewAim &aim, SvrHandle *view)
{
    *view = nullptr;
    SvrHandle made = nullptr;
    int status = SvrCreateView(&made);
    if (status != 0)
        return status;
    SvrViewHome(made);
    auto *record = static_cast<SvrViewInfo *>(made);
    // The navigation turns an octahedral view's frame with its angles; the
    // first render would set the flag only after the view was aimed.
    record->bOctahedral = static_cast<const SvrPanoramaInfo *>(panorama)->pOcta != nullptr;
    float azimuth = std::fmod(aim.fAzimuth, 360.0f);
    SvrViewRightLeft(made, azimuth < 0 ? azimuth + 360.0f : azimuth);
    SvrViewUpDown(made, -aim.fElevation);
    // Any field of view the renderer takes, not only the navigation's 15 to 100.
    record->fFov = aim.fFov;
    *view = made;
    return 0;
}

int RenderView(SvrHandle panorama, SvrHandle view, const ViewAim &aim, bool antiAlias,
               SvrImageInfo **image)
{
    *image = nullptr;
    const SvrWinInfo window = ViewWindow(aim);
    SvrImageInfo *made = nullptr;
    int status = SvrCreateImage(&window, &made);
    if (status != 0)
        return svr_status_byte(status);
    status = SvrProjectImage(panorama, view, made, antiAlias ? SVR_RENDER_ANTIALIAS : 0);
    if (status != 0) {
        ReleaseImage(&made);
        return status;
    }
    *image = made;
    return 0;
}

int PickAt(SvrHandle panorama, SvrHandle view, const ViewAim &aim, int x, int y, int *number,
           std::string *text)
{
    *number = 0;
    text->clear();
    const SvrWinInfo window = ViewWindow(aim);
    SvrHandle pick = nullptr;
    int status = SvrCreateView(&pick);
    if (status != 0)
        return status;
    unsigned char found = 0;
    status = SvrViewFromXY(view, &window, x, y, pick);
    if (status == 0)
        status = SvrGetPickMask(panorama, pick, &found);
    SvrDestroyView(pick);
    if (status != 0)
        return status;
    *number = found;
    // Room for the whole text, however long the panorama holds it.
    const char *stored = static_cast<const SvrPanoramaInfo *>(panorama)->apszLink[found];
    std::vector<char> buffer(stored != nullptr ? std::strlen(stored) + 1 : 1, '\0');
    int has = 0;
    status = SvrGetPickInfo(panorama, found, &has, buffer.data());
    if (status == 0 && has)
        *text = buffer.data();
    return status;
}

void ReleaseImage(SvrImageInfo **image)
{
    if (*image == nullptr)
        return;
    SvrImageFree(*image);
    PlatFree(*image);
    *image = nullptr;
}

const char *SceneStatusText(int status, const std::string &path)
{
    // The reader's own test: a path without ".pan" is one panoramic image.
    const bool control = WithLowerExtension(path).find(".pan") != std::string::npos;
    switch (svr_status_byte(status)) {
    case SVR_OUT_OF_MEMORY: return "out of memory";
    case SVR_CONTROL_FILE: return "cannot be opened, or holds no colour image";
    case SVR_BLOCK_ORDER: return "a block keyword is out of place";
    case SVR_ANGLE_RANGE: return "an angle is out of range";
    case SVR_FORMAT: return "its images differ in pixel format, or one lacks its palette";
    case SVR_LINK: return "a hot-spot number is out of range or taken twice";
    case SVR_FILE: return control ? "an image it names cannot be opened or read"
                                  : "cannot be read as an image";
    case SVR_RANGE: return "a value in it is out of range";
    default: return "the kernel cannot read it";
    }
}
