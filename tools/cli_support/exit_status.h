/*
 * The exit statuses of every command-line program of tools/.
 */
#ifndef TOOLS_CLI_SUPPORT_EXIT_STATUS_H
#define TOOLS_CLI_SUPPORT_EXIT_STATUS_H

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // an input, the work or an output failed
inline constexpr int kExitUsage = 2;        // the command line is wrong
inline constexpr int kExitInterrupted = 130; // Ctrl-C: stopped, nothing written

#endif
