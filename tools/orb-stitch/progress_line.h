/*
 * The program's progress on standard error, one line per stage (import,
 * build, align, balance, blend, save). On a terminal the stage's line is
 * redrawn in place with a bar, the percentage, the time elapsed and an
 * estimate of the time left, and stays when the stage ends; otherwise a
 * plain line is written as the stage starts, as it passes each quarter and
 * as it ends. Quiet prints no progress, only notes and errors.
 *
 * Percentages may arrive from worker threads; every call takes the
 * printer's lock.
 */
#ifndef TOOLS_ORB_STITCH_PROGRESS_LINE_H
#define TOOLS_ORB_STITCH_PROGRESS_LINE_H

#include <chrono>
#include <cstdio>
#include <mutex>

struct ProgressLine {
    std::FILE *pOut = stderr;
    bool bTerminal = false;
    bool bQuiet = false;
    std::mutex lock;
    const char *pszStage = nullptr;          // the stage under way, or null
    int nPercent = 0;                        // its last percentage
    int nPlainQuarter = -1;                  // last quarter written as a plain line
    bool bDrawn = false;                     // the terminal line shows the stage
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};

// Terminal or plain by whether out is a terminal.
void InitProgressLine(ProgressLine *line, std::FILE *out, bool quiet);

// A stage starts at 0 percent (ending the one under way, if any).
void BeginStage(ProgressLine *line, const char *stage);

// The stage under way has reached percent (0 to 100; never goes back).
void ShowPercent(ProgressLine *line, int percent);

// The stage under way ends at 100 percent.
void EndStage(ProgressLine *line);

// The stage under way stops short of its end (a failure or Ctrl-C): its
// line stays as it was.
void DropStage(ProgressLine *line);

// A line of text (a note or an error), kept apart from the progress line.
void PrintLine(ProgressLine *line, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
