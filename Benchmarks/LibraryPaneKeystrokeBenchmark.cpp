// One keystroke in the search field of the target library pane of a project of 128 set lists of 128 slots,
// each slot its own sound: the 16,384 rows, each placed by the automatic allocation but not yet in the
// target. A keystroke makes the pane compute the planned-address map, filter the rows and build the cell
// texts of those that pass. The baseline is the least any search does: one pass over the row names, each
// tested for the search text ignoring letter case.

#include "Benchmarks/RatioReporter.h"
#include "Tessaro/Library/LibraryPaneLines.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace tessaro {
namespace {

constexpr int kSetlists = 128;
constexpr int kSlots = 128;
constexpr std::size_t kSounds = kSetlists * kSlots;
// Eight sources with 2,048 programs each (banks I-A … I-F and U-A … U-J).
constexpr int kSources = 8;
const QString kKeystroke = QStringLiteral("sound 12");

struct KeystrokeFixture {
    std::vector<SoundBrowserRow> rows;
    ProjectPlacementReport report;
    KronosProject project;

    KeystrokeFixture() {
        std::vector<UUID> sources(kSources);
        for (UUID& source : sources) {
            source = UUID::random();
        }
        rows.reserve(kSounds);
        for (std::size_t sound = 0; sound < kSounds; ++sound) {
            const std::int64_t place = static_cast<std::int64_t>(sound % 2048);
            const std::int64_t bank = place / 128 < 6 ? place / 128 : place / 128 + 11;
            SoundBrowserRow row;
            row.entry = {{PCGObjectKind::program, bank, place % 128},
                         "Sound " + std::to_string(sound),
                         PCGProgramEngine::hd1};
            row.sourceID = sources[sound / 2048];
            row.url = SharedPath("/sets/Source " + std::to_string(sound / 2048) + ".PCG");
            row.usageCount = 1;
            const std::int64_t target = static_cast<std::int64_t>(sound % (14 * 128));
            report.placements.push_back({UUID::random(),
                                         *row.sourceID,
                                         row.entry.address,
                                         {PCGObjectKind::program, 17 + target / 128, target % 128}});
            rows.push_back(std::move(row));
        }
    }
};

const KeystrokeFixture& fixture() {
    static const KeystrokeFixture made;
    return made;
}

void targetPaneKeystroke(benchmark::State& state) {
    const KeystrokeFixture& made = fixture();
    for (auto _ : state) {
        const app::PlannedAddresses planned =
            app::plannedBrowserAddresses(&made.project, &made.report, nullptr, nullptr, made.rows);
        app::LibraryPaneContext context;
        context.target = true;
        context.search = kKeystroke;
        context.planned = &planned;
        context.projectOpen = true;
        const std::vector<app::LibraryPaneLine> lines = app::libraryPaneLines(made.rows, context);
        if (lines.empty() || lines.front().targetAddress.isEmpty()) {
            throw std::logic_error("the keystroke found nothing");
        }
        benchmark::DoNotOptimize(lines);
    }
}

void onePassOverTheNames(benchmark::State& state) {
    const KeystrokeFixture& made = fixture();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const SoundBrowserRow& row : made.rows) {
            const std::string_view name = row.entry.name;
            found += QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                             .contains(kKeystroke, Qt::CaseInsensitive)
                         ? 1
                         : 0;
        }
        if (found == 0) {
            throw std::logic_error("the keystroke found nothing");
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(targetPaneKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(onePassOverTheNames)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    tessaro::fixture(); // built before any timing starts
    return tessaro::bench::runWithRatios(argc, argv, {{"targetPaneKeystroke", "onePassOverTheNames"}},
                                         tessaro::kSounds);
}
