// Preparing the deletion of 64 used base sounds of a full-size whole-set base (every user bank used, all
// 128 set lists taken over) against the least such a preview needs: one reference index of the project
// and one validation of it.

#include "Benchmarks/RatioReporter.h"
#include "Library/LibraryEditor.h"
#include "Project/ProjectStore.h"
#include "TargetLibrary/LibraryDeletion.h"
#include "TargetLibrary/LibraryReferences.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <filesystem>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDeleted = 64;

// Everything both benchmarks read, built once. The folder is declared first, so it is destroyed
// last, after the project and requests that point to files in it.
struct Input {
    test::TemporaryDirectory folder;
    fs::path projectURL;
    KronosProject project;
    std::vector<LibraryEditRequest> requests;
    std::size_t bytes = 0;

    Input() {
        projectURL = test::openWholeSet(folder.path(), test::PCGFixture::full());
        project = ProjectStore::load(projectURL);
        const SourceVersion base = LibraryEditor::base(project);
        // The base must carry a location hint: it is dereferenced unchecked here and again for
        // each request.
        bytes = fs::file_size(*base.pcgLocationHint);
        // An engaged optional holding an empty placement list, not the std::nullopt that
        // indexAndValidateOnce passes.
        const LibraryReferenceIndex index =
            LibraryEditor::referenceIndex(project, std::optional<std::vector<WholeSetMergePlacement>>{std::in_place}, {});
        std::vector<PCGObjectAddress> used;
        for (const auto& entry : index) {
            // An address the index lists without a single reference does not count as used.
            if (entry.first.isSupportedTarget() && !entry.second.empty()) {
                used.push_back(entry.first);
            }
        }
        // Sorting before the cut makes the choice the lowest addresses, whatever order the index
        // iterates in.
        std::ranges::sort(used);
        // With 500 used addresses 64 remain, with 40 all 40 stay; a bare resize would pad those 40
        // with 24 default addresses.
        used.resize(std::min(used.size(), kDeleted));
        for (const PCGObjectAddress& address : used) {
            LibraryEditRequest request;
            request.projectID = project.id;
            request.sourceID = base.id;
            request.sourcePath = *base.pcgLocationHint;
            request.address = address;
            request.physicalSource = address;
            request.mode = LibraryEditMode::remove;
            requests.push_back(std::move(request));
        }
    }
};

const Input& input() {
    // Built by the first call, which main makes before any benchmark runs; otherwise the first
    // timed iteration would include the set-up.
    static const Input built;
    return built;
}

void prepareDeletion(benchmark::State& state) {
    for (auto _ : state) {
        const LibraryDeletionPreview preview = LibraryDeletion::prepare(input().requests, input().project);
        benchmark::DoNotOptimize(preview.items.size());
    }
    // Reports the real number of requests, which is below kDeleted when fewer addresses qualify.
    state.counters["requests"] = static_cast<double>(input().requests.size());
}

void indexAndValidateOnce(benchmark::State& state) {
    for (auto _ : state) {
        input().project.validate();
        const LibraryReferenceIndex index = LibraryEditor::referenceIndex(input().project, std::nullopt, {});
        benchmark::DoNotOptimize(index.size());
    }
}

// CPU time is summed over all threads of the process, while wall-clock time decides the iteration
// count.
BENCHMARK(prepareDeletion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(indexAndValidateOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::input().bytes;
    return tessaro::bench::runWithRatios(argc, argv, {{"prepareDeletion", "indexAndValidateOnce"}}, bytes);
}
