// The console report of a benchmark program, followed by one line per
// comparison of two benchmarks measured in the same run. With repetitions the
// median stands for a benchmark, otherwise its single run. Colours only on a
// terminal, so that saved output stays plain text.
#ifndef BENCH_RATIO_REPORTER_H
#define BENCH_RATIO_REPORTER_H

#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// Two benchmarks by their full names ("BM_CylinderFast/1920/1080").
// A speed comparison prints how many times faster the subject is than the
// peer; a time comparison how many times the peer's time the subject takes
// (for a floor such as a memset of the same bytes).
struct Comparison {
    std::string label;
    std::string subject;
    std::string peer;
    bool asTime = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Comparison> comparisons)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular),
          m_comparisons(std::move(comparisons))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // A median replaces the single repetitions that came before it.
            if (median || !m_seconds.count(name) || !m_fromMedian[name]) {
                m_seconds[name] = run.GetAdjustedRealTime();
                m_fromMedian[name] = median;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Through the report's own stream, so that the lines stay in order
        // when the output is piped.
        std::ostream &out = GetOutputStream();
        for (const Comparison &c : m_comparisons) {
            auto subject = m_seconds.find(c.subject);
            auto peer = m_seconds.find(c.peer);
            if (subject == m_seconds.end())
                continue; // filtered out of this run
            if (peer == m_seconds.end()) {
                out << c.label << ": no " << c.peer << " in this run\n";
                continue;
            }
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.2f",
                          c.asTime ? subject->second / peer->second
                                   : peer->second / subject->second);
            out << c.label << ": " << ratio << (c.asTime ? " times the time\n" : " times as fast\n");
        }
        out.flush();
    }

private:
    std::vector<Comparison> m_comparisons;
    std::map<std::string, double> m_seconds;
    std::map<std::string, bool> m_fromMedian;
};

// Runs the program's benchmarks with this reporter; the program's main.
inline int RunWithRatios(int argc, char **argv, std::vector<Comparison> comparisons)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

#endif
