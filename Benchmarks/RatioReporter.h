#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <fmt/format.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::bench {

// The console report, remembering each benchmark's time per iteration in seconds (the median when
// repeated) so that the ratios of chosen pairs can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using Pair = std::pair<std::string, std::string>; // measured, baseline

    RatioReporter(std::vector<Pair> pairs, std::size_t bytes) : pairs_(std::move(pairs)), bytes_(bytes) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool wanted = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (wanted && !run.error_occurred) {
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / unitsPerSecond(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        for (const auto& [name, baseline] : pairs_) {
            const auto found = seconds_.find(name);
            const auto base = seconds_.find(baseline);
            if (found != seconds_.end() && base != seconds_.end() && base->second > 0) {
                fmt::print("{} / {} over {} bytes: {:.2f}\n", name, baseline, bytes_,
                           found->second / base->second);
            }
        }
    }

private:
    static double unitsPerSecond(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e9;
        case benchmark::kMicrosecond:
            return 1e6;
        case benchmark::kMillisecond:
            return 1e3;
        case benchmark::kSecond:
            return 1;
        }
        return 1;
    }

    std::vector<Pair> pairs_;
    std::size_t bytes_;
    std::map<std::string, double> seconds_;
};

// Runs the benchmarks named on the command line and prints the ratios of `pairs` afterwards.
inline int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs, std::size_t bytes) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(std::move(pairs), bytes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace tessaro::bench
