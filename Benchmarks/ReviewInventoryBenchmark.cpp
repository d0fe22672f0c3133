// The review inventory with its EXs cases for a project of 1,024 addition slots (eight set lists of one
// full-size source, every slot its own program, every program playing a multisample of EXs library 3),
// next to the least the export view of the same project with one slot omitted does: every remaining slot's
// dependencies analysed in one file-hash and read scope, the project validated once. The inventory also
// reads each sound's record, builds a one-slot project per slot and collects its samples. The source is
// read-only, so every file is read once.

#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/SlotAnalysisBaseline.h"
#include "Review/ExportReviewInventory.h"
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
// "KORG", eight zero bytes, "MS", then 2·3 + 2: the instrument's id of EXs library 3.
constexpr std::string_view kEXs3 = "4b4f524700000000000000004d530008";

namespace fs = std::filesystem;

struct EXsAdditions {
    test::TemporaryDirectory folder;
    KronosProject project;  // one slot omitted
    KronosProject analysed; // what the export view leaves

    EXsAdditions() {
        test::PCGFixture fixture = test::PCGFixture::full();
        for (int index = 0; index < kSlots; ++index) {
            const std::span<std::uint8_t> program = fixture.programRecord(17, index);
            test::PCGRecordFixture::setDrumTrackProgram(program, 6, 0);
            test::PCGRecordFixture::setOscillatorMode(program, 0);
            test::PCGRecordFixture::setZone(program, 0, 0, 1, kEXs3, static_cast<std::uint16_t>(index));
        }
        for (int setlist = 0; setlist < kSetlists; ++setlist) {
            for (int slot = 0; slot < kSlots; ++slot) {
                fixture.setSlotControl(
                    setlist, slot, test::ProjectFixture::playing({PCGObjectKind::program, 17, slot}).bytes());
            }
        }
        const fs::path pcg = fixture.write(folder.path(), "Live.PCG");
        fs::permissions(pcg, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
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

const EXsAdditions& additions() {
    static const EXsAdditions fixture;
    return fixture;
}

void reviewInventory(benchmark::State& state) {
    for (auto _ : state) {
        const ExportReviewInventory inventory = ExportReviewInventory::read(additions().project);
        if (inventory.exs.size() != kAdditions) {
            throw std::logic_error("a slot gave no EXs case");
        }
        benchmark::DoNotOptimize(inventory);
    }
}

void analyseInOneScope(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t demands = bench::analyseSlotsInOneScope(additions().analysed);
        if (demands != kAdditions - 1) {
            throw std::logic_error("a slot was not analysed");
        }
        benchmark::DoNotOptimize(demands);
    }
}

BENCHMARK(reviewInventory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(analyseInOneScope)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    tessaro::additions();
    return tessaro::bench::runWithRatios(argc, argv, {{"reviewInventory", "analyseInOneScope"}},
                                         tessaro::kAdditions);
}
