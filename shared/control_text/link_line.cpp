#include "shared/control_text/link_line.h"

#include <cstring>

#include "shared/control_text/control_lines.h"

namespace {

constexpr const char *kLinkKeyword = "link_value";
constexpr int32_t kFirstHotSpot = 1;
constexpr int32_t kLastHotSpot = 255;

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

} // namespace

const char *SkipLinkBlanks(const char *text)
{
    while (IsBlank(*text))
        ++text;
    return text;
}

bool CutLinkLine(const char *line, LinkLineParts *parts)
{
    const char *keyword = std::strstr(line, kLinkKeyword);
    if (keyword == nullptr)
        return false;
    const char *at = SkipLinkBlanks(keyword + std::strlen(kLinkKeyword));
    int32_t number = ReadNumber(&at);
    if (number < kFirstHotSpot || number > kLastHotSpot)
        return false;
    const char *text = SkipLinkBlanks(at);
    size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1]))
        --length;
    *parts = {number, text, length};
    return true;
}
