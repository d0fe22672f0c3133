// One keystroke in the search field of a sample-bank pane over 2,000 multisamples of eight zones each: the
// pane's search decides for every multisample whether it passes, testing its name, its KMP's file name, its
// number and the file and display names of its zones. The baseline is the least any search does: one pass
// over the multisample names, each tested for the search text ignoring letter case.

#include "Benchmarks/RatioReporter.h"
#include "Tessaro/Samples/SampleBrowserSearch.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <stdexcept>
#include <string>

namespace tessaro {
namespace {

constexpr std::size_t kMultisamples = 2000;
constexpr std::size_t kZones = 8;
const QString kKeystroke = QStringLiteral("piano 19");

std::vector<SampleBrowserBank> makeBanks() {
    SampleBrowserBank bank;
    bank.uuid = "5f0c1a2b3c4d4e5f8a6b7c8d9e0f1a2c";
    bank.kscURL = "/sets/Live.KSC";
    for (std::size_t index = 0; index < kMultisamples; ++index) {
        SampleBrowserMultisample multisample;
        multisample.number = static_cast<std::int64_t>(index);
        multisample.name = "Grand Piano " + std::to_string(index);
        multisample.fileURL = "/sets/Live/MS" + std::to_string(index) + ".KMP";
        for (std::size_t zone = 0; zone < kZones; ++zone) {
            SampleBrowserZone made;
            made.id = static_cast<int>(zone);
            made.filename = "MS" + std::to_string(index) + "-" + std::to_string(zone) + ".KSF";
            made.info = KSFInfo{};
            made.info->displayName = "Piano " + std::to_string(index) + " Zone " + std::to_string(zone);
            multisample.zones.push_back(std::move(made));
        }
        bank.multisamples.push_back(std::move(multisample));
    }
    return {bank};
}

struct SearchFixture {
    std::vector<SampleBrowserBank> banks = makeBanks();
    app::SampleBrowserSearch search{banks};
};

const SearchFixture& fixture() {
    static const SearchFixture made;
    return made;
}

void paneSearchKeystroke(benchmark::State& state) {
    const SearchFixture& made = fixture();
    for (auto _ : state) {
        const std::vector<std::vector<bool>> passing = made.search.passing(kKeystroke);
        if (std::count(passing[0].begin(), passing[0].end(), true) == 0) {
            throw std::logic_error("the keystroke found nothing");
        }
        benchmark::DoNotOptimize(passing);
    }
}

void onePassOverTheNames(benchmark::State& state) {
    const SearchFixture& made = fixture();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const SampleBrowserMultisample& multisample : made.banks[0].multisamples) {
            found +=
                QString::fromStdString(multisample.name).contains(kKeystroke, Qt::CaseInsensitive) ? 1 : 0;
        }
        if (found == 0) {
            throw std::logic_error("the keystroke found nothing");
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(paneSearchKeystroke)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(onePassOverTheNames)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    tessaro::fixture(); // built before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"paneSearchKeystroke", "onePassOverTheNames"}},
                                         tessaro::kMultisamples);
}
