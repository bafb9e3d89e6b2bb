/*
 * Cuts control lines into name and value and parses the numbers behind keywords, keeping no state
 * between calls. NumberAfter only locates the key; LeadingNumber then does the parsing and
 * checking from the position behind it.
 */
#include "shared/control_text/control_lines.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

ControlLineParts CutControlLine(const std::string &line)
{
    size_t begin = 0;
    size_t end = line.size();
    while (begin < end && IsBlank(line[begin]))
        ++begin;
    while (end > begin && IsBlank(line[end - 1]))
        --end;
    // Scanning from the right leaves blanks inside the name: "a.jpg side 45 40" gives value "40"
    // and name "a.jpg side 45".
    size_t valueBegin = end;
    while (valueBegin > begin && !IsBlank(line[valueBegin - 1]))
        --valueBegin;
    ControlLineParts parts;
    if (valueBegin == begin) {
        parts.name = line.substr(begin, end - begin);
        return parts;
    }
    parts.value = line.substr(valueBegin, end - valueBegin);
    size_t nameEnd = valueBegin;
    while (nameEnd > begin && IsBlank(line[nameEnd - 1]))
        --nameEnd;
    parts.name = line.substr(begin, nameEnd - begin);
    return parts;
}

bool IsIgnoredControlLine(const std::string &line)
{
    return line.size() < 2 || line[0] == '#';
}

bool Contains(const std::string &text, const char *key)
{
    return text.find(key) != std::string::npos;
}

bool LeadingNumber(const std::string &text, size_t from, double *number, size_t *end)
{
    // A from equal to the size is allowed: strtod then meets the terminator and consumes nothing.
    if (from > text.size())
        return false;
    const char *start = text.c_str() + from;
    char *stop = nullptr;
    double parsed = std::strtod(start, &stop);
    // strtod also accepts "inf" and "nan" and overflows to infinity; these fail here, before
    // *number is written.
    if (stop == start || !std::isfinite(parsed))
        return false;
    *number = parsed;
    if (end != nullptr)
        *end = from + static_cast<size_t>(stop - start);
    return true;
}

bool NumberAfter(const std::string &text, const char *key, double *number)
{
    size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    return LeadingNumber(text, at + std::strlen(key), number);
}

void LowerExtension(char *path)
{
    char *dot = std::strrchr(path, '.');
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char *c = dot != nullptr ? dot : path; *c != '\0'; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}
