// The sound library of a whole-set project on the full preset: its 128 set lists taken over as the
// project's set lists (16,384 slots), every catalogued sound listed with its uses and drum tracks,
// placeholders and display order. The project is shared with the listing as the window shares its immutable
// project. Measured against copying the same catalog into rows and sorting them, the least any listing of
// the base must do: with the file already in the inspection cache, as after the first refresh, and as the
// first listing after the project is opened, which reads the file too and is then compared with reading it
// plainly as well.

#include "Benchmarks/PlainByteSum.h"
#include "Benchmarks/RatioReporter.h"
#include "Browser/SoundBrowserInventory.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace tessaro {
namespace {

struct WholeSetProject {
    test::TemporaryDirectory folder = test::TemporaryDirectory::inMemory();
    PCGInspectionCache cache{PCGInspectionCache::kSharedMaximumBytes};
    std::shared_ptr<const KronosProject> project;
    std::shared_ptr<const KronosProject> baseOnly;
    std::filesystem::path pcg;

    WholeSetProject() {
        test::PCGFixture preset = test::PCGFixture::full();
        pcg = preset.write(folder.path(), "Live.PCG");
        const SourceVersion source = test::ProjectFixture::pcgSource(pcg);
        KronosProject whole;
        whole.sources = {source};
        whole.fullSetBaseSourceID = source.id;
        baseOnly = std::make_shared<const KronosProject>(whole);
        for (int setlist = 0; setlist < 128; ++setlist) {
            DraftSetlist& list = whole.draftSetlists.emplace_back(
                DraftSetlist{UUID::random(), "Setlist " + std::to_string(setlist), {}, {}});
            for (int slot = 0; slot < 128; ++slot) {
                list.slots.push_back(preset.draftSlot(source.id, setlist, slot));
            }
        }
        project = std::make_shared<const KronosProject>(std::move(whole));
        cache.snapshot(pcg); // warm
    }
};

WholeSetProject& wholeSet() {
    static WholeSetProject instance;
    return instance;
}

void projectInventory(benchmark::State& state) {
    WholeSetProject& set = wholeSet();
    for (auto _ : state) {
        SoundBrowserInventory inventory = SoundBrowserInventory::project(set.project, set.cache);
        benchmark::DoNotOptimize(inventory.rows.data());
    }
}

void baseOnlyInventory(benchmark::State& state) {
    WholeSetProject& set = wholeSet();
    for (auto _ : state) {
        SoundBrowserInventory inventory = SoundBrowserInventory::project(set.baseOnly, set.cache);
        benchmark::DoNotOptimize(inventory.rows.data());
    }
}

// The first listing after the project is opened: nothing of the file is in the cache yet.
void firstProjectInventory(benchmark::State& state) {
    WholeSetProject& set = wholeSet();
    for (auto _ : state) {
        state.PauseTiming();
        set.cache.clear();
        state.ResumeTiming();
        SoundBrowserInventory inventory = SoundBrowserInventory::project(set.project, set.cache);
        benchmark::DoNotOptimize(inventory.rows.data());
    }
}

std::vector<SoundBrowserRow> catalogRows(const WholeSetProject& set, const PCGInspectionSnapshot& snapshot) {
    const UUID source = set.project->sources[0].id;
    std::vector<SoundBrowserRow> rows;
    rows.reserve(snapshot.catalog().size());
    for (const PCGCatalogEntry& entry : snapshot.catalog()) {
        SoundBrowserRow& row = rows.emplace_back();
        row.physicalAddress = entry.address;
        row.entry = entry;
        row.sourceID = source;
        row.url = SharedPath(set.pcg);
    }
    std::sort(rows.begin(), rows.end(), [](const SoundBrowserRow& left, const SoundBrowserRow& right) {
        return *left.physicalAddress < *right.physicalAddress;
    });
    return rows;
}

// The catalog copied into rows at their own places and sorted by place, nothing looked up.
void sortedCatalogRows(benchmark::State& state) {
    WholeSetProject& set = wholeSet();
    const std::shared_ptr<const PCGInspectionSnapshot> snapshot = set.cache.snapshot(set.pcg);
    for (auto _ : state) {
        std::vector<SoundBrowserRow> rows = catalogRows(set, *snapshot);
        benchmark::DoNotOptimize(rows.data());
    }
}

// The same after reading the file plainly into a fresh buffer: the least a first listing must do.
void readFileAndSortedCatalogRows(benchmark::State& state) {
    WholeSetProject& set = wholeSet();
    const std::shared_ptr<const PCGInspectionSnapshot> snapshot = set.cache.snapshot(set.pcg);
    for (auto _ : state) {
        const bench::PlainFileBytes bytes = bench::readPlainly(set.pcg);
        benchmark::DoNotOptimize(bytes.data.get());
        std::vector<SoundBrowserRow> rows = catalogRows(set, *snapshot);
        benchmark::DoNotOptimize(rows.data());
    }
}

BENCHMARK(projectInventory)->Unit(benchmark::kMillisecond);
BENCHMARK(baseOnlyInventory)->Unit(benchmark::kMillisecond);
BENCHMARK(sortedCatalogRows)->Unit(benchmark::kMillisecond);
// The first listing may hand the file's validation to other threads: CPU time is the whole process's.
BENCHMARK(firstProjectInventory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(readFileAndSortedCatalogRows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = std::filesystem::file_size(tessaro::wholeSet().pcg); // built before timing
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"projectInventory", "sortedCatalogRows"},
                                          {"baseOnlyInventory", "sortedCatalogRows"},
                                          {"firstProjectInventory", "readFileAndSortedCatalogRows"}},
                                         bytes);
}
