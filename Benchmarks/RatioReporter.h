#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <fmt/format.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::bench {

// The console report, remembering each benchmark's wall and CPU time per iteration in seconds (the median
// when repeated) so that the ratios of chosen pairs can be printed at the end.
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
                cpuSeconds_[run.run_name.function_name] =
                    run.GetAdjustedCPUTime() / unitsPerSecond(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One operation measured at two sizes: the time per entry at each and their ratio, which stays near 1
    // while the work grows linearly with the entries.
    struct Scaling {
        std::string small;
        std::size_t smallEntries;
        std::string large;
        std::size_t largeEntries;
    };

    void printScaling(const std::vector<Scaling>& scalings) const {
        for (const Scaling& scaling : scalings) {
            const auto small = seconds_.find(scaling.small);
            const auto large = seconds_.find(scaling.large);
            if (small == seconds_.end() || large == seconds_.end() || small->second <= 0) {
                continue;
            }
            const double perSmall = small->second / static_cast<double>(scaling.smallEntries);
            const double perLarge = large->second / static_cast<double>(scaling.largeEntries);
            fmt::print("{}: {:.3f} us per entry at {} entries, {} at {}: {:.3f} us per entry; ratio {:.2f}",
                       scaling.large, perLarge * 1e6, scaling.largeEntries, scaling.small,
                       scaling.smallEntries, perSmall * 1e6, perLarge / perSmall);
            const double cpuSmall = cpuSeconds_.at(scaling.small) / static_cast<double>(scaling.smallEntries);
            const double cpuLarge = cpuSeconds_.at(scaling.large) / static_cast<double>(scaling.largeEntries);
            if (cpuSmall > 0) {
                fmt::print(" (CPU {:.2f})", cpuLarge / cpuSmall);
            }
            fmt::print("\n");
        }
    }

    void printRatios() const {
        for (const auto& [name, baseline] : pairs_) {
            const auto found = seconds_.find(name);
            const auto base = seconds_.find(baseline);
            if (found != seconds_.end() && base != seconds_.end() && base->second > 0) {
                fmt::print("{} / {} over {} bytes: {:.2f}", name, baseline, bytes_,
                           found->second / base->second);
                const double cpu = cpuSeconds_.at(name);
                const double cpuBase = cpuSeconds_.at(baseline);
                if (cpuBase > 0) {
                    fmt::print(" (CPU {:.2f})", cpu / cpuBase);
                }
                fmt::print("\n");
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
    std::map<std::string, double> seconds_;    // wall time
    std::map<std::string, double> cpuSeconds_; // CPU time, of the whole process where a benchmark asks for it
};

// How a program's benchmarks begin: after an untimed warm-up, or at once, where each run is one action whose
// own time is measured by hand and repeating it would only wait longer.
enum class WarmUp { untimedRun, none };

// Runs the benchmarks named on the command line and prints the ratios of `pairs` afterwards.
// With `scalings`, also prints each operation's time per entry at its two sizes.
inline int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs, std::size_t bytes,
                         const std::vector<RatioReporter::Scaling>& scalings = {},
                         WarmUp warmUp = WarmUp::untimedRun) {
    // Every benchmark runs with the allocator as the window has it: glibc's own thresholds, which rise once
    // a large block is freed, as they do in the window after its first file. Pinning them (mallopt) would
    // switch that adjustment off and hand every block from 128 KB on to the system at each free, so that
    // each read buffer is faulted in afresh: a state the window is never in.
    // For the same reason every benchmark first runs untimed for a moment: the side registered first would
    // otherwise meet the fresh heap of the process alone, every page of its first buffers faulted in, and
    // the side after it a heap the first one had grown. A warm-up time given on the command line decides.
    static char warmUpTime[] = "--benchmark_min_warmup_time=0.2";
    std::vector<char*> arguments(argv, argv + argc);
    if (warmUp == WarmUp::untimedRun) {
        arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), warmUpTime);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    RatioReporter reporter(std::move(pairs), bytes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    reporter.printScaling(scalings);
    benchmark::Shutdown();
    return 0;
}

} // namespace tessaro::bench
