// The export overview of a project with 1,024 addition slots (eight set lists of one full-size source,
// playing programs 17/0–127 and 18/0–127) and one renaming sound edit for each of those 256 programs, one
// slot omitted, next to the export view of the same project with the dependency analysis of its slots in
// one file-hash and read scope, the project validated once for all slots. The overview needs that view and
// those demands to decide which edits are exported; the rest (the edits' labels, the base PCG's banks) should
// cost little beside it. The source is read-only, so every file is read once per scope.

#include "Benchmarks/RatioReporter.h"
#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/ExportReviewProjection.h"
#include "PCG/ValidatedPCGReads.h"
#include "Review/ExportOverview.h"
#include "Services/FileHashEvidence.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <stdexcept>

namespace tessaro {
namespace {

constexpr int kOverviewSetlists = 8;
constexpr int kOverviewSlots = 128;
constexpr std::size_t kOverviewAdditions = kOverviewSetlists * kOverviewSlots;
constexpr std::size_t kOverviewEdits = 256;

namespace fs = std::filesystem;

int programBankOf(int setlist) {
    return setlist < kOverviewSetlists / 2 ? 17 : 18;
}

struct EditedProject {
    test::TemporaryDirectory folder;
    KronosProject project;

    EditedProject() {
        test::PCGFixture fixture = test::PCGFixture::full();
        for (const int bank : {17, 18}) {
            for (int index = 0; index < kOverviewSlots; ++index) {
                const std::span<std::uint8_t> record = fixture.programRecord(bank, index);
                test::PCGRecordFixture::setDrumTrackProgram(record, 6, 0);
                test::SoundRecordFixture::setCommonSettings(record, {});
            }
        }
        for (int setlist = 0; setlist < kOverviewSetlists; ++setlist) {
            for (int slot = 0; slot < kOverviewSlots; ++slot) {
                const PCGObjectAddress program{PCGObjectKind::program, programBankOf(setlist), slot};
                fixture.setSlotControl(setlist, slot, test::ProjectFixture::playing(program).bytes());
            }
        }
        const fs::path pcg = fixture.write(folder.path(), "Live.PCG");
        fs::permissions(pcg, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        const SourceVersion source = test::SourceFolderFixture::opened(pcg);
        project.sources = {source};
        project.exportSettings = ProjectExportSettings{};
        project.exportSettings->baseSource = source;
        for (int setlist = 0; setlist < kOverviewSetlists; ++setlist) {
            DraftSetlist list{UUID::random(), "Set " + std::to_string(setlist), {}, std::nullopt};
            for (int slot = 0; slot < kOverviewSlots; ++slot) {
                list.slots.push_back(fixture.draftSlot(source.id, setlist, slot));
            }
            project.draftSetlists.push_back(std::move(list));
        }
        for (const int bank : {17, 18}) {
            for (int index = 0; index < kOverviewSlots; ++index) {
                const std::span<std::uint8_t> record = fixture.programRecord(bank, index);
                const Bytes bytes(record.begin(), record.end());
                SoundControlEdit edit{source.id,
                                      {PCGObjectKind::program, bank, index},
                                      bytes,
                                      SoundCommonSettings::read(bytes)};
                edit.settings.nameOverride = "Edit " + std::to_string(bank) + ":" + std::to_string(index);
                project.soundEdits.push_back(std::move(edit));
            }
        }
        project.exportReview = ExportReviewSettings{};
        project.exportReview->omittedSlots = {project.draftSetlists[3].slots[17].id};
    }
};

const EditedProject& editedProject() {
    static const EditedProject project;
    return project;
}

void overview(benchmark::State& state) {
    const EditedProject& fixture = editedProject();
    for (auto _ : state) {
        const ExportOverview read = ExportOverview::read(fixture.project, KarmaWaveformPolicy::preserve());
        // Three other set lists still play the omitted slot's program, so every edit is exported.
        if (read.changes.size() != kOverviewEdits || read.omitted.size() != 1) {
            throw std::logic_error("the overview lists other changes than the exported edits");
        }
        benchmark::DoNotOptimize(read);
    }
}

void viewAnalysedInOneScope(benchmark::State& state) {
    const EditedProject& fixture = editedProject();
    for (auto _ : state) {
        const FileHashScope hashes;
        const PCGReadScope reads;
        const KronosProject view = ExportReview::projectForExport(fixture.project);
        const DraftDependencyAnalyzer::ProjectAnalysis analysis(view);
        std::size_t demands = 0;
        for (const DraftSlot* slot : view.analysisSlots()) {
            demands += DraftDependencyAnalyzer::inspect(*slot, analysis).demands.size();
        }
        if (demands != kOverviewAdditions - 1) {
            throw std::logic_error("a slot was not analysed");
        }
        benchmark::DoNotOptimize(demands);
    }
}

BENCHMARK(overview)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(viewAnalysedInOneScope)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    tessaro::editedProject();
    return tessaro::bench::runWithRatios(argc, argv, {{"overview", "viewAnalysedInOneScope"}},
                                         tessaro::kOverviewAdditions);
}
