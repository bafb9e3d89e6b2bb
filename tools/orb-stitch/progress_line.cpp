/*
 * Prints the progress of one stage at a time, as a redrawn bar on a terminal and as plain lines
 * elsewhere. BeginStage, ShowPercent and EndStage change the state and pass it to Show, which
 * picks the form and limits how often it prints. The functions that work on a stage or print a
 * line take the lock, while the helpers above them expect it to be held: the mutex is not
 * recursive, so a helper that locked it again would hang. InitProgressLine takes no lock and
 * belongs before any sharing between threads.
 */
#include "tools/orb-stitch/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBarWidth = 24;
constexpr auto kRedrawPeriod = std::chrono::milliseconds(80);

double Seconds(Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

// "m:ss.s".
std::string Clocked(double seconds)
{
    // Rounded to whole tenths before it is split, so 59.96 s becomes 600 tenths and prints as
    // "1:00.0", never as "0:60.0".
    const int tenths = static_cast<int>(seconds * 10 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// The estimate of what remains, from the pace so far.
std::string Remaining(double elapsed, int percent)
{
    if (percent <= 0)
        return "?";
    // Assumes an even pace: 10 s for 25 percent leaves 10 * 75 / 25 = 30 s. The test above keeps a
    // stage at 0 percent from dividing by zero.
    return Clocked(elapsed * (100 - percent) / percent);
}

void DrawTerminal(ProgressLine *line)
{
    const double elapsed = Seconds(Clock::now() - line->start);
    char bar[kBarWidth + 1];
    // Integer division rounds down, so 99 percent fills 23 of the 24 cells and only 100 fills the
    // bar.
    const int filled = line->nPercent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    // Returns to the line's start and erases it, so that a shorter text leaves no remains of a
    // longer one.
    std::fprintf(line->pOut, "\r\033[K%-8s [%s] %3d%%  %s elapsed  %s left", line->pszStage, bar,
                 line->nPercent, Clocked(elapsed).c_str(),
                 Remaining(elapsed, line->nPercent).c_str());
    std::fflush(line->pOut);
    line->bDrawn = true;
    line->lastDraw = Clock::now();
}

void WritePlain(ProgressLine *line)
{
    // One line per quarter reached: 60 percent gives 2 and prints as 50%. A jump from 10 to 80
    // percent writes only the line for 75%.
    const int quarter = line->nPercent / 25;
    if (quarter == line->nPlainQuarter)
        return;
    line->nPlainQuarter = quarter;
    const double elapsed = Seconds(Clock::now() - line->start);
    if (line->nPercent >= 100)
        std::fprintf(line->pOut, "%-8s 100%%  done in %.2f s\n", line->pszStage, elapsed);
    else
        std::fprintf(line->pOut, "%-8s %3d%%  %.2f s elapsed, %s left\n", line->pszStage,
                     quarter * 25, elapsed, Remaining(elapsed, line->nPercent).c_str());
    std::fflush(line->pOut);
}

void Show(ProgressLine *line, bool force)
{
    if (line->bQuiet || line->pszStage == nullptr)
        return;
    if (!line->bTerminal)
        WritePlain(line);
    else if (force || Clock::now() - line->lastDraw >= kRedrawPeriod)
        DrawTerminal(line);
}

void End(ProgressLine *line)
{
    if (line->pszStage == nullptr)
        return;
    // Set before Show so that the last line reads 100%. In plain form, a stage that has already
    // reported 100 gets no second line, as its quarter is unchanged.
    line->nPercent = 100;
    Show(line, true);
    if (line->bTerminal && line->bDrawn)
        std::fputc('\n', line->pOut);
    line->bDrawn = false;
    line->pszStage = nullptr;
}

} // namespace

void InitProgressLine(ProgressLine *line, std::FILE *out, bool quiet)
{
    line->pOut = out;
    line->bQuiet = quiet;
    line->bTerminal = isatty(fileno(out)) != 0;
}

void BeginStage(ProgressLine *line, const char *stage)
{
    std::lock_guard<std::mutex> hold(line->lock);
    End(line);
    line->pszStage = stage;
    line->nPercent = 0;
    // Differs from quarter 0, so the plain form writes a line as the stage starts.
    line->nPlainQuarter = -1;
    line->start = Clock::now();
    Show(line, true);
}

void ShowPercent(ProgressLine *line, int percent)
{
    std::lock_guard<std::mutex> hold(line->lock);
    percent = std::clamp(percent, 0, 100);
    // Worker threads may report out of order; a lower or repeated value is dropped, as is one that
    // arrives when no stage is under way.
    if (line->pszStage == nullptr || percent <= line->nPercent)
        return;
    line->nPercent = percent;
    Show(line, false);
}

void EndStage(ProgressLine *line)
{
    std::lock_guard<std::mutex> hold(line->lock);
    End(line);
}

void DropStage(ProgressLine *line)
{
    std::lock_guard<std::mutex> hold(line->lock);
    // End is not used here because it would show the stage as done at 100 percent; only the cursor
    // is moved off the bar.
    if (line->bTerminal && line->bDrawn)
        std::fputc('\n', line->pOut);
    line->bDrawn = false;
    line->pszStage = nullptr;
}

void PrintLine(ProgressLine *line, const char *format, ...)
{
    std::lock_guard<std::mutex> hold(line->lock);
    // The bar is erased, the text takes its line, and the bar is drawn again below. Quiet mode
    // does not stop the text, since bQuiet is tested only in Show.
    if (line->bDrawn)
        std::fputs("\r\033[K", line->pOut);
    va_list args;
    va_start(args, format);
    std::vfprintf(line->pOut, format, args);
    va_end(args);
    std::fputc('\n', line->pOut);
    if (line->bDrawn)
        DrawTerminal(line);
    std::fflush(line->pOut);
}
