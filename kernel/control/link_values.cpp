#include "kernel/control/link_values.h"

#include <cstring>

#include "kernel/control/handle_lookup.h"
#include "platform/memory.h"

namespace {

constexpr const char *kLinkKeyword = "link_value";
constexpr int32_t kFirstHotSpot = 1;
constexpr int32_t kLastHotSpot = 255;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *SkipBlanks(const char *text)
{
    while (IsBlank(*text))
        ++text;
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the decimal number at *text and moves past its digits. Numbers
// beyond the last hot spot are held at one past it, so that long runs of
// digits cannot overflow. -1 when there are no digits.
int32_t ReadNumber(const char **text)
{
    const char *at = *text;
    if (!IsDigit(*at))
        return -1;
    int32_t number = 0;
    for (; IsDigit(*at); ++at)
        number = number > kLastHotSpot ? number : number * 10 + (*at - '0');
    *text = at;
    return number;
}

// A copy of the text less its trailing blanks.
char *CopyTrimmed(const char *text)
{
    size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1]))
        --length;
    auto *copy = static_cast<char *>(PlatMalloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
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

    const char *keyword = std::strstr(line, kLinkKeyword);
    if (keyword == nullptr)
        return svr_status_code(kSiteLinkValue, SVR_LINK);
    const char *at = SkipBlanks(keyword + std::strlen(kLinkKeyword));
    int32_t number = ReadNumber(&at);
    if (number < kFirstHotSpot || number > kLastHotSpot || pano->apszLink[number] != nullptr)
        return svr_status_code(kSiteLinkValue, SVR_LINK);

    char *text = CopyTrimmed(SkipBlanks(at));
    if (text == nullptr)
        return svr_status_code(kSiteLinkValue, SVR_OUT_OF_MEMORY);
    pano->apszLink[number] = text;
    pano->nLastLink = static_cast<uint8_t>(number);
    return SVR_OK;
}
