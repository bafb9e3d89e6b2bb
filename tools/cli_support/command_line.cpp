/*
 * Turns a command line into an exit status or leave to go on, and reads the number pairs given to
 * options. Whole and decimal pairs share one template, which reaches the matching number reader by
 * overload. The option checks run that same parser, so a text they accept also parses later under
 * the same separator and bounds.
 */
#include "tools/cli_support/command_line.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int ParseCommandLine(CLI::App &app, int argc, char **argv, const std::function<int()> &complete)
{
    app.set_version_flag("--version", app.get_name() + " " + kToolVersion);
    // CLI::Success derives from CLI::ParseError, so it is caught first; otherwise --help and
    // --version would end as usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &done) {
        return app.exit(done);
    } catch (const CLI::ParseError &wrong) {
        // CLI11's own code for the error is dropped, so each parse error ends in the same status.
        app.exit(wrong);
        return kExitUsage;
    }
    return complete();
}

int UsageError(const CLI::App &app, const char *format, ...)
{
    std::fprintf(stderr, "%s: ", app.get_name().c_str());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nRun with --help for more information.\n");
    return kExitUsage;
}

namespace {

// A whole decimal number from low to high at *text, which moves past it.
bool ParseNumber(const char **text, int low, int high, int *value)
{
    // strtol would skip spaces and take a sign; asking for a digit first refuses " 5" and "-5".
    if (**text < '0' || **text > '9')
        return false;
    char *end = nullptr;
    // strtol tells overflow through errno and does not clear it on success, so an older error
    // would refuse a good number.
    errno = 0;
    const long number = std::strtol(*text, &end, 10);
    if (errno != 0 || number < low || number > high)
        return false;
    *text = end;
    *value = static_cast<int>(number);
    return true;
}

// A number of digits and at most one point ("36", "23.6", ".5") from low to
// high at *text, which moves past it.
bool ParseNumber(const char **text, float low, float high, float *value)
{
    // strtof sees only digits and points, so it cannot take an exponent, a sign or "inf".
    const char *end = *text;
    while ((*end >= '0' && *end <= '9') || *end == '.')
        ++end;
    const std::string digits(*text, end);
    char *stop = nullptr;
    const float number = std::strtof(digits.c_str(), &stop);
    // "1.2.3" stops at its second point and "." converts nothing; an empty run leaves *stop at the
    // end, so it needs its own test.
    if (digits.empty() || *stop != '\0' || !(number >= low && number <= high))
        return false;
    *text = end;
    *value = number;
    return true;
}

template <typename Number>
bool ParsePairOf(const std::string &text, char separator, Number low, Number high,
                 Number *first, Number *second)
{
    const char *at = text.c_str();
    Number a = 0;
    Number b = 0;
    // For "640x480" the first read stops at the x, the step passes it, and the second must reach
    // the end: "640x480x" fails. Locals keep the caller's values untouched on failure.
    if (!ParseNumber(&at, low, high, &a) || *at++ != separator ||
        !ParseNumber(&at, low, high, &b) || *at != '\0')
        return false;
    *first = a;
    *second = b;
    return true;
}

std::string Shown(int number)
{
    return std::to_string(number);
}

std::string Shown(float number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

template <typename Number>
CLI::Validator PairCheckOf(char separator, Number low, Number high, const std::string &form)
{
    // Captured by copy, since the check runs after this call has returned; an empty string means
    // the text is accepted.
    return CLI::Validator(
        [=](std::string &text) -> std::string {
            Number a = 0;
            Number b = 0;
            if (ParsePairOf(text, separator, low, high, &a, &b))
                return {};
            return "expected " + form + ", each from " + Shown(low) + " to " + Shown(high) +
                   ", not \"" + text + "\"";
        },
        form);
}

} // namespace

bool ParsePair(const std::string &text, char separator, int low, int high, int *first,
               int *second)
{
    return ParsePairOf(text, separator, low, high, first, second);
}

bool ParsePair(const std::string &text, char separator, float low, float high, float *first,
               float *second)
{
    return ParsePairOf(text, separator, low, high, first, second);
}

CLI::Validator PairCheck(char separator, int low, int high, const std::string &form)
{
    return PairCheckOf(separator, low, high, form);
}

CLI::Validator PairCheck(char separator, float low, float high, const std::string &form)
{
    return PairCheckOf(separator, low, high, form);
}

std::string NumberedPath(const std::string &path, int k, int count)
{
    if (count == 1)
        return path;
    const size_t slash = path.rfind('/');
    // A point counts only after the name's first character: "out.d/view" and ".png" get the number
    // at their end. For "out/view.tif", 7 of 12, name is 4, dot 8 and digits 2, giving
    // "out/view-07.tif".
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name)
        dot = path.size();
    const int digits = static_cast<int>(std::to_string(count).size());
    char number[16];
    std::snprintf(number, sizeof number, "-%0*d", digits, k);
    return path.substr(0, dot) + number + path.substr(dot);
}
