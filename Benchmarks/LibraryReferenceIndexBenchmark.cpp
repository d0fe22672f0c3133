// The reference index of a full-size whole-set base (the full preset bank: every user bank used, all 128 set
// lists taken over as draft set lists of 128 slots each, placements given so nothing is planned) against
// the least any answer costs: reading and cataloguing the base once.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "TargetLibrary/LibraryReferences.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct Input {
    test::TemporaryDirectory folder;
    fs::path pcg;
    KronosProject project;
    std::size_t bytes = 0;

    Input() {
        test::PCGFixture base = test::PCGFixture::full();
        pcg = base.write(folder.path(), "Live.PCG");
        const SourceVersion source = test::SourceFolderFixture::opened(pcg);
        project.sources.push_back(source);
        project.fullSetBaseSourceID = source.id;
        for (int setlist = 0; setlist < 128; ++setlist) {
            DraftSetlist list{UUID::random(), fmt::format("Set {:03d}", setlist), {}, std::nullopt};
            for (int slot = 0; slot < 128; ++slot) {
                list.slots.push_back(base.draftSlot(source.id, setlist, slot));
            }
            project.draftSetlists.push_back(std::move(list));
        }
        bytes = fs::file_size(pcg);
    }
};

const Input& input() {
    static const Input built;
    return built;
}

void referenceIndex(benchmark::State& state) {
    const std::optional<std::vector<WholeSetMergePlacement>> placements{std::in_place};
    for (auto _ : state) {
        const LibraryReferenceIndex index = LibraryEditor::referenceIndex(input().project, placements, {});
        benchmark::DoNotOptimize(index.size());
    }
}

void readAndCatalogueOnce(benchmark::State& state) {
    for (auto _ : state) {
        const PCGInspectionSnapshot snapshot(input().pcg, PCGInspectionSnapshot::SlotSummaries::omit);
        benchmark::DoNotOptimize(snapshot.catalog().size());
    }
}

BENCHMARK(referenceIndex)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(readAndCatalogueOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::input().bytes;
    return tessaro::bench::runWithRatios(argc, argv, {{"referenceIndex", "readAndCatalogueOnce"}}, bytes);
}
