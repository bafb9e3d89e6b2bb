/*
 * Attaches the text of one control-file line to its numbered slot in the panorama; every check
 * returns before anything is stored, so a failure leaves the record as it was.
 */
#include "kernel/control/link_values.h"

#include <cstring>

#include "kernel/control/handle_lookup.h"
#include "platform/memory.h"

namespace {

// A copy of the text of the line.
char *CopyText(const LinkLineParts &parts)
{
    // The extra byte holds the terminator, so even an empty text gives a non-null copy that marks
    // its number as taken.
    auto *copy = static_cast<char *>(PlatMalloc(parts.length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, parts.text, parts.length);
    copy[parts.length] = '\0';
    return copy;
}

} // namespace

int32_t ParseLinkValue(SvrHandle panorama, const char *line)
{
    SvrPanoramaInfo *pano = nullptr;
    int32_t status = LookUpRecord(panorama, &pano);
    if (status != SVR_OK)
        return svr_status_byte(status);
    if (pano == nullptr)
        return svr_status_code(kSiteLinkValue, SVR_NULL_HANDLE);
    if (line == nullptr)
        return svr_status_code(kSiteLinkValue, SVR_MISSING);

    LinkLineParts parts;
    // The cut has to succeed first, because its number indexes apszLink; a number already taken is
    // refused, which keeps the earlier copy.
    if (!CutLinkLine(line, &parts) || pano->apszLink[parts.number] != nullptr)
        return svr_status_code(kSiteLinkValue, SVR_LINK);

    char *text = CopyText(parts);
    if (text == nullptr)
        return svr_status_code(kSiteLinkValue, SVR_OUT_OF_MEMORY);
    pano->apszLink[parts.number] = text;
    pano->nLastLink = static_cast<uint8_t>(parts.number);
    return SVR_OK;
}
