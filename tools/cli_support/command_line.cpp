#include "tools/cli_support/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int ParseCommandLine(CLI::App &app, int argc, char **argv)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &done) {
        return app.exit(done);
    } catch (const CLI::ParseError &wrong) {
        app.exit(wrong);
        return kExitUsage;
    }
    return -1;
}

namespace {

// A whole decimal number from low to high at *text, which moves past it.
bool ParseWhole(const char **text, int low, int high, int *value)
{
    if (**text < '0' || **text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    const long number = std::strtol(*text, &end, 10);
    if (errno != 0 || number < low || number > high)
        return false;
    *text = end;
    *value = static_cast<int>(number);
    return true;
}

} // namespace

bool ParsePair(const std::string &text, char separator, int low, int high, int *first,
               int *second)
{
    const char *at = text.c_str();
    int a = 0;
    int b = 0;
    if (!ParseWhole(&at, low, high, &a) || *at++ != separator ||
        !ParseWhole(&at, low, high, &b) || *at != '\0')
        return false;
    *first = a;
    *second = b;
    return true;
}

CLI::Validator PairCheck(char separator, int low, int high, const std::string &form)
{
    return CLI::Validator(
        [=](std::string &text) -> std::string {
            int a = 0;
            int b = 0;
            if (ParsePair(text, separator, low, high, &a, &b))
                return {};
            return "expected " + form + ", each from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + text + "\"";
        },
        form);
}

std::string NumberedPath(const std::string &path, int k, int count)
{
    if (count == 1)
        return path;
    const size_t slash = path.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name)
        dot = path.size();
    const int digits = static_cast<int>(std::to_string(count).size());
    char number[16];
    std::snprintf(number, sizeof number, "-%0*d", digits, k);
    return path.substr(0, dot) + number + path.substr(dot);
}
