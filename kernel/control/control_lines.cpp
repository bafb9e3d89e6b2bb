/*
 * Splits a control file into lines by reading it one character at a time, so empty lines never
 * reach the caller and an overlong run comes back in pieces.
 */
#include "kernel/control/control_lines.h"

namespace {

bool IsLineCharacter(int c)
{
    return c >= 32 || c == '\t';
}

} // namespace

bool ReadControlLine(std::FILE *file, std::string *line)
{
    line->clear();
    int c = std::fgetc(file);
    while (c != EOF && !IsLineCharacter(c))
        c = std::fgetc(file);
    if (c == EOF)
        return false;
    while (c != EOF && IsLineCharacter(c)) {
        line->push_back(static_cast<char>(c));
        if (line->size() == static_cast<size_t>(kControlLineMax))
            return true; // the next character starts the next line
        c = std::fgetc(file);
    }
    return true;
}
