/*
 * Classifies a line by substring tests on its cut name and value; the first match wins, so the
 * order of the tests decides lines that hold several keywords.
 */
#include "shared/control_text/line_rules.h"

namespace {

// The rules that test the name, in their order, before those that test the
// value.
struct NameRule {
    const char *keyword;
    LineRule rule;
};
// A name "link_value 3 send" also holds "end" but is a link value because that entry comes
// earlier.
constexpr NameRule kNameRules[] = {
    {"maximum_angle", LineRule::kMaximumAngle},
    {"upper_fov", LineRule::kUpperFov},
    {"lower_fov", LineRule::kLowerFov},
    {"link_value", LineRule::kLinkValue},
    {"begin_sprite", LineRule::kBeginSprite},
    {"begin_background", LineRule::kBeginBackground},
    {"begin_color", LineRule::kBeginColor},
    {"begin_depth", LineRule::kBeginDepth},
    {"begin_link", LineRule::kBeginLink},
    {"end", LineRule::kEnd},
};

} // namespace

LineRule RuleOfLine(const ControlLineParts &parts, bool readsAnnular)
{
    for (const NameRule &rule : kNameRules)
        if (Contains(parts.name, rule.keyword))
            return rule.rule;
    // Tested before "side", so "inside.jpg top" is a top image.
    if (Contains(parts.value, "top"))
        return LineRule::kTop;
    if (Contains(parts.value, "bottom"))
        return LineRule::kBottom;
    if (Contains(parts.name, "side"))
        return LineRule::kSide;
    if (Contains(parts.value, "panorama"))
        return LineRule::kPanorama;
    if (readsAnnular && Contains(parts.value, "circular"))
        return LineRule::kAnnular;
    return LineRule::kOther;
}
