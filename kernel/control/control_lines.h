/*
 * Lines of a control file as the kernel reads them from the file; cutting
 * and scanning them is shared with the editor's reader (control_lines.h of
 * shared/control_text).
 */
#ifndef KERNEL_CONTROL_CONTROL_LINES_H
#define KERNEL_CONTROL_CONTROL_LINES_H

#include <cstdio>
#include <string>

#include "shared/control_text/control_lines.h"

// A line holds at most this many characters; the next one starts a new line.
inline constexpr int kControlLineMax = 254;

// Reads the next line: a run of characters of code 32 and above or TAB. Any
// other control character ends a line, and runs of them are skipped. False
// at the end of the file.
bool ReadControlLine(std::FILE *file, std::string *line);

#endif
