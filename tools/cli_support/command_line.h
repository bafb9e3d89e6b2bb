/*
 * What the command-line programs of tools/ share about their arguments:
 * CLI11's outcome turned into the programs' exit statuses (0 for --help and
 * --version, 2 for a usage error), the usage errors of their own checks,
 * and the "AxB" pairs of numbers that sizes and points are written as.
 */
#ifndef TOOLS_CLI_SUPPORT_COMMAND_LINE_H
#define TOOLS_CLI_SUPPORT_COMMAND_LINE_H

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/cli_support/exit_status.h"

// The programs' version, the editor's label without its word.
inline constexpr const char *kToolVersion = "1.0.9";

// Gives app the --version flag ("NAME VERSION"), parses the arguments into
// it and, when CLI11 takes them, runs complete: the program's checks that
// span options or that CLI11 cannot make, -1 when they pass, else the status
// to exit with. Returns -1 when the program goes on, else the status to exit
// with once the help, the version or the usage error is printed.
int ParseCommandLine(CLI::App &app, int argc, char **argv, const std::function<int()> &complete);

// Prints "NAME: " and the message on standard error, with the hint that
// --help says more; returns kExitUsage.
[[gnu::format(printf, 2, 3)]] int UsageError(const CLI::App &app, const char *format, ...);

// Two numbers joined by separator, each from low to high: whole numbers
// ("640x480", "12,34") or decimal ones ("23.6x15.6"). False, with *first and
// *second untouched, for anything else.
bool ParsePair(const std::string &text, char separator, int low, int high, int *first,
               int *second);
bool ParsePair(const std::string &text, char separator, float low, float high, float *first,
               float *second);

// A CLI11 check that the option's text is such a pair; form ("WxH") names
// it in the message.
CLI::Validator PairCheck(char separator, int low, int high, const std::string &form);
CLI::Validator PairCheck(char separator, float low, float high, const std::string &form);

// "name-K.ext" for file K (1 to count) of path "name.ext", K with as many
// digits as count has; path itself when count is 1.
std::string NumberedPath(const std::string &path, int k, int count);

#endif
