// The sample preview of the placement benchmarks' working project (PLACEMENT_BENCHMARK_SETLISTS asks for
// fewer set lists). The baseline is the readiness audit of the same project, which analyses the same
// slots: both load the project document once.

#include "Benchmarks/FullPlacementProject.h"
#include "Benchmarks/RatioReporter.h"
#include "CompactExport/ProjectSamplePreview.h"
#include "Export/ProjectReadinessAuditor.h"
#include "Project/ProjectStore.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace tessaro {
namespace {

// Only bank 17 released: the preview reads the slots, it does not plan them.
const bench::FullPlacementProject& previewSetup() {
    static const bench::FullPlacementProject built({17});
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
