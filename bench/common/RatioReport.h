#pragma once
// Google Benchmark with ratios: the console report as usual, and afterwards
// each named pair of benchmarks as a ratio of their real times measured in
// the same run ("SetData / parse alone: 1.84").

#include <benchmark/benchmark.h>

#include "bench/common/Goal.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace hlv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal; a report piped to a file stays plain text.
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            seconds_[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
    }

    // Seconds per iteration of a benchmark by its full name, or 0 when it did not run.
    double Seconds(const std::string& name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }

    // Prints "label: a / b = ratio" for each pair that ran; a fourth entry
    // is the goal ("<= 1.5", ">= 4"), printed with whether this run met it.
    void PrintRatios(const char* title, const std::vector<std::vector<std::string>>& pairs) const {
        std::printf("\n%s\n", title);
        for (const auto& p : pairs) {
            double a = Seconds(p[0]), b = Seconds(p[1]);
            if (a <= 0 || b <= 0) continue;
            std::printf("  %-58s %8.2f   (%s / %s)%s\n", p[2].c_str(), a / b, p[0].c_str(), p[1].c_str(),
                        p.size() > 3 ? GoalText(a / b, p[3]).c_str() : "");
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> seconds_;
};

// Runs the registered benchmarks with this reporter; answers it for the ratios.
inline RatioReporter& RunAll(int argc, char** argv) {
    static RatioReporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter;
}

}  // namespace hlv::bench
