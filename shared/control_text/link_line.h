/*
 * The line of a hot-spot link value, "... link_value N text": after the
 * first "link_value" come blanks, the decimal hot-spot number N, blanks and
 * the text, which runs to the end of the line less its trailing blanks (it
 * may be empty). Both readers store the text; the editor also decodes it.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_LINK_LINE_H
#define SHARED_CONTROL_TEXT_LINK_LINE_H

#include <cstddef>
#include <cstdint>

// Failure site of the link-value parsers.
inline constexpr int32_t kSiteLinkValue = 5001;

struct LinkLineParts {
    int32_t number = 0;         // 1 to 255
    const char *text = nullptr; // within the line
    size_t length = 0;          // without the trailing blanks
};

// False when line holds no "link_value", or no number follows it, or the
// number lies outside 1 to 255.
bool CutLinkLine(const char *line, LinkLineParts *parts);

// The first character of text that is not a blank (space, TAB, CR, LF, VT,
// FF).
const char *SkipLinkBlanks(const char *text);

#endif
