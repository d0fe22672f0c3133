// The sample preview of the placement benchmark's working project: 128 set lists of 128 slots from four
// full-size sources, the last two holding the played programs byte for byte alike, no local samples. The
// baseline is the readiness audit of the same project, which analyses the same slots: both load the
// project document once. The files are made read-only, which the hash memo asks of a file before it trusts
// an unchanged identity.

#include "Benchmarks/RatioReporter.h"
#include "CompactExport/ProjectSamplePreview.h"
#include "Export/ProjectReadinessAuditor.h"
#include "Project/ProjectStore.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr int kSources = 4;
constexpr int kSlots = 128;

// 128 set lists unless PREVIEW_BENCHMARK_SETLISTS asks for fewer (a multiple of four), for a quick look.
int previewSetlistCount() {
    const char* asked = std::getenv("PREVIEW_BENCHMARK_SETLISTS");
    return asked == nullptr ? 128 : std::atoi(asked);
}

struct PreviewSetup {
    test::PlacementRun run;
    ProjectPlacementRequest request;
    std::size_t bytes = 0;

    // Set list L of the project comes from source L·4/128, whose own set list L plays program n of bank
    // 17 + L mod 4 in slot n, as in the placement benchmark.
    PreviewSetup() {
        const int setlists = previewSetlistCount();
        std::vector<test::PCGFixture> banks;
        for (int source = 0; source < kSources; ++source) {
            test::PCGFixture bank = test::PCGFixture::full();
            for (int setlist = 0; setlist < setlists; ++setlist) {
                for (int slot = 0; slot < kSlots; ++slot) {
                    bank.setSlotControl(
                        setlist, slot,
                        test::ProjectFixture::playing(test::program(17 + setlist % 4, slot)).bytes());
                }
            }
            if (source < 2) {
                for (int bankID = 17; bankID <= 20; ++bankID) {
                    for (int index = 0; index < 128; ++index) {
                        bank.setProgramName(bankID, index,
                                            fmt::format("S{}P{}:{:03}", source, bankID, index));
                    }
                }
            }
            bank.setCombiName(0, 0, fmt::format("Source {}", source));
            banks.push_back(std::move(bank));
        }
        std::vector<SourceVersion> sources;
        for (int source = 0; source < kSources; ++source) {
            sources.push_back(run.addSource(fmt::format("Source{}", source), banks[source]));
        }
        for (int setlist = 0; setlist < setlists; ++setlist) {
            const int source = setlist * kSources / setlists;
            for (int slot = 0; slot < kSlots; ++slot) {
                run.addSlot(sources[source], banks[source], setlist, slot, static_cast<std::size_t>(setlist));
            }
        }
        run.writeTarget(test::PCGFixture::full());
        request = run.store(test::programSlots({17}));
        for (const SourceVersion& source : sources) {
            const fs::path file(*source.pcgLocationHint);
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            bytes += fs::file_size(file);
        }
    }
};

const PreviewSetup& previewSetup() {
    static const PreviewSetup built;
    return built;
}

void previewOf128By128Slots(benchmark::State& state) {
    for (auto _ : state) {
        const ProjectSamplePreview preview =
            ProjectSamplePreview::read(ProjectStore::load(previewSetup().request.projectURL));
        if (!preview.issues.empty()) {
            state.SkipWithError("the preview found issues");
            return;
        }
        benchmark::DoNotOptimize(preview.memory);
    }
}

void readinessAuditOfTheSameSlots(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectReadinessAuditor::audit(previewSetup().request.projectURL,
                                                                previewSetup().request.stagingDirectory));
    }
}

BENCHMARK(previewOf128By128Slots)->Unit(benchmark::kMillisecond);
BENCHMARK(readinessAuditOfTheSameSlots)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::previewSetup().bytes; // built before any timing starts
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"previewOf128By128Slots", "readinessAuditOfTheSameSlots"}}, bytes);
}
