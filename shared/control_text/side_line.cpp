#include "shared/control_text/side_line.h"

namespace {

// Where "side" stands in a side line's name: the first one after a blank;
// else the first one at all.
size_t SideKeyword(const std::string &name)
{
    // In "inside.jpg side 0" this passes over the match at 2 and returns 11.
    for (size_t at = name.find("side"); at != std::string::npos; at = name.find("side", at + 1))
        if (at > 0 && (name[at - 1] == ' ' || name[at - 1] == '\t'))
            return at;
    return name.find("side");
}

} // namespace

bool CutSideLine(const ControlLineParts &parts, SideLineFields *fields)
{
    const std::string &name = parts.name;
    const size_t at = SideKeyword(name);
    size_t fileEnd = at;
    while (fileEnd > 0 && IsBlank(name[fileEnd - 1]))
        --fileEnd;
    size_t end = 0;
    if (!LeadingNumber(name, at + 4, &fields->left, &end))
        return false;
    // In "a.jpg side 0 90 vdiff=5" the value is "vdiff=5", so 90 is read from the name where the
    // left extent ended.
    if (Contains(parts.value, "vdiff=")) {
        if (!LeadingNumber(name, end, &fields->right) ||
            !NumberAfter(parts.value, "vdiff=", &fields->offset))
            return false;
    } else if (!LeadingNumber(parts.value, 0, &fields->right)) {
        return false;
    }
    fields->file = name.substr(0, fileEnd);
    return true;
}
