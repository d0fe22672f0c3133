// The export view of a project with 1,024 addition slots (eight set lists of one source, every slot its
// own program), one of them omitted, next to the least that view has to do beyond taking the slot out:
// the dependency analysis of the remaining slots in one file-hash and read scope. The view collects the
// demands that decide which sound and combi edits stay; everything else it does is bookkeeping.

#include "Benchmarks/RatioReporter.h"
#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/ExportReviewProjection.h"
#include "PCG/ValidatedPCGReads.h"
#include "Services/FileHashEvidence.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace tessaro {
namespace {

constexpr int kSetlists = 8;
constexpr int kSlots = 128;
constexpr std::size_t kAdditions = kSetlists * kSlots;

struct AdditionProject {
    test::TemporaryDirectory folder;
    KronosProject project;  // one slot omitted
    KronosProject analysed; // what the view leaves: the omitted slot taken out

    AdditionProject() {
        test::PCGFixture fixture = test::PCGFixture::minimal();
        fixture.addProgramBank(17).addCombiBank(7);
        for (int index = 0; index < kSlots; ++index) {
            test::PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(17, index), 6, 0);
        }
        for (int setlist = 0; setlist < kSetlists; ++setlist) {
            for (int slot = 0; slot < kSlots; ++slot) {
                fixture.setSlotControl(
                    setlist, slot, test::ProjectFixture::playing({PCGObjectKind::program, 17, slot}).bytes());
            }
        }
        const SourceVersion source =
            test::SourceFolderFixture::opened(fixture.write(folder.path(), "Live.PCG"));
        project.sources = {source};
        for (int setlist = 0; setlist < kSetlists; ++setlist) {
            DraftSetlist list{UUID::random(), "Set " + std::to_string(setlist), {}, std::nullopt};
            for (int slot = 0; slot < kSlots; ++slot) {
                list.slots.push_back(fixture.draftSlot(source.id, setlist, slot));
            }
            project.draftSetlists.push_back(std::move(list));
        }
        project.exportReview = ExportReviewSettings{};
        project.exportReview->omittedSlots = {project.draftSetlists[3].slots[17].id};
        analysed = project;
        analysed.exportReview->omittedSlots.clear();
        for (DraftSetlist& list : analysed.draftSetlists) {
            list.pinPositions();
        }
        std::erase_if(analysed.draftSetlists[3].slots, [&](const DraftSlot& slot) {
            return slot.id == project.exportReview->omittedSlots[0];
        });
    }
};

const AdditionProject& additions() {
    static const AdditionProject instance;
    return instance;
}

void exportView(benchmark::State& state) {
    const AdditionProject& fixture = additions();
    for (auto _ : state) {
        const KronosProject view = ExportReview::projectForExport(fixture.project);
        if (view.analysisSlots().size() != kAdditions - 1) {
            throw std::logic_error("the omitted slot is still there");
        }
        benchmark::DoNotOptimize(view);
    }
}

void analyseInOneScope(benchmark::State& state) {
    const AdditionProject& fixture = additions();
    for (auto _ : state) {
        const FileHashScope hashes;
        const PCGReadScope reads;
        std::size_t demands = 0;
        for (const DraftSlot* slot : fixture.analysed.analysisSlots()) {
            demands += DraftDependencyAnalyzer::inspect(*slot, fixture.analysed).demands.size();
        }
        if (demands != kAdditions - 1) {
            throw std::logic_error("a slot was not analysed");
        }
        benchmark::DoNotOptimize(demands);
    }
}

BENCHMARK(exportView)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(analyseInOneScope)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    tessaro::additions();
    return tessaro::bench::runWithRatios(argc, argv, {{"exportView", "analyseInOneScope"}},
                                         tessaro::kAdditions);
}
