// Taking 128 slots of a full-size source over into an emptied set list of the maximal project (127 set
// lists of 128 slots besides it), the source already captured by an earlier take-over, as it is from the
// second take-over of a session on: the project is read and loaded once, the source fingerprinted, its
// archive checked and reused, the slots read from it and placed in one commit. The shared inspection cache
// starts empty for every take-over, as right after the program starts. Compared with one commit of
// the result, renaming a set list of the project the take-over leaves behind. The same pair on a project
// of two set lists shows what the source's side costs on its own.

#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGInspectionCache.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Slots/SourceSlotTakeOver.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Tests/Support/MaximalProjectFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "WholeSet/WholeSetExporter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTaken = 128;

struct CapturedSource {
    test::TemporaryDirectory folder;
    fs::path pcg;
    SourceVersion version;
    std::vector<PCGSlotSummary> chosen;
    fs::path document;
    Bytes captured; // the project after the first take-over: source archived, set list "Erste" full
    KronosProject capturedProject;
    UUID target;
    fs::path result; // a copy of the project one more take-over leaves behind
    std::size_t bytes = 0;

    explicit CapturedSource(bool maximal) {
        pcg = folder / "Card" / "Live.PCG";
        test::SourceFolderFixture::writeText(pcg, "");
        writeFileReplacing(pcg, test::PCGFixture::full().bytes());
        version = test::SourceFolderFixture::opened(pcg);
        const std::vector<PCGSlotSummary> all = PCGSetListReader::read(pcg);
        chosen.assign(all.begin() + 128, all.begin() + 128 + kTaken); // set list 1, as a user picks a page

        KronosProject empty = test::ProjectFixture::withSetlists({"Erste", "Zweite"});
        if (maximal) {
            empty = test::maximalProject();
            empty.draftSetlists[1].slots.clear();
            empty.draftSetlists[2].slots.clear();
        }
        const UUID first = empty.draftSetlists[maximal ? 1 : 0].id;
        target = empty.draftSetlists[maximal ? 2 : 1].id;
        fs::create_directories(folder / "Project");
        document = test::ProjectFixture::writeDocument(empty, folder / "Project");
        SourceSlotTakeOver::takeOver(chosen, version, pcg, first, 0, document, ProjectStore::load(document),
                                     WholeSetExporter::exportWriters().exportFolders);
        captured = readWholeFile(document, ProjectStore::maximumDocumentBytes);
        capturedProject = ProjectStore::load(document);

        SourceSlotTakeOver::takeOver(chosen, version, pcg, target, 0, document, capturedProject,
                                     WholeSetExporter::exportWriters().exportFolders);
        result = folder / "Result" / "project.json";
        fs::create_directories(result.parent_path());
        writeFileReplacing(result, readWholeFile(document, ProjectStore::maximumDocumentBytes));
        bytes = fs::file_size(result);
        writeFileReplacing(document, captured);
    }
};

CapturedSource& maximalScene() {
    static CapturedSource instance(true);
    return instance;
}

CapturedSource& smallScene() {
    static CapturedSource instance(false);
    return instance;
}

void takeOver128(benchmark::State& state, CapturedSource& (*scene)()) {
    CapturedSource& setup = scene();
    const ExportFolderKinds kinds = WholeSetExporter::exportWriters().exportFolders;
    PCGInspectionCache::shared().clear();
    for (auto _ : state) {
        const std::vector<UUID> placed =
            SourceSlotTakeOver::takeOver(setup.chosen, setup.version, setup.pcg, setup.target, 0,
                                         setup.document, setup.capturedProject, kinds);
        benchmark::DoNotOptimize(placed.data());
        state.PauseTiming();
        writeFileReplacing(setup.document, setup.captured);
        // A snapshot left in the shared cache would spare every later take-over reading the source.
        PCGInspectionCache::shared().clear();
        state.ResumeTiming();
    }
}

void commitOfResult(benchmark::State& state, CapturedSource& (*scene)()) {
    const CapturedSource& setup = scene();
    const UUID renamed = ProjectStore::load(setup.result).draftSetlists[0].id;
    bool second = false;
    for (auto _ : state) {
        ProjectStore::renameDraftSetlist(renamed, second ? "Set B" : "Set A", setup.result);
        second = !second;
    }
}

BENCHMARK_CAPTURE(takeOver128, maximal, maximalScene)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(commitOfResult, maximal, maximalScene)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(takeOver128, small, smallScene)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(commitOfResult, small, smallScene)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::maximalScene().bytes; // both prepared before any timing starts
    tessaro::smallScene();
    return tessaro::bench::runWithRatios(
        argc, argv,
        {{"takeOver128/maximal", "commitOfResult/maximal"}, {"takeOver128/small", "commitOfResult/small"}},
        bytes);
}
