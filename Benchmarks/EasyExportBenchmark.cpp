// The easy export of a project whose one sound uses a user KARMA GE the target lacks: the first pass finds
// the GE, switches it off in a stored sound edit, and the second pass is ready; then the one commit. It is
// compared with planning the same project twice in one file-hash scope, which is what the two passes cost
// at least: the run's own work (work copy, issue collection, sound edit, checks, commit) should stay
// within the same order, about twice the baseline at most.

#include "Tools/ExportExample/ExportExampleRun.h"
#include "Benchmarks/RatioReporter.h"
#include "EasyExport/EasyExport.h"
#include "Export/ProjectExportCoordinator.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Services/FileHashEvidence.h"
#include "Tests/Support/EasyExportFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <numeric>
#include <stdexcept>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A source of 64 programs in bank 17 whose first uses user GE 2050, its set list 0 playing all of them,
// exported into bank U-A of a target without user GEs; imported once as the export example imports it.
struct EasyBenchmarkProject {
    test::TemporaryDirectory folder;
    fs::path projectURL;
    KronosProject original;
    ProjectExportRequest request;

    EasyBenchmarkProject() {
        std::vector<int> indexes(64);
        std::iota(indexes.begin(), indexes.end(), 0);
        example::ExportExampleInput input = test::exampleSources(folder.path(), 2050, false, indexes);
        input.easy = true;
        std::tie(projectURL, request) = example::importExample(input);
        original = ProjectStore::load(projectURL);
    }
};

EasyBenchmarkProject& project() {
    static EasyBenchmarkProject instance;
    return instance;
}

void easyRunFixingOneGE(benchmark::State& state) {
    EasyBenchmarkProject& scene = project();
    for (auto _ : state) {
        state.PauseTiming();
        ProjectRepository::writeSnapshot(scene.original, scene.projectURL);
        state.ResumeTiming();
        const EasyExportResult result = EasyExport::resolve(scene.projectURL, scene.original);
        if (!result.ready || result.actions.size() != 2) {
            state.SkipWithError("the easy run did not fix the GE in two passes");
            break;
        }
    }
}

void twoPlans(benchmark::State& state) {
    EasyBenchmarkProject& scene = project();
    ProjectRepository::writeSnapshot(scene.original, scene.projectURL);
    for (auto _ : state) {
        const FileHashScope hashes;
        for (int pass = 0; pass < 2; ++pass) {
            const ProjectExportPlan plan = ProjectExportCoordinator::prepare(scene.request);
            benchmark::DoNotOptimize(plan.assessment.requirements.data());
        }
    }
}

BENCHMARK(easyRunFixingOneGE)->Unit(benchmark::kMillisecond);
BENCHMARK(twoPlans)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = std::filesystem::file_size(tessaro::project().projectURL); // built before timing
    return tessaro::bench::runWithRatios(argc, argv, {{"easyRunFixingOneGE", "twoPlans"}}, bytes);
}
