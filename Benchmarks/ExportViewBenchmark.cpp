// The export view of a project with 1,024 addition slots (eight set lists of one full-size source, every
// slot its own program), one of them omitted, next to the least that view has to do beyond taking the slot
// out: the dependency analysis of the remaining slots in one file-hash and read scope, the project
// validated once. The view collects
// the demands that decide which sound and combi edits stay; everything else it does is bookkeeping.
// Measured on a source whose files may still be written (any source before it is archived) and on the same
// source made read-only; the baseline runs on the read-only one, where every file is read once.

#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/SlotAnalysisBaseline.h"
#include "Dependencies/ExportReviewProjection.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <stdexcept>

namespace tessaro {
namespace {

constexpr int kSetlists = 8;
constexpr int kSlots = 128;
constexpr std::size_t kAdditions = kSetlists * kSlots;

namespace fs = std::filesystem;

enum class Access { writable, readOnly };

struct AdditionProject {
    test::TemporaryDirectory folder;
    KronosProject project;  // one slot omitted
    KronosProject analysed; // what the view leaves: the omitted slot taken out

    explicit AdditionProject(Access access) {
        test::PCGFixture fixture = test::PCGFixture::full();
        for (int index = 0; index < kSlots; ++index) {
            test::PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(17, index), 6, 0);
        }
        for (int setlist = 0; setlist < kSetlists; ++setlist) {
            for (int slot = 0; slot < kSlots; ++slot) {
                fixture.setSlotControl(
                    setlist, slot, test::ProjectFixture::playing({PCGObjectKind::program, 17, slot}).bytes());
            }
        }
        const fs::path pcg = fixture.write(folder.path(), "Live.PCG");
        if (access == Access::readOnly) {
            fs::permissions(pcg, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        const SourceVersion source = test::SourceFolderFixture::opened(pcg);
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
        analysed = bench::withoutOmittedSlots(project);
    }
};

const AdditionProject& additions(Access access) {
    static const AdditionProject writable(Access::writable);
    static const AdditionProject readOnly(Access::readOnly);
    return access == Access::writable ? writable : readOnly;
}

void exportView(benchmark::State& state, Access access) {
    const AdditionProject& fixture = additions(access);
    for (auto _ : state) {
        const KronosProject view = ExportReview::projectForExport(fixture.project);
        if (view.analysisSlots().size() != kAdditions - 1) {
            throw std::logic_error("the omitted slot is still there");
        }
        benchmark::DoNotOptimize(view);
    }
}

void analyseInOneScope(benchmark::State& state, Access access) {
    const AdditionProject& fixture = additions(access);
    for (auto _ : state) {
        const std::size_t demands = bench::analyseSlotsInOneScope(fixture.analysed);
        if (demands != kAdditions - 1) {
            throw std::logic_error("a slot was not analysed");
        }
        benchmark::DoNotOptimize(demands);
    }
}

BENCHMARK_CAPTURE(exportView, writable, Access::writable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(exportView, readOnly, Access::readOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(analyseInOneScope, writable, Access::writable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(analyseInOneScope, readOnly, Access::readOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    using tessaro::Access;
    tessaro::additions(Access::writable);
    tessaro::additions(Access::readOnly);
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"exportView/writable", "exportView/readOnly"},
                                          {"exportView/writable", "analyseInOneScope/readOnly"},
                                          {"exportView/readOnly", "analyseInOneScope/readOnly"},
                                          {"analyseInOneScope/writable", "analyseInOneScope/readOnly"}},
                                         tessaro::kAdditions);
}
