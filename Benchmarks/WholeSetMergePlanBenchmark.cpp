// The merge plan of 1,024 added slots (eight set lists of 128) from two full-size sources into a full-size
// existing set, whose U-A programs are Init places no kept sound plays. Compared with the export preparation
// of the same additions into the same set as an ordinary target: the merge runs that preparation on its
// candidate project, so the ratio shows what the merge adds around it (the candidate project, the demands,
// the base's usage, the candidate PCG, the reachability, bank and secondary checks).

#include "Benchmarks/RatioReporter.h"
#include "Export/ProjectExportCoordinator.h"
#include "Project/ProjectStore.h"
#include "Tests/Support/ExportFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/WholeSetFixture.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetMergePlan.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr int kSources = 2;
constexpr int kSetlists = 8;
constexpr int kSlots = 128;
// 63 programs of bank 18 and the drum-track program 0/0 from each source: at most the 128 released U-A
// places.
constexpr int kProgramsPerSource = 63;

struct Setup {
    test::PlacementRun run; // the plain export of the same additions
    KronosProject whole;    // the whole-set project
    ProjectExportRequest request;
    std::size_t bytes = 0;

    // Set list L comes from source L·2/8, whose own set list L plays program n mod 63 of bank 18 in slot n.
    Setup() {
        std::vector<test::PCGFixture> banks;
        for (int source = 0; source < kSources; ++source) {
            test::PCGFixture bank = test::PCGFixture::full();
            for (int setlist = 0; setlist < kSetlists; ++setlist) {
                for (int slot = 0; slot < kSlots; ++slot) {
                    bank.setSlotControl(
                        setlist, slot,
                        test::ProjectFixture::playing(test::program(18, slot % kProgramsPerSource)).bytes());
                }
            }
            for (int index = 0; index < 128; ++index) {
                bank.setProgramName(18, index, fmt::format("S{}P18:{:03}", source, index));
            }
            bank.setCombiName(0, 0, fmt::format("Source {}", source));
            banks.push_back(std::move(bank));
        }
        std::vector<SourceVersion> sources;
        for (int source = 0; source < kSources; ++source) {
            sources.push_back(run.addSource(fmt::format("Source{}", source), banks[source]));
        }
        const test::PCGFixture base = test::existingFullSetWithUnplayedInitPrograms();
        fs::create_directories(run.folder / "Base");
        const fs::path basePCG = base.write(run.folder / "Base", "Live.PCG");
        const fs::path projectURL = WholeSetWorkspace::open(basePCG, run.folder / "WholeSets",
                                                            WholeSetExporter::exportWriters().exportFolders);
        test::changeProject(projectURL, [&](KronosProject& project) {
            for (const SourceVersion& source : sources) {
                project.sources.push_back(source);
            }
            for (int setlist = 0; setlist < kSetlists; ++setlist) {
                const int source = setlist * kSources / kSetlists;
                for (int slot = 0; slot < kSlots; ++slot) {
                    DraftSlot draft = banks[static_cast<std::size_t>(source)].draftSlot(
                        sources[static_cast<std::size_t>(source)].id, setlist, slot);
                    draft.targetPosition = slot;
                    project.draftSetlists[static_cast<std::size_t>(setlist)]
                        .slots[static_cast<std::size_t>(slot)] = draft;
                }
            }
        });
        whole = ProjectStore::load(projectURL);

        for (int setlist = 0; setlist < kSetlists; ++setlist) {
            const int source = setlist * kSources / kSetlists;
            for (int slot = 0; slot < kSlots; ++slot) {
                run.addSlot(sources[static_cast<std::size_t>(source)],
                            banks[static_cast<std::size_t>(source)], setlist, slot,
                            static_cast<std::size_t>(setlist));
            }
        }
        run.writeTarget(base);
        request = test::exportRequest(run.store(test::programSlots({17})));
        bytes = fs::file_size(basePCG) + kSources * fs::file_size(*sources.front().pcgLocationHint);
    }
};

const Setup& setup() {
    static const Setup built;
    return built;
}

void mergePlanOf1024Slots(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(WholeSetMergePlan::prepare(setup().whole, KarmaWaveformPolicy::preserve()));
    }
}

void exportPreparationOfTheSameSlots(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectExportCoordinator::prepare(setup().request));
    }
}

BENCHMARK(mergePlanOf1024Slots)->Unit(benchmark::kMillisecond);
BENCHMARK(exportPreparationOfTheSameSlots)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::setup().bytes; // built before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"mergePlanOf1024Slots", "exportPreparationOfTheSameSlots"}}, bytes);
}
