// One commit of the maximal project (128 set lists of 128 slots, a "project.json" of about 16 MB):
// renaming a set list reads, loads and validates the document, renames, validates and encodes the
// changed project, compares the stored bytes under the lock and replaces the file. Compared with the
// least any commit of that document costs: reading its bytes once and writing them back with the same
// flushes (a temporary file flushed, renamed into place, its folder flushed). Loading is compared with one
// fast parse of the same bytes, read from the file the same way. The nesting check every load makes before
// a parser builds anything is measured alone too, over the whole document on one thread (a load checks
// each set list on the thread that parses it).

#include "Benchmarks/RatioReporter.h"
#include "Document/ProjectDocument.h"
#include "Project/ProjectStore.h"
#include "Support/AtomicFile.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Tests/Support/MaximalProjectFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <simdjson.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

struct StoredProject {
    test::TemporaryDirectory folder;
    fs::path document;
    UUID setlist;
    std::size_t bytes = 0;

    StoredProject() {
        const KronosProject project = test::maximalProject();
        setlist = project.draftSetlists[1].id;
        document = test::ProjectFixture::writeDocument(project, folder.path());
        bytes = fs::file_size(document);
    }
};

const StoredProject& stored() {
    static const StoredProject instance;
    return instance;
}

void commitRename(benchmark::State& state) {
    const StoredProject& project = stored();
    bool second = false;
    for (auto _ : state) {
        ProjectStore::renameDraftSetlist(project.setlist, second ? "Set B" : "Set A", project.document);
        second = !second;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void readWriteAndFlush(benchmark::State& state) {
    const StoredProject& project = stored();
    const fs::path copy = project.folder / "copy.json";
    for (auto _ : state) {
        const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
        writeFileReplacing(copy, contents);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

// A commit's work on the document alone, without the file and its flushes: loading the stored bytes,
// renaming, encoding the changed project and validating it beside the encoding, here one after the other.
// commitRename costs about readWriteAndFlush and this together: the rest of its time waits for the disk,
// as its baseline's does, so its CPU time over the baseline's says little and its wall time tells.
void documentWork(benchmark::State& state) {
    const StoredProject& project = stored();
    const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
    for (auto _ : state) {
        KronosProject loaded = ProjectStore::load(contents, project.document);
        loaded.draftSetlists[1].name = "Set C";
        KronosProject::SlotRule slots = KronosProject::SlotRule::unchecked;
        const std::vector<std::string> pieces = ProjectDocument::encodePieces(loaded, slots);
        loaded.validate(slots);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void load(benchmark::State& state) {
    const StoredProject& project = stored();
    for (auto _ : state) {
        const KronosProject loaded = ProjectStore::load(project.document);
        benchmark::DoNotOptimize(loaded.draftSetlists.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void readAndFastParse(benchmark::State& state) {
    const StoredProject& project = stored();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
        simdjson::dom::element root;
        if (parser.parse(contents.data(), contents.size()).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("the document does not parse");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

void nestingCheck(benchmark::State& state) {
    const StoredProject& project = stored();
    const Bytes contents = readWholeFile(project.document, ProjectStore::maximumDocumentBytes);
    const std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
    for (auto _ : state) {
        JSONCoding::checkNesting(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.bytes));
}

// CPU time of the whole process: a large document is read and written set list by set list on several
// threads.
BENCHMARK(commitRename)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readWriteAndFlush)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(documentWork)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(load)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readAndFastParse)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(nestingCheck)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::stored().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv,
        {{"commitRename", "readWriteAndFlush"},
         {"documentWork", "readWriteAndFlush"},
         {"load", "readAndFastParse"}, {"nestingCheck", "load"}}, bytes);
}
