// One keystroke in the search field of the target usage sheet showing a report over every user slot of
// the target: 1,792 program and 896 combi slots, each used by two sounds. A keystroke filters the results
// by their labels and names and composes the title and status of every card that passes. The baseline
// is the least any search over them does: one pass over the slot labels, each tested for the search text
// ignoring letter case.

#include "Benchmarks/RatioReporter.h"
#include "Tessaro/Usage/TargetUsageReportSession.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace tessaro {
namespace {

constexpr std::int64_t kProgramBanks = 14; // U-A … U-GG, banks 17–30
constexpr std::int64_t kCombiBanks = 7;    // U-A … U-G, banks 7–13
constexpr std::size_t kSlots = (kProgramBanks + kCombiBanks) * 128;
const QString kKeystroke = QStringLiteral("u-b 01");

std::vector<TargetUsageResult> userSlots() {
    std::vector<TargetUsageResult> results;
    results.reserve(kSlots);
    const auto add = [&results](PCGObjectKind kind, std::int64_t bank, std::int64_t index) {
        TargetUsageResult result{TargetUsageAddress::primary({kind, bank, index}),
                                 "Sound " + std::to_string(results.size())};
        for (int use = 0; use < 2; ++use) {
            TargetUsageReference reference;
            reference.owner = {PCGObjectKind::combi, 7, use};
            reference.name = "Layer";
            reference.reason = "Combi-Timbre 1";
            result.references.push_back(reference);
        }
        result.released = index % 3 == 0;
        results.push_back(std::move(result));
    };
    for (std::int64_t bank = 17; bank < 17 + kProgramBanks; ++bank) {
        for (std::int64_t index = 0; index < 128; ++index) {
            add(PCGObjectKind::program, bank, index);
        }
    }
    for (std::int64_t bank = 7; bank < 7 + kCombiBanks; ++bank) {
        for (std::int64_t index = 0; index < 128; ++index) {
            add(PCGObjectKind::combi, bank, index);
        }
    }
    return results;
}

const std::vector<TargetUsageResult>& fixture() {
    static const std::vector<TargetUsageResult> made = userSlots();
    return made;
}

void usageReportKeystroke(benchmark::State& state) {
    const std::vector<TargetUsageResult>& results = fixture();
    for (auto _ : state) {
        const std::vector<app::UsageCardTexts> cards = app::usageCards(results, false, kKeystroke);
        if (cards.empty() || cards.front().title.isEmpty()) {
            throw std::logic_error("the keystroke found nothing");
        }
        benchmark::DoNotOptimize(cards);
    }
}

void onePassOverTheLabels(benchmark::State& state) {
    const std::vector<TargetUsageResult>& results = fixture();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const TargetUsageResult& result : results) {
            found += QString::fromStdString(result.address.label()).contains(kKeystroke, Qt::CaseInsensitive) ? 1 : 0;
        }
        if (found == 0) {
            throw std::logic_error("the keystroke found nothing");
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(usageReportKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(onePassOverTheLabels)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    tessaro::fixture(); // built before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"usageReportKeystroke", "onePassOverTheLabels"}},
                                         tessaro::kSlots);
}
