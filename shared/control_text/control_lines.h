/*
 * Lines of a control file as both readers see them: cut into name and
 * value, and scanned for the numbers that follow keywords. Keywords are
 * found by substring search, so these helpers work on whole texts. How a
 * line is read from the file is each reader's own.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_CONTROL_LINES_H
#define SHARED_CONTROL_TEXT_CONTROL_LINES_H

#include <cstddef>
#include <string>

#include "shared/control_text/truncation.h"

// A line cut after its surrounding blanks are set aside: the value is the
// last blank-separated token, the name everything before it, trimmed. A line
// of one token has that token as its name and an empty value.
struct ControlLineParts {
    std::string name;
    std::string value;
};
ControlLineParts CutControlLine(const std::string &line);

// True for a line the readers skip: fewer than two characters, or "#" first.
bool IsIgnoredControlLine(const std::string &line);

bool Contains(const std::string &text, const char *key);

// Space, tab, line feed, vertical tab, form feed or carriage return, in any
// locale.
bool IsBlank(char c);

// The number that starts right after the first occurrence of key in text
// (leading blanks allowed). False when key is absent or no number follows.
bool NumberAfter(const std::string &text, const char *key, double *number);

// The finite number at text[from] (leading blanks allowed), and where it
// ends when end is not null. False when no number starts there.
bool LeadingNumber(const std::string &text, size_t from, double *number, size_t *end = nullptr);

// Lower-cases path from its last "." to the end, or all of it when it has
// no ".", in place: both readers lower a path's extension where the caller
// sees it.
void LowerExtension(char *path);

#endif
