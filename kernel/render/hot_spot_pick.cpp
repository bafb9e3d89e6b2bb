// SvrGetPickMask and SvrGetPickInfo: the hot spot in a view's direction and
// its link text.
//
// The link map is read as a cylinder of its own, whatever the colour
// raster's size: its nLinkHeight rows are columns around the panorama's
// azimuth range, its nLinkWidth entries run down a column with the horizon
// at the middle one, xL = nLinkHeight / 2 pi columns to the radian (the
// panorama's share of a full turn spread over them). Beyond the map's top
// and bottom edges each cap counts as one hot spot, the first byte of its
// own link map.

#include <cmath>
#include <cstring>

#include "kernel/render/hot_spot_map.h"
#include "kernel/control/handle_lookup.h"
#include "kernel/render/render_output.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180;
// 1 / 360: the column scale of a full panorama.
constexpr double kPerFullTurn = 0.002777777777777778;

// The link row at elevation degrees (positive below the horizon): the
// truncated half of nLinkWidth + 2 xL tan(elevation), so -1 stands for any
// row above the map and nLinkWidth for any below it. An elevation at 90
// degrees either way, where the tangent explodes, lies beyond the edge its
// sign points to.
int64_t LinkRow(const SvrPanoramaInfo *pano, const SvrImageInfo *color, double elevation)
{
    double t = std::tan(elevation * kRadiansPerDegree) * color->nLinkHeight / kPi;
    if (pano->fMaxAngle > 0)
        t *= 360.0 / pano->fMaxAngle;
    return TruncClamped((color->nLinkWidth + t) / 2, -1, color->nLinkWidth);
}

// The link column at azimuth degrees: (nLinkHeight - 1) az over the
// panorama's extent, at most the last column. An azimuth below 0, which no
// navigation leaves but a caller may write, takes the first.
int64_t LinkColumn(const SvrPanoramaInfo *pano, const SvrImageInfo *color, double azimuth)
{
    double last = color->nLinkHeight - 1;
    double column = pano->fMaxAngle > 0 ? last * azimuth / pano->fMaxAngle
                                        : last * azimuth * kPerFullTurn;
    return TruncClamped(column, 0, static_cast<int64_t>(last));
}

// A cap is one hot spot: the first byte of its link map; none without one.
int CapHotSpot(const SvrImageInfo *cap, unsigned char *number)
{
    if (cap == nullptr || cap->pLink == nullptr)
        return SVR_OK;
    if (!LinkMapFits(cap))
        return SVR_RANGE;
    *number = cap->pLink[0];
    return SVR_OK;
}

} // namespace

// *number = the hot spot in view's direction (0: none); nLastLink when the
// panorama has no link map. 17 for no number; 7 for a null panorama, or a
// null view when the link map needs one; 16, with *number 0, for a view
// whose angles are not finite or a link map (the colour image's, or that of
// the cap looked at) whose size fields describe no buffer.
extern "C" SVR_API int SvrGetPickMask(SvrHandle panorama, SvrHandle view, unsigned char *number)
{
    if (number == nullptr)
        return SVR_MISSING;
    *number = 0;
    SvrPanoramaInfo *pano = nullptr;
    int status = LookUpRecord(panorama, &pano);
    if (status != SVR_OK)
        return svr_status_byte(status);
    SvrViewInfo *record = nullptr;
    status = LookUpRecord(view, &record);
    if (status != SVR_OK)
        return svr_status_byte(status);
    if (pano == nullptr)
        return SVR_NULL_HANDLE;

    const SvrImageInfo *color = pano->pColor;
    if (color == nullptr || color->pLink == nullptr) {
        *number = pano->nLastLink;
        return SVR_OK;
    }
    if (record == nullptr)
        return SVR_NULL_HANDLE;
    if (!LinkMapFits(color) || !std::isfinite(record->fAzimuth) ||
        !std::isfinite(record->fElevation))
        return SVR_RANGE;

    int64_t row = LinkRow(pano, color, record->fElevation);
    if (row < 0)
        return CapHotSpot(pano->pTop, number);
    if (row >= color->nLinkWidth)
        return CapHotSpot(pano->pBottom, number);
    int64_t column = LinkColumn(pano, color, record->fAzimuth);
    *number = color->pLink[column * color->nLinkWidth + row];
    return SVR_OK;
}

// *found = 1 and the link text of hot spot (number AND 0xFF) copied whole,
// with its terminating zero, into text (room for the longest link text);
// else *found = 0 and text empty. 11 when found or text is null, 7 for a
// null panorama (found and text are cleared first).
extern "C" SVR_API int SvrGetPickInfo(SvrHandle panorama, int number, int *found, char *text)
{
    if (found == nullptr || text == nullptr)
        return SVR_LINK;
    *found = 0;
    text[0] = '\0';
    SvrPanoramaInfo *pano = nullptr;
    int status = LookUpLiveRecord(panorama, &pano);
    if (status != SVR_OK)
        return status;
    const char *link = LinkText(pano, number);
    if (link != nullptr) {
        *found = 1;
        std::memcpy(text, link, std::strlen(link) + 1);
    }
    return SVR_OK;
}
