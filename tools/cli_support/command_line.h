/*
 * What the command-line programs of tools/ share about their arguments:
 * CLI11's outcome turned into the programs' exit statuses (0 for --help and
 * --version, 2 for a usage error), and the "AxB" pairs of whole numbers that
 * sizes and points are written as.
 */
#ifndef TOOLS_CLI_SUPPORT_COMMAND_LINE_H
#define TOOLS_CLI_SUPPORT_COMMAND_LINE_H

#include <string>

#include <CLI/CLI.hpp>

#include "tools/cli_support/exit_status.h"

// The programs' version, the editor's label without its word.
inline constexpr const char *kToolVersion = "1.0.9";

// Parses the arguments into app. Returns -1 when the program goes on, else
// the status to exit with once CLI11 has printed the help, the version or
// the usage error.
int ParseCommandLine(CLI::App &app, int argc, char **argv);

// Two whole numbers joined by separator ("640x480", "12,34"), each from low
// to high. False, with *first and *second untouched, for anything else.
bool ParsePair(const std::string &text, char separator, int low, int high, int *first,
               int *second);

// A CLI11 check that the option's text is such a pair; form ("WxH") names
// it in the message.
CLI::Validator PairCheck(char separator, int low, int high, const std::string &form);

// "name-K.ext" for file K (1 to count) of path "name.ext", K with as many
// digits as count has; path itself when count is 1.
std::string NumberedPath(const std::string &path, int k, int count);

#endif
