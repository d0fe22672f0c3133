// The sample-file audit of a bank script that lists many missing multisamples, against reading that
// script alone, at 1,000 and 100,000 entries and at the reader's own line limit: the audit's time per
// entry must not grow with the number of entries.
#include "Benchmarks/RatioReporter.h"
#include "Samples/KSCSampleFileAuditor.h"
#include "Samples/KSCSamplingReader.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <map>
#include <memory>

namespace tessaro {
namespace {

constexpr std::size_t kSmall = 1'000;
constexpr std::size_t kLarge = 100'000;
// As many entries as the reader's line limit allows: 262,143 lines in all with the three header lines
// and the empty piece after the last line break.
constexpr std::size_t kLimit = 262'139;

// One script per size, written once before any timing; the bank folder stays empty, so every entry is a
// missing file.
const std::filesystem::path& script(std::size_t entries) {
    static const auto folder = std::make_unique<test::TemporaryDirectory>();
    static std::map<std::size_t, std::filesystem::path> scripts;
    auto& path = scripts[entries];
    if (path.empty()) {
        test::KSCFixture fixture;
        for (std::size_t index = 0; index < entries; ++index) {
            fixture.entry(fmt::format("MS{:07}.KMP", index));
        }
        path = fixture.write(folder->path(), fmt::format("Bank{}.KSC", entries), "\n");
    }
    return path;
}

void audit(benchmark::State& state, std::size_t entries) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(KSCSampleFileAuditor::audit(script(entries)));
    }
}

void read(benchmark::State& state, std::size_t entries) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(KSCSamplingReader::read(script(entries)));
    }
}

BENCHMARK_CAPTURE(audit, 1k, kSmall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(audit, 100k, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(audit, limit, kLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read, 1k, kSmall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read, limit, kLimit)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    using tessaro::script;
    for (std::size_t entries : {tessaro::kSmall, tessaro::kLarge, tessaro::kLimit}) {
        script(entries);
    }
    return tessaro::bench::runWithRatios(argc, argv, {{"audit/limit", "read/limit"}, {"audit/1k", "read/1k"}},
                                         0, {{"audit/1k", tessaro::kSmall, "audit/100k", tessaro::kLarge}});
}
