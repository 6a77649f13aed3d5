#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace quenli::bench {

/// The console table, and after each run one line a script can read:
///   quenli-bench name=<run> time_<unit>=<wall> cpu_<unit>=<cpu> <counter>=<value>...
/// (`grep '^quenli-bench '`; names and values never hold spaces).
class ResultLineReporter final : public benchmark::ConsoleReporter {
public:
    /// Without colours, whose escapes would start the next line.
    ResultLineReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            std::string line = "quenli-bench name=" + run.benchmark_name();
            if (run.error_occurred) {
                line += " skipped=1";
            } else {
                const std::string unit = benchmark::GetTimeUnitString(run.time_unit);
                line += " time_" + unit + "=" + number(run.GetAdjustedRealTime());
                line += " cpu_" + unit + "=" + number(run.GetAdjustedCPUTime());
                for (const auto &[name, counter] : run.counters)
                    line += " " + name + "=" + number(counter.value);
            }
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        }
    }

private:
    static std::string number(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        return text;
    }
};

/// Runs the benchmarks the command line selects with the reporter above.
inline void runBenchmarks()
{
    ResultLineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace quenli::bench
