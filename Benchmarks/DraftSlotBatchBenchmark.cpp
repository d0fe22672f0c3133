// Editing a full working project: 128 set lists of 128 slots, every slot staged (a sample link on a file
// of its own and on a file its set list shares). The removal preview of one slot is measured against one
// validation of the project, which it needs once (not once per root it looks at); removing one slot
// through the batch editor is measured against a plain parse and dump of the same document, the least a
// change of the stored document costs.

#include "Benchmarks/RatioReporter.h"
#include "Project/ProjectRepository.h"
#include "Slots/DraftRemovalInspector.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Support/Files.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {
namespace {

namespace Fixture = test::ProjectFixture;

constexpr int kSetlists = 128;
constexpr int kSlots = 128;

KronosProject fullyStagedProject() {
    std::vector<std::string> names;
    for (int setlist = 0; setlist < kSetlists; ++setlist) {
        names.push_back("Set " + std::to_string(setlist));
    }
    KronosProject project = Fixture::withSetlists(names);
    const UUID source = project.sources[0].id;
    for (int setlist = 0; setlist < kSetlists; ++setlist) {
        DraftSetlist& target = project.draftSetlists[static_cast<std::size_t>(setlist)];
        target.slots = Fixture::numberedSlots(project, "S", kSlots);
        const UUID shared =
            Fixture::addStagedFile(project, source, "shared/" + std::to_string(setlist), "Shared");
        for (const DraftSlot& slot : target.slots) {
            const UUID own = Fixture::addStagedFile(project, source, "own/" + slot.id.toString(), slot.name);
            Fixture::addSampleLink(project, slot, {own, shared});
        }
    }
    return project;
}

struct StoredDocument {
    test::TemporaryDirectory folder;
    KronosProject project = fullyStagedProject();
    std::filesystem::path document = Fixture::writeDocument(project, folder.path());
    Bytes bytes = readWholeFile(document, std::size_t{1} << 30);
    const DraftSetlist& middle = project.draftSetlists[kSetlists / 2];
    UUID slot = middle.slots[kSlots / 2].id;
};

const StoredDocument& stored() {
    static const StoredDocument document;
    return document;
}

void validateProject(benchmark::State& state) {
    const KronosProject& project = stored().project;
    for (auto _ : state) {
        project.validate();
    }
}

void previewOneSlot(benchmark::State& state) {
    const StoredDocument& document = stored();
    for (auto _ : state) {
        DraftRemovalPreview preview = DraftRemovalInspector::inspect(document.slot, document.project);
        benchmark::DoNotOptimize(preview.entries.data());
    }
}

void parseAndDump(benchmark::State& state) {
    const Bytes& bytes = stored().bytes;
    for (auto _ : state) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const nlohmann::json json = nlohmann::json::parse(text);
        std::string dumped = json.dump(2);
        benchmark::DoNotOptimize(dumped.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void removeOneSlot(benchmark::State& state) {
    const StoredDocument& document = stored();
    for (auto _ : state) {
        state.PauseTiming();
        test::writeFixtureFile(document.document, document.bytes);
        state.ResumeTiming();
        ProjectSlotBatchEditor::remove({document.slot}, document.middle.id, document.document);
    }
}

BENCHMARK(validateProject)->Unit(benchmark::kMillisecond);
BENCHMARK(previewOneSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAndDump)->Unit(benchmark::kMillisecond);
BENCHMARK(removeOneSlot)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const auto& document = tessaro::stored(); // built and written before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"previewOneSlot", "validateProject"}, {"removeOneSlot", "parseAndDump"}},
        document.bytes.size());
}
