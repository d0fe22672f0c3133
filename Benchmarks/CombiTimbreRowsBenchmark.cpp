// The sixteen rows of the combi timbre table on a whole-set project: 16,384 target rows (the places of the
// target set, each sound listed once per set-list use) and 1,000 library entries. One change of the project,
// the rows or the plan makes the table index the rows by place, the project's library records and the
// planned addresses once, then make each row's texts (effective name, place, zones and mix values). The
// baseline is the least any lookup of a program's name in the rows does: one pass over the rows comparing
// each row's place.

#include "Benchmarks/RatioReporter.h"
#include "Tessaro/Editors/CombiTimbreTexts.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <stdexcept>
#include <vector>

namespace tessaro {
namespace {

constexpr std::size_t kTargetRows = 16384;
constexpr int kLibraryEntries = 1000;
constexpr int kTimbres = 16;
// Program places of the user banks 17–30: where the rows and the entries lie.
constexpr std::int64_t kUserBanks = 14;
constexpr std::int64_t kFirstUserBank = 17;

PCGObjectAddress userPlace(std::size_t place) {
    const auto slot = static_cast<std::int64_t>(place % static_cast<std::size_t>(kUserBanks * 128));
    return {PCGObjectKind::program, kFirstUserBank + slot / 128, slot % 128};
}

struct CombiRowsFixture {
    KronosProject project;
    std::vector<SoundBrowserRow> rows;
    app::SoundDetail detail;

    CombiRowsFixture() {
        const UUID base = UUID::random();
        const UUID added = UUID::random();
        project.fullSetBaseSourceID = base;
        for (int entry = 0; entry < kLibraryEntries; ++entry) {
            // Source places of banks I-A … I-F, then the user banks.
            const std::int64_t bank = entry / 128 < 6 ? entry / 128 : kFirstUserBank + entry / 128 - 6;
            const PCGObjectAddress from{PCGObjectKind::program, bank, entry % 128};
            project.libraryEntries.push_back(LibraryEntry::make(
                added, from, userPlace(static_cast<std::size_t>(entry)), "Added " + std::to_string(entry)));
        }
        rows.reserve(kTargetRows);
        for (std::size_t row = 0; row < kTargetRows; ++row) {
            SoundBrowserRow made;
            made.physicalAddress = userPlace(row);
            made.entry = {*made.physicalAddress, "Sound " + std::to_string(row), PCGProgramEngine::hd1};
            made.sourceID = base;
            made.url = SharedPath("/sets/Base.PCG");
            made.usageCount = 1;
            rows.push_back(std::move(made));
        }
        detail.sourceID = base;
        detail.url = "/sets/Base.PCG";
        detail.entry = {{PCGObjectKind::combi, 7, 0}, "Stage", std::nullopt};
        for (std::int64_t index = 0; index < 128; ++index) {
            detail.programs.push_back(
                {{PCGObjectKind::program, kFirstUserBank, index}, "Program", PCGProgramEngine::hd1});
        }
        for (int timbre = 0; timbre < kTimbres; ++timbre) {
            PCGTimbreSettings settings;
            settings.volume = 100 + timbre;
            settings.pan = 64;
            settings.keyHigh = 127;
            settings.velocityLow = 1;
            settings.velocityHigh = 127;
            detail.timbres.push_back({timbre,
                                      {PCGObjectKind::program, kFirstUserBank + timbre % 3, timbre * 7},
                                      QStringLiteral("Program"),
                                      1,
                                      settings,
                                      Bytes(188)});
        }
    }
};

const CombiRowsFixture& fixture() {
    static const CombiRowsFixture made;
    return made;
}

void sixteenTimbreRows(benchmark::State& state) {
    const CombiRowsFixture& made = fixture();
    for (auto _ : state) {
        const app::CombiTimbreLookup lookup(&made.project, made.rows, [&made] {
            return app::plannedBrowserAddresses(&made.project, nullptr, nullptr, nullptr, made.rows);
        });
        std::size_t named = 0;
        for (const app::DetailTimbre& timbre : made.detail.timbres) {
            const app::CombiTimbreRowTexts texts = app::combiTimbreRowTexts(
                made.detail, timbre, app::CombiTimbreValues::recorded(timbre), timbre.address, lookup);
            named += texts.name.text.isEmpty() ? 0 : 1;
            benchmark::DoNotOptimize(texts);
        }
        if (named != kTimbres) {
            throw std::logic_error("a timbre has no name");
        }
    }
}

// The rows alone, as every redraw between two changes makes them from the index kept meanwhile.
void sixteenRowsFromTheIndex(benchmark::State& state) {
    const CombiRowsFixture& made = fixture();
    const app::CombiTimbreLookup lookup(&made.project, made.rows, [&made] {
        return app::plannedBrowserAddresses(&made.project, nullptr, nullptr, nullptr, made.rows);
    });
    for (auto _ : state) {
        for (const app::DetailTimbre& timbre : made.detail.timbres) {
            benchmark::DoNotOptimize(app::combiTimbreRowTexts(
                made.detail, timbre, app::CombiTimbreValues::recorded(timbre), timbre.address, lookup));
        }
    }
}

void onePassOverTheRows(benchmark::State& state) {
    const CombiRowsFixture& made = fixture();
    const PCGObjectAddress wanted = userPlace(kTargetRows - 1);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const SoundBrowserRow& row : made.rows) {
            found += !row.isEmpty && row.physicalAddress == wanted ? 1 : 0;
        }
        if (found == 0) {
            throw std::logic_error("the place is in no row");
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(sixteenTimbreRows)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(sixteenRowsFromTheIndex)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(onePassOverTheRows)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    tessaro::fixture(); // built before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv,
        {{"sixteenTimbreRows", "onePassOverTheRows"}, {"sixteenRowsFromTheIndex", "onePassOverTheRows"}},
        tessaro::kTargetRows);
}
