/*
 * Lines of a control file: reading them, cutting them into name and value,
 * and reading the numbers that follow keywords. Keywords are found by
 * substring search, so these helpers work on whole texts.
 */
#ifndef KERNEL_CONTROL_CONTROL_LINES_H
#define KERNEL_CONTROL_CONTROL_LINES_H

#include <cstdio>
#include <string>

// A line holds at most this many characters; the next one starts a new line.
inline constexpr int kControlLineMax = 254;

// Reads the next line: a run of characters of code 32 and above or TAB. Any
// other control character ends a line, and runs of them are skipped. False
// at the end of the file.
bool ReadControlLine(std::FILE *file, std::string *line);

// A line cut after its surrounding blanks are set aside: the value is the
// last blank-separated token, the name everything before it, trimmed. A line
// of one token has that token as its name and an empty value.
struct ControlLineParts {
    std::string name;
    std::string value;
};
ControlLineParts CutControlLine(const std::string &line);

// True for a line the reader skips: fewer than two characters, or "#" first.
bool IsIgnoredControlLine(const std::string &line);

bool Contains(const std::string &text, const char *key);

// The number that starts right after the first occurrence of key in text
// (leading blanks allowed). False when key is absent or no number follows.
bool NumberAfter(const std::string &text, const char *key, double *number);

// The number at the start of text (leading blanks allowed), and where it
// ends. False when text does not start with a number.
bool LeadingNumber(const std::string &text, size_t from, double *number, size_t *end);

// Truncates toward zero into the int range, saturating at its ends.
int TruncToInt(double value);

// Lower-cases text from its last "." to the end, or all of it when it has no
// ".", in place.
void LowerExtension(char *path);

#endif
